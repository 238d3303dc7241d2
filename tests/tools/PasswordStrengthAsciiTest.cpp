// The rating takes a shortcut for plain ASCII text. This checks it against the rating written out with
// the general Unicode helpers only (grapheme clusters, NFC, ICU regular expressions), bit for bit,
// with line breaks and control characters in the mix, where ICU's rules are the subtle ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/Unicode.h"
#include "tools/CommonPasswords.h"
#include "tools/PasswordStrength.h"

namespace quenvar {
namespace {

// Works in a fixed order: pool size times length, then the caps, then the pattern factors, then
// the passphrase floor. Caps come before factors so that both can apply, and the floor comes last
// so that it can lift a penalised passphrase again.
PasswordStrength generalRating(std::string_view password) {
    if (password.empty()) return {};
    const std::vector<std::string> characters = text::graphemeClusters(password);
    bool lower = false, upper = false, numeric = false, other = false;
    std::unordered_set<std::string> distinct;
    for (const auto& ch : characters) {
        // The first code point classifies the whole cluster, so a letter with a combining mark
        // counts as that letter and the mark adds no symbol class.
        const char32_t c = text::toCodePoints(ch).front();
        lower = lower || text::isLowercase(c);
        upper = upper || text::isUppercase(c);
        numeric = numeric || text::isNumeric(c);
        // A letter without case sets none of the four flags. Text made of such letters has a pool
        // of 0, which the minimum of 2 below turns into one bit per character.
        other = other || (!text::isLetter(c) && !text::isNumeric(c));
        // Normalising first makes the composed and decomposed forms of a character count as one
        // distinct character.
        distinct.insert(text::nfc(ch));
    }
    const double pool = (lower ? 26 : 0) + (upper ? 26 : 0) + (numeric ? 10 : 0) + (other ? 33 : 0);
    double bits = std::log2(std::max(pool, 2.0)) * static_cast<double>(characters.size());

    const std::string lowered = text::lowercased(password);
    // The guards make both caps one-way: a rating already below the cap is not raised to it.
    if (bits > 8 && CommonPasswords::set().contains(lowered)) bits = 8;
    if (bits > 10 && distinct.size() < 3) bits = 10;
    // In ICU, $ also matches before a line terminator at the end of the text and \d covers decimal
    // digits of other scripts. A shortcut for ASCII has to reproduce the first of these.
    static const text::Regex wordThenNumber(R"(^[a-z]+\d{1,4}[!?.]?$)");
    static const text::Regex knownRun(
        "(0123|1234|2345|3456|4567|5678|6789|abcd|qwer|asdf|zxcv|password|letmein|welcome)");
    // By default the dot does not match line terminators, so three line feeds in a row are not a
    // repetition while three tabs are.
    static const text::Regex repeated(R"((.)\1{2,})");
    // The factors multiply when several patterns match. Keep this order: the result is compared
    // bit for bit, and floating-point rounding can depend on it.
    if (wordThenNumber.search(lowered)) bits *= 0.6;
    if (knownRun.search(lowered)) bits *= 0.7;
    if (repeated.search(lowered)) bits *= 0.8;

    std::vector<std::string> pieces;
    std::string piece;
    // The appended dash flushes the last piece. Comparing bytes works for UTF-8 because the bytes
    // of a multi-byte character are never ASCII.
    for (char c : lowered + "-") {
        if (c == '-' || c == '_' || c == '.' || c == ' ') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    const bool allLongEnough =
        std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return text::graphemeCount(p) >= 3; });
    if (pieces.size() >= 3 && allLongEnough) bits = std::max(bits, 12.5 * static_cast<double>(pieces.size()));

    PasswordStrength r;
    r.bits = bits;
    r.level = strengthLevelForBits(bits);
    r.score = strengthScore(r.level);
    return r;
}

// Makes control characters visible in failure messages, for example a carriage return as \x0d. The
// unsigned char keeps the shift and the index into the hex digits non-negative.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

TEST(PasswordStrengthAsciiTest, EveryShortTextRatesAsTheGeneralRulesDo) {
    // The NUL is appended separately because a string built from a literal stops at the first one.
    const std::string alphabet = std::string("aZ1!.- _\r\n\v\f\t") + '\0';
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 1; length <= 3; ++length) {
        // The end is fixed before the loop appends, so each round extends just the texts of the
        // previous length. With 14 characters this gives 1 + 14 + 196 + 2744 = 2955 texts.
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    for (const auto& t : texts) {
        SCOPED_TRACE(printable(t));
        ASSERT_EQ(PasswordStrength::evaluate(t), generalRating(t));
    }
}

TEST(PasswordStrengthAsciiTest, TextsBuiltFromPatternPiecesRateAsTheGeneralRulesDo) {
    const std::vector<std::string> pieces = {
        "a",      "q",    "Summer", "dragon", "Z",     "1",       "2024",  "12345", "0",  "!", "?", ".",
        "\r\n",   "\n",   "\r",     "\v",     "\f",    "\t",      " ",     "-",     "_",  "password",
        "LetMe" "In", "1234", "aaa",  "AAA",   "\r\r\n", "\x01",  "qwerty", "#",   "~~~"};
    std::mt19937 random(20260615);  // fixed: the same texts on every run
    for (int n = 0; n < 20000; ++n) {
        std::string t;
        // Zero to six pieces. Plain remainders are used because the sequence of mt19937 is fixed
        // by the standard, whereas the results of the library distributions are not.
        const int count = static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i) t += pieces[random() % pieces.size()];
        SCOPED_TRACE(printable(t));
        ASSERT_EQ(PasswordStrength::evaluate(t), generalRating(t));
    }
}

}  // namespace
}  // namespace quenvar
