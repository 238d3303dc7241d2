/*
 * Rates a password by multiplying its length by the bits per character of its class pool, then
 * applying caps, factors and a passphrase floor in that order. evaluate() drives everything and
 * chooses once between two sets of helpers: a byte-based one for ASCII and one on grapheme
 * clusters and ICU regexes for other text. The two sets must follow the same rules, so a change to
 * one needs its twin changed too. The resulting bits select a level from a table, and the level
 * gives the score.
 */
#include "tools/PasswordStrength.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/Unicode.h"
#include "tools/CommonPasswords.h"

namespace quenvar {
namespace {

using Level = PasswordStrength::Level;

// Rows must stay in ascending order of lowerBound, because strengthLevelForBits keeps the last row
// whose bound is met. The minus infinity of the first row makes it match any ordinary number.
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
    // Compiled on first use and then shared, as are the two patterns below, so plain ASCII
    // passwords never pay for it.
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

// Each class counts once however often it occurs: "aB3" gives 26 + 26 + 10 = 62.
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
        // A letter without case, such as a Hebrew one, belongs to none of the four classes, so a
        // password made only of such letters has a pool of 0. evaluate() raises that to 2 before
        // taking the logarithm.
        other = other || (!text::isLetter(c) && !isNumber);
    }
    return (lower ? 26 : 0) + (upper ? 26 : 0) + (numeric ? 10 : 0) + (other ? 33 : 0);
}

std::size_t distinctCharacters(const std::vector<std::string>& characters) {
    // Canonically equivalent spellings of one character count once.
    std::unordered_set<std::string> seen;
    // Without normalising, an accented letter typed once precomposed and once with a combining
    // mark would count as two.
    for (const auto& ch : characters) seen.insert(text::nfc(ch));
    return seen.size();
}

// Pieces between "-", "_", "." and blanks, empty ones dropped.
std::vector<std::string_view> passphrasePieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The loop runs one step past the last byte so that the final piece is closed as well.
    // "red--blue" gives two pieces, as the empty one between the hyphens is not kept. The views
    // point into the caller's text.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '_' || text[i] == '.' || text[i] == ' ') {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Nearly every password is plain ASCII, where ICU's break iterator and regex engine cost far more
// than the rating itself. There each byte is one character, except that CR LF is one; the same
// rules as the general path, written out, so the results are identical.
bool isAscii(std::string_view s) {
    // Plain char may be signed, so without the cast bytes from 0x80 up would compare as negative
    // and pass as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t asciiCharacterCount(std::string_view s) {
    std::size_t crlf = 0;
    // Written as i + 1 < size() because size() - 1 would wrap around on empty text. "a\r\nb" is
    // four bytes but three characters.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\r' && s[i + 1] == '\n') ++crlf;
    return s.size() - crlf;
}

// The pool's four classes of each ASCII character, taken once from the same Unicode properties.
enum : unsigned char { kLower = 1, kUpper = 2, kNumeric = 4, kOther = 8 };

// Built on the first call from the same property functions that characterPool uses, which keeps
// both paths in agreement on every ASCII character. The index must be below 128.
const std::array<unsigned char, 128>& asciiClasses() {
    static const std::array<unsigned char, 128> kTable = [] {
        std::array<unsigned char, 128> t{};
        for (char32_t c = 0; c < 128; ++c) {
            const bool isNumber = text::isNumeric(c);
            t[c] = static_cast<unsigned char>((text::isLowercase(c) ? kLower : 0) | (text::isUppercase(c) ? kUpper : 0) |
                                              (isNumber ? kNumeric : 0) |
                                              (!text::isLetter(c) && !isNumber ? kOther : 0));
        }
        return t;
    }();
    return kTable;
}

double asciiCharacterPool(std::string_view s) {
    const auto& classes = asciiClasses();
    unsigned char seen = 0;
    // The class bits are collected with OR, so repeats add nothing: "abc1" sets two bits and gives
    // 26 + 10 = 36.
    for (char c : s) seen |= classes[static_cast<unsigned char>(c)];
    return ((seen & kLower) ? 26 : 0) + ((seen & kUpper) ? 26 : 0) + ((seen & kNumeric) ? 10 : 0) +
           ((seen & kOther) ? 33 : 0);
}

// A CR LF pair is a character of its own, distinct from a lone CR or LF, and so has its own flag
// instead of marking two table slots.
std::size_t asciiDistinctCharacters(std::string_view s) {
    bool seen[128] = {};
    bool crlf = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            crlf = true;
            ++i;
            continue;
        }
        seen[static_cast<unsigned char>(s[i])] = true;
    }
    return static_cast<std::size_t>(std::count(std::begin(seen), std::end(seen), true)) + (crlf ? 1 : 0);
}

// ICU's "." and "$" treat LF, VT, FF and CR as line terminators (CR LF as one).
bool isAsciiLineTerminator(char c) { return c >= '\n' && c <= '\r'; }

