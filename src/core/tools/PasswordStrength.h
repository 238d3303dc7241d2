#pragma once
// An offline strength rating: entropy from character classes and length, lowered for common
// passwords, low variety and typical human patterns, raised for passphrases of several pieces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quenvar {

struct PasswordStrength {
    enum class Level { veryWeak, weak, fair, good, strong, fantastic };

    /// The final estimate after every cap, factor and floor.
    double bits = 0;
    Level level = Level::veryWeak;
    /// 0 to 4, from the level (strong and fantastic share 4).
    std::int64_t score = 0;

    /// Rates a password; a pure function of the text that never fails.
    static PasswordStrength evaluate(std::string_view password);

    friend bool operator==(const PasswordStrength&, const PasswordStrength&) = default;
};

/// The display title: "Very weak", "Weak", "Fair", "Good", "Strong" or "Fantastic".
std::string_view rawValue(PasswordStrength::Level level);
/// The level with exactly this title; none for anything else.
std::optional<PasswordStrength::Level> strengthLevelFromRaw(std::string_view title);
/// The band holding `bits` (each bound belongs to the higher band).
PasswordStrength::Level strengthLevelForBits(double bits);
/// 0 to 4.
std::int64_t strengthScore(PasswordStrength::Level level);

}  // namespace quenvar

template <>
struct std::hash<quenvar::PasswordStrength> {
    std::size_t operator()(const quenvar::PasswordStrength& s) const noexcept;
};
