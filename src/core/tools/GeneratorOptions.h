#pragma once
// The one options record of the password generator: which kind of secret and its shape.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace quenvar {

struct GeneratorOptions {
    enum class Mode { random, memorable, pin };

    Mode mode = Mode::random;
    /// Characters of a random password (clamped to 8…128 when used).
    std::int64_t length = 20;
    /// Random: digits join the pool and one is required. Memorable: one word gets a two-digit number.
    bool digits = true;
    /// Random: symbols join the pool and one is required.
    bool symbols = true;
    /// Words of a passphrase (clamped to 3…10 when used).
    std::int64_t words = 4;
    /// Put between the words as is; may be empty or longer than one character.
    std::string separator = "-";
    /// Upper-cases the first letter of every passphrase word.
    bool capitalize = true;
    /// Digits of a PIN (clamped to 4…12 when used).
    std::int64_t pinLength = 6;

    friend bool operator==(const GeneratorOptions&, const GeneratorOptions&) = default;
};

/// "random", "memorable" or "pin".
std::string_view rawValue(GeneratorOptions::Mode mode);
/// The mode with exactly this raw text; none for anything else.
std::optional<GeneratorOptions::Mode> generatorModeFromRaw(std::string_view raw);

/// The JSON object with all eight keys.
json::Json toJson(const GeneratorOptions& options);
/// Reads an options object strictly: all eight keys with values of their types and a known mode;
/// nothing is filled in from the defaults. Throws json::JsonError naming the offending key.
GeneratorOptions generatorOptionsFromJson(const json::Json& value);

}  // namespace quenvar

template <>
struct std::hash<quenvar::GeneratorOptions> {
    std::size_t operator()(const quenvar::GeneratorOptions& o) const noexcept;
};