// "^[a-z]+\d{1,4}[!?.]?$", where "$" also matches before one line terminator that ends the text.
bool asciiWordThenNumber(std::string_view s) {
    // CR LF has to be tried first; otherwise only the LF would be removed and the CR left behind
    // would spoil the match. At most one terminator is removed.
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n")
        s.remove_suffix(2);
    else if (!s.empty() && isAsciiLineTerminator(s.back()))
        s.remove_suffix(1);
    std::size_t i = 0;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z') ++i;
    if (i == 0) return false;
    const std::size_t digitsFrom = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t digits = i - digitsFrom;
    // Letters and digits do not overlap, so one greedy scan is enough and no backtracking is
    // needed. Five digits, as in "summer20245", are no match.
    if (digits < 1 || digits > 4) return false;
    if (i < s.size() && (s[i] == '!' || s[i] == '?' || s[i] == '.')) ++i;
    // Anything left over means no match: "summer2024!" passes, "summer2024!!" does not.
    return i == s.size();
}

bool asciiKnownRun(std::string_view s) {
    // The same runs as in knownRun(); the two lists have to be kept in step.
    constexpr std::string_view kRuns[] = {"0123", "1234", "2345", "3456", "4567", "5678", "6789",
                                          "abcd", "qwer", "asdf", "zxcv", "password", "letmein", "welcome"};
    return std::any_of(std::begin(kRuns), std::end(kRuns),
                       [s](std::string_view run) { return s.find(run) != std::string_view::npos; });
}

// "(.)\1{2,}": one character three times in a row; "." never matches a line terminator.
bool asciiRepeatedCharacter(std::string_view s) {
    // Three equal neighbours suffice, since a longer run contains them. The bound i + 2 < size()
    // also covers texts shorter than three.
    for (std::size_t i = 0; i + 2 < s.size(); ++i)
        if (s[i] == s[i + 1] && s[i] == s[i + 2] && !isAsciiLineTerminator(s[i])) return true;
    return false;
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
    // Goes through the whole table instead of stopping at the first hit, so the highest bound
    // reached wins: 59.9 is Fair and 60 is Good.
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
    // The default result has 0 bits, Very weak and score 0. Returning here also means the code
    // below has at least one character to work with.
    if (password.empty()) return {};
    const bool ascii = isAscii(password);

    std::vector<std::string> characters;
    if (!ascii) characters = text::graphemeClusters(password);
    const std::size_t length = ascii ? asciiCharacterCount(password) : characters.size();
    const double pool = ascii ? asciiCharacterPool(password) : characterPool(characters);
    // "summer2024!" has a pool of 26 + 10 + 33 = 69, about 6.11 bits for each of its 11
    // characters, so it starts at roughly 67.2. The minimum pool of 2 keeps the logarithm at 1 or
    // more.
    double bits = std::log2(std::max(pool, 2.0)) * static_cast<double>(length);

    const std::string lowered = text::lowercased(password);
    // Looked up in lower case, so "PassWord" is caught too. The test for more than 8 keeps the cap
    // from raising a lower estimate.
    if (bits > 8 && CommonPasswords::set().contains(lowered)) bits = 8;
    // Variety is judged on the password as typed, not on its lower-cased form.
    if (bits > 10 && (ascii ? asciiDistinctCharacters(password) : distinctCharacters(characters)) < 3) bits = 10;

    // The three factors multiply together, and each applies at most once. "summer2024!" meets only
    // the first and drops from 67.2 to about 40.3, Fair; "qwer1234" meets the first two and keeps
    // 42 percent, although it contains two known runs.
    if (ascii ? asciiWordThenNumber(lowered) : wordThenNumber().search(lowered)) bits *= 0.6;
    if (ascii ? asciiKnownRun(lowered) : knownRun().search(lowered)) bits *= 0.7;
    if (ascii ? asciiRepeatedCharacter(lowered) : repeatedCharacter().search(lowered)) bits *= 0.8;

    // The floor comes last so that it can lift an estimate the caps and factors have lowered. Each
    // piece is worth 12.5 bits: three give at least 37.5 and four at least 50. A single piece
    // shorter than three characters, as in "my-red-house", rules the floor out.
    const auto pieces = passphrasePieces(lowered);
    const bool allLongEnough = std::all_of(pieces.begin(), pieces.end(), [ascii](std::string_view p) {
        return (ascii ? asciiCharacterCount(p) : text::graphemeCount(p)) >= 3;
    });
    if (pieces.size() >= 3 && allLongEnough) bits = std::max(bits, 12.5 * static_cast<double>(pieces.size()));

    PasswordStrength result;
    result.bits = bits;
    result.level = strengthLevelForBits(bits);
    result.score = strengthScore(result.level);
    return result;
}

}  // namespace quenvar

// Covers all three fields because equality compares all three, even though evaluate() derives
// level and score from the bits.
std::size_t std::hash<quenvar::PasswordStrength>::operator()(const quenvar::PasswordStrength& s) const noexcept {
    std::size_t h = std::hash<double>{}(s.bits);
    h ^= std::hash<int>{}(static_cast<int>(s.level)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>{}(s.score) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
