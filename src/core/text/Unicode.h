#pragma once
// Text operations that need Unicode data. This is the only place that includes ICU; nothing here
// depends on the process locale.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/SecureText.h"

namespace quenvar::text {

/// NFKC (compatibility composition) of UTF-8 text; invalid bytes become U+FFFD first. Should ICU
/// fail, the text comes back as it is: only for text where that is harmless (never a password).
std::string nfkc(std::string_view utf8);

/// NFKC of a secret, ICU's working copies wiped; none when ICU fails, so that no caller can go on
/// with text it could not normalise.
std::optional<SecureText> nfkcSecret(std::string_view utf8);

/// NFC of UTF-8 text; the form used to compare texts under canonical equivalence.
std::string nfc(std::string_view utf8);

/// True when the two texts are equal under canonical equivalence ("é" precomposed equals "e"+U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);

/// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);

/// The first `count` user-perceived characters (all of the text when it has fewer).
std::string graphemePrefix(std::string_view utf8, std::size_t count);

/// Default (root-locale) lower-casing of the whole text.
std::string lowercased(std::string_view utf8);

/// Default (root-locale) upper-casing of the whole text.
std::string uppercased(std::string_view utf8);

/// Full Unicode case folding; equal folds mean "equal ignoring letter case".
std::string caseFolded(std::string_view utf8);

/// Compares ignoring letter case (full case folding): <0, 0 or >0.
int compareIgnoringCase(std::string_view a, std::string_view b);

/// True when the two texts are equal ignoring letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// True when `needle` occurs in `haystack` ignoring letter case; the empty needle is never found.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

/// True when `text` begins with `prefix` ignoring letter case (the empty prefix always matches).
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);

/// Trims white space and line breaks (general category Z*, U+0009-U+000D, U+0085) from both ends.
std::string trimWhitespaceAndNewlines(std::string_view utf8);

/// Trims white space only (general category Zs and U+0009) from both ends.
std::string trimWhitespace(std::string_view utf8);

/// True when the code point is in the white-space-and-line-break set used by the trims.
bool isWhitespaceOrNewline(char32_t c);

/// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

/// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

/// Decodes UTF-8 into code points (ill-formed sequences become U+FFFD).
std::u32string toCodePoints(std::string_view utf8);

/// Encodes code points as UTF-8 (surrogates and values above U+10FFFF become U+FFFD).
std::string fromCodePoints(std::u32string_view codePoints);

/// Appends one code point as UTF-8 (a surrogate or a value above U+10FFFF as U+FFFD). Inline: the
/// decoders call it once a character.
inline void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

/// Unicode properties of one code point: Lowercase, Uppercase, a letter (general category L*), and
/// numeric (any Numeric_Type: decimal digits, other digits, fractions, numerals).
bool isLowercase(char32_t c);
bool isUppercase(char32_t c);
bool isLetter(char32_t c);
bool isNumeric(char32_t c);
/// True for general categories L (letters), M (marks) and N (numbers).
bool isLetterMarkOrNumber(char32_t c);

/// An ICU regular expression, default flags (case-sensitive unless asked). Compiled once;
/// searching is safe from any number of threads at once. The constructor throws
/// std::invalid_argument for a pattern ICU refuses.
class Regex {
public:
    enum class Case { sensitive, insensitive };
    explicit Regex(std::string_view pattern, Case letterCase = Case::sensitive);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    /// True when the pattern matches anywhere in the text.
    bool search(std::string_view utf8) const;

    /// One match: byte offsets into the searched text, for the whole match and each capture group
    /// (none for a group that took no part).
    struct Span {
        std::size_t begin = 0, end = 0;
    };
    struct Match {
        Span whole;
        std::vector<std::optional<Span>> groups;  ///< groups[0] is capture group 1
    };

    /// Every non-overlapping match, left to right. Ill-formed UTF-8 bytes match as U+FFFD but keep
    /// their offsets. Throws std::runtime_error when ICU gives up (its backtracking limits).
    std::vector<Match> findAll(std::string_view utf8) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quenvar::text

namespace quenvar::text {

/// The user-perceived characters (extended grapheme clusters) of the text, in order, each as UTF-8.
std::vector<std::string> graphemeClusters(std::string_view utf8);

/// True when every byte is below 0x80 (such text needs no Unicode tables to compare or case-map).
bool isAscii(std::string_view bytes);

}  // namespace quenvar::text
