#include "tools/PasswordStrength.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/Unicode.h"
#include "tools/CommonPasswords.h"

namespace quenvar {
namespace {

using Level = PasswordStrength::Level;

constexpr struct {
    Level level;
    std::string_view title;
    double lowerBound;
    std::int64_t score;
} kLevels[] = {
    {Level::veryWeak, "Very weak", -INFINITY, 0}, {Level::weak, "Weak", 28, 1},
    {Level::fair, "Fair", 40, 2},                 {Level::good, "Good", 60, 3},
    {Level::strong, "Strong", 80, 4},             {Level::fantastic, "Fantastic", 100, 4},
};

// Letters then a short number and maybe one mark: "summer2024!".
const text::Regex& wordThenNumber() {
    static const text::Regex kRegex(R"(^[a-z]+\d{1,4}[!?.]?$)");
    return kRegex;
}
const text::Regex& knownRun() {
    static const text::Regex kRegex("(0123|1234|2345|3456|4567|5678|6789|abcd|qwer|asdf|zxcv|password|letmein|welcome)");
    return kRegex;
}
const text::Regex& repeatedCharacter() {
    static const text::Regex kRegex(R"((.)\1{2,})");
    return kRegex;
}

double characterPool(const std::vector<std::string>& characters) {
    bool lower = false, upper = false, numeric = false, other = false;
    for (const auto& ch : characters) {
        // A character's class is its first code point's: a base letter with combining marks is
        // still that letter.
        char32_t c = text::toCodePoints(ch).front();
        lower = lower || text::isLowercase(c);
        upper = upper || text::isUppercase(c);
        bool isNumber = text::isNumeric(c);
        numeric = numeric || isNumber;
        other = other || (!text::isLetter(c) && !isNumber);
    }
    return (lower ? 26 : 0) + (upper ? 26 : 0) + (numeric ? 10 : 0) + (other ? 33 : 0);
}

std::size_t distinctCharacters(const std::vector<std::string>& characters) {
    // Canonically equivalent spellings of one character count once.
    std::unordered_set<std::string> seen;
    for (const auto& ch : characters) seen.insert(text::nfc(ch));
    return seen.size();
}

// Pieces between "-", "_", "." and blanks, empty ones dropped.
std::vector<std::string_view> passphrasePieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '_' || text[i] == '.' || text[i] == ' ') {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

}  // namespace

std::string_view rawValue(PasswordStrength::Level level) {
    for (const auto& l : kLevels) {
        if (l.level == level) return l.title;
    }
    return "Very weak";
}

std::optional<PasswordStrength::Level> strengthLevelFromRaw(std::string_view title) {
    for (const auto& l : kLevels) {
        if (l.title == title) return l.level;
    }
    return std::nullopt;
}

PasswordStrength::Level strengthLevelForBits(double bits) {
    Level level = Level::veryWeak;
    for (const auto& l : kLevels) {
        if (bits >= l.lowerBound) level = l.level;
    }
    return level;
}

std::int64_t strengthScore(PasswordStrength::Level level) {
    for (const auto& l : kLevels) {
        if (l.level == level) return l.score;
    }
    return 0;
}

PasswordStrength PasswordStrength::evaluate(std::string_view password) {
    if (password.empty()) return {};

    const auto characters = text::graphemeClusters(password);
    const double pool = characterPool(characters);
    double bits = std::log2(std::max(pool, 2.0)) * static_cast<double>(characters.size());

    const std::string lowered = text::lowercased(password);
    if (bits > 8 && CommonPasswords::set().contains(lowered)) bits = 8;
    // Variety is judged on the password as typed, not on its lower-cased form.
    if (bits > 10 && distinctCharacters(characters) < 3) bits = 10;

    if (wordThenNumber().search(lowered)) bits *= 0.6;
    if (knownRun().search(lowered)) bits *= 0.7;
    if (repeatedCharacter().search(lowered)) bits *= 0.8;

    const auto pieces = passphrasePieces(lowered);
    const bool allLongEnough =
        std::all_of(pieces.begin(), pieces.end(), [](std::string_view p) { return text::graphemeCount(p) >= 3; });
    if (pieces.size() >= 3 && allLongEnough) bits = std::max(bits, 12.5 * static_cast<double>(pieces.size()));

    PasswordStrength result;
    result.bits = bits;
    result.level = strengthLevelForBits(bits);
    result.score = strengthScore(result.level);
    return result;
}

}  // namespace quenvar

std::size_t std::hash<quenvar::PasswordStrength>::operator()(const quenvar::PasswordStrength& s) const noexcept {
    std::size_t h = std::hash<double>{}(s.bits);
    h ^= std::hash<int>{}(static_cast<int>(s.level)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>{}(s.score) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
