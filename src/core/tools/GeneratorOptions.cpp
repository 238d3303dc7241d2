/*
 * Converts generator options to a JSON object and back, and hashes them. One table of mode texts
 * serves both directions, so what is written can be read again. Reading first checks that the keys
 * are all present, then takes the values one at a time; the first fault throws, so no half-filled
 * record reaches the caller. Ranges are not checked on the way in: a length of 500 is read as 500.
 */
#include "tools/GeneratorOptions.h"

#include <array>

namespace quenvar {
namespace {

using Mode = GeneratorOptions::Mode;

constexpr struct {
    Mode value;
    std::string_view raw;
} kModes[] = {{Mode::random, "random"}, {Mode::memorable, "memorable"}, {Mode::pin, "pin"}};

// The order decides which missing key is reported: with both "words" and "length" absent, the
// error names "length". A new option needs its key here as well as in toJson and
// generatorOptionsFromJson.
constexpr std::array<std::string_view, 8> kKeys = {"mode",      "length", "digits",    "symbols",
                                                   "words",     "separator", "capitalize", "pinLength"};

[[noreturn]] void fail(std::string_view key, std::string_view what) {
    throw json::JsonError("Generator options: \"" + std::string(key) + "\" " + std::string(what) + ".");
}

// The reference points into `object`, so it must not outlive it.
const json::Json& member(const json::Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) fail(key, "is missing");
    return *it;
}

bool readBool(const json::Json& object, std::string_view key) {
    const auto& v = member(object, key);
    if (!v.is_boolean()) fail(key, "must be true or false");
    return v.get<bool>();
}

std::int64_t readInt(const json::Json& object, std::string_view key) {
    if (auto n = json::integerValue(member(object, key))) return *n;
    fail(key, "must be a whole number");
}

std::string readString(const json::Json& object, std::string_view key) {
    const auto& v = member(object, key);
    if (!v.is_string()) fail(key, "must be text");
    return v.get<std::string>();
}

}  // namespace

std::string_view rawValue(GeneratorOptions::Mode mode) {
    for (const auto& m : kModes) {
        if (m.value == mode) return m.raw;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "random";
}

std::optional<GeneratorOptions::Mode> generatorModeFromRaw(std::string_view raw) {
    for (const auto& m : kModes) {
        if (m.raw == raw) return m.value;
    }
    return std::nullopt;
}

json::Json toJson(const GeneratorOptions& o) {
    return json::Json{{"mode", rawValue(o.mode)}, {"length", o.length},         {"digits", o.digits},
                      {"symbols", o.symbols},     {"words", o.words},           {"separator", o.separator},
                      {"capitalize", o.capitalize}, {"pinLength", o.pinLength}};
}

// Keys outside kKeys are ignored, not rejected.
GeneratorOptions generatorOptionsFromJson(const json::Json& value) {
    if (!value.is_object()) throw json::JsonError("Generator options must be a JSON object.");
    for (auto key : kKeys) member(value, key);  // report the first missing key before any type fault

    GeneratorOptions o;
    auto modeText = readString(value, "mode");
    auto mode = generatorModeFromRaw(modeText);
    if (!mode) fail("mode", "must be \"random\", \"memorable\" or \"pin\"");
    o.mode = *mode;
    o.length = readInt(value, "length");
    o.digits = readBool(value, "digits");
    o.symbols = readBool(value, "symbols");
    o.words = readInt(value, "words");
    o.separator = readString(value, "separator");
    o.capitalize = readBool(value, "capitalize");
    o.pinLength = readInt(value, "pinLength");
    return o;
}

}  // namespace quenvar

std::size_t std::hash<quenvar::GeneratorOptions>::operator()(const quenvar::GeneratorOptions& o) const noexcept {
    std::size_t h = std::hash<int>{}(static_cast<int>(o.mode));
    // The running hash is folded back in at each step, so position counts: digits without symbols
    // and symbols without digits do not cancel out as they would under a plain XOR.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::int64_t>{}(o.length));
    mix(std::hash<bool>{}(o.digits));
    mix(std::hash<bool>{}(o.symbols));
    mix(std::hash<std::int64_t>{}(o.words));
    mix(std::hash<std::string>{}(o.separator));
    mix(std::hash<bool>{}(o.capitalize));
    mix(std::hash<std::int64_t>{}(o.pinLength));
    return h;
}
