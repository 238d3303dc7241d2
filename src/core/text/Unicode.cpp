/*
 * Works on UTF-8 text with ICU's Unicode data: normalising, case mapping, trimming, counting
 * user-perceived characters, decoding and regular expressions. Most operations convert to UTF-16
 * or code points, let ICU work there and convert back, while pure ASCII text skips the trip for
 * case work. Ill-formed bytes turn into U+FFFD on the way, so results may differ from the input
 * even where nothing else changed. ICU failures are handled by purpose: plain text falls back to a
 * simpler answer, whereas secrets and pattern compilation report the failure.
 */
#include "text/Unicode.h"

#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "platform/Memory.h"
#include "text/IcuString.h"

namespace quenvar::text {
namespace {

// The getter is passed in so that NFC and NFKC share one path. Both failure exits return repaired
// but unnormalised text.
std::string normalize(std::string_view utf8, const icu::Normalizer2* (*instance)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = instance(status);
    if (U_FAILURE(status)) return toValidUtf8(utf8);
    icu::UnicodeString result = n->normalize(toUnicode(utf8), status);
    if (U_FAILURE(status)) return toValidUtf8(utf8);
    return toUtf8(result);
}

// Overwrites the units in use, then sets the length to 0 through releaseBuffer, which must follow
// every successful getBuffer before the string is used again.
void wipe(icu::UnicodeString& s) {
    const int32_t length = s.length();
    if (length == 0) return;
    if (UChar* buffer = s.getBuffer(length)) {
        memory::wipe(buffer, static_cast<std::size_t>(length) * sizeof(UChar));
        s.releaseBuffer(0);
    }
}

// Tab is tested by itself because Unicode classes it as a control, not a space separator. A
// no-break space does count, being a space separator.
bool isPlainWhitespace(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

template <typename Pred>
std::string trimBy(std::string_view utf8, Pred pred) {
    // Decoding first lets the predicate see whole characters, so a multi-byte space such as U+3000
    // is trimmed as one unit and never cut in the middle.
    const std::u32string cps = toCodePoints(utf8);
    std::size_t begin = 0, end = cps.size();
    while (begin < end && pred(cps[begin])) ++begin;
    while (end > begin && pred(cps[end - 1])) --end;
    return fromCodePoints(std::u32string_view(cps).substr(begin, end - begin));
}

// Most text the engine compares is plain ASCII; it needs no round trip through UTF-16.
std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string asciiUppered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::string nfkc(std::string_view utf8) { return normalize(utf8, &icu::Normalizer2::getNFKCInstance); }

std::optional<SecureText> nfkcSecret(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString source = toUnicode(utf8);
    icu::UnicodeString result = n->normalize(source, status);
    // Wiped before the status is looked at, so the success and failure paths both leave no plain
    // copy here.
    wipe(source);
    if (U_FAILURE(status)) {
        wipe(result);
        return std::nullopt;
    }
    std::string out;
    // Reserving the worst case up front keeps the string from reallocating while secret text is
    // appended: 10 units reserve 30 bytes. A surrogate pair needs 4 bytes for its two units, well
    // within the bound.
    out.reserve(static_cast<std::size_t>(result.length()) * 3);  // a UTF-16 unit is at most 3 UTF-8 bytes
    result.toUTF8String(out);
    wipe(result);
    return SecureText::adopt(std::move(out));
}

std::string nfc(std::string_view utf8) { return normalize(utf8, &icu::Normalizer2::getNFCInstance); }

// Identical bytes settle the matter without normalising. Otherwise ill-formed bytes compare as
// U+FFFD, so two different broken texts can be equal.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

std::size_t graphemeCount(std::string_view utf8) {
    if (utf8.empty()) return 0;
    icu::UnicodeString s = toUnicode(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the count falls back to code points, which is higher wherever a
    // character is built from several.
    if (U_FAILURE(status)) return static_cast<std::size_t>(s.countChar32());
    it->setText(s);
    std::size_t count = 0;
    // first() stands on boundary 0, which is not counted; each later boundary closes one cluster.
    // "e"+U+0301+"x" has boundaries 0, 2 and 3, giving 2.
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
    icu::UnicodeString s = toUnicode(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return toValidUtf8(utf8);
    it->setText(s);
    // `end` is a UTF-16 offset that only moves to cluster boundaries, so a base letter is never
    // parted from its accent. A count of 0 leaves it at 0 and yields the empty text.
    int32_t end = it->first();
    for (std::size_t i = 0; i < count; ++i) {
        int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return toUtf8(s.tempSubString(0, end));
}

std::string lowercased(std::string_view utf8) {
    if (isAscii(utf8)) return asciiLowered(utf8);
    icu::UnicodeString s = toUnicode(utf8);
    // ICU gets the whole text because lower-casing can depend on neighbours: a capital sigma at
    // the end of a word becomes the final form. The root locale keeps language rules such as the
    // Turkish dotless i out.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string uppercased(std::string_view utf8) {
    if (isAscii(utf8)) return asciiUppered(utf8);
    icu::UnicodeString s = toUnicode(utf8);
    // The result can be longer than the input, as "ß" becomes "SS".
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string caseFolded(std::string_view utf8) {
    // Full case folding maps ASCII exactly as lower-casing does.
    if (isAscii(utf8)) return asciiLowered(utf8);
    icu::UnicodeString s = toUnicode(utf8);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(s);
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        const int r = asciiLowered(a).compare(asciiLowered(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Folds both sides and orders them by UTF-16 code unit. This is no dictionary order for any
    // language.
    int r = toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return compareIgnoringCase(a, b) == 0;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    // Needed because find() would report an empty needle at position 0.
    if (needle.empty()) return false;
    // Both sides are folded, so "STRASSE" contains "ß", which folds to "ss". A byte search is
    // enough, since valid UTF-8 cannot match from the middle of a character. Canonical equivalents
    // are not unified: precomposed "é" does not find "e"+U+0301.
    return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return true;
    return caseFolded(text).starts_with(caseFolded(prefix));
}

bool isWhitespaceOrNewline(char32_t c) {
    // These line and tab controls, like U+0085 below, have the general category of controls, so
    // the switch would miss them.
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c == 0x85) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

std::string trimWhitespaceAndNewlines(std::string_view utf8) { return trimBy(utf8, isWhitespaceOrNewline); }

std::string trimWhitespace(std::string_view utf8) { return trimBy(utf8, isPlainWhitespace); }

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        // U8_NEXT moves `i` past the sequence it read and gives a negative value for an ill-formed
        // one.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string toValidUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    return fromCodePoints(toCodePoints(bytes));
}

std::u32string toCodePoints(std::string_view utf8) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound and the loop never
    // reallocates.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string fromCodePoints(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) appendUtf8(out, c);
    return out;
}

// The Lowercase property is wider than the lowercase-letter category: the small Roman numeral
// U+2170 has it, yet isLetter is false for it.
bool isLowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool isUppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
// Overlaps with isLetter: the Chinese numeral U+4E94 has a numeric type and is also a letter by
// category.
bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetterMarkOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::string_view pattern, Case letterCase) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const uint32_t flags = letterCase == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    // The error position in `where` is not passed on; callers learn only that the pattern was
    // refused.
    impl_->pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), flags, where, status));
    if (U_FAILURE(status) || !impl_->pattern) throw std::invalid_argument("Bad regular expression.");
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Regex::~Regex() = default;

bool Regex::search(std::string_view utf8) const {
    // The pattern is immutable and shared; each search gets a matcher of its own.
    UErrorCode status = U_ZERO_ERROR;
    // Must stay a named variable that outlives the matcher, which refers to this string instead of
    // copying it.
    icu::UnicodeString input = toUnicode(utf8);
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    bool found = matcher->find(0, status);
    // An ICU error during matching reads as "no match" here, whereas findAll throws.
    return U_SUCCESS(status) && found;
}

std::vector<Regex::Match> Regex::findAll(std::string_view utf8) const {
    std::vector<Match> out;
    UErrorCode status = U_ZERO_ERROR;
    // Matching over the UTF-8 bytes themselves makes ICU's native indices byte offsets.
    std::unique_ptr<UText, decltype(&utext_close)> input(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status), &utext_close);
    // Declared after `input` so that it is destroyed first, while the text it reads is still open.
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(status));
    if (U_FAILURE(status) || !input || !matcher) throw std::runtime_error("Could not start a regular-expression search.");
    matcher->reset(input.get());
    const int32_t groupCount = matcher->groupCount();
    // find() returns false both at the end of the matches and on an error, so the status is
    // checked again after the loop.
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match m;
        m.whole = {static_cast<std::size_t>(matcher->start64(status)), static_cast<std::size_t>(matcher->end64(status))};
        for (int32_t g = 1; g <= groupCount; ++g) {
            const int64_t begin = matcher->start64(g, status);
            // ICU reports -1 for a group that took no part. With "(a)|(b)" on "b", groups[0] is
            // none and groups[1] is {0, 1}; the empty entry keeps the later indices aligned.
            if (begin < 0) {
                m.groups.emplace_back();
            } else {
                m.groups.push_back(Span{static_cast<std::size_t>(begin), static_cast<std::size_t>(matcher->end64(g, status))});
            }
        }
        out.push_back(std::move(m));
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Regular-expression search failed: ") + u_errorName(status));
    return out;
}

}  // namespace quenvar::text

namespace quenvar::text {

std::vector<std::string> graphemeClusters(std::string_view utf8) {
    std::vector<std::string> out;
    if (utf8.empty()) return out;
    icu::UnicodeString s = toUnicode(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Fallback without a break iterator: each code point stands as its own piece, so combining
        // marks are separated from their base.
        for (char32_t c : toCodePoints(utf8)) out.push_back(fromCodePoints(std::u32string_view(&c, 1)));
        return out;
    }
    it->setText(s);
    int32_t start = it->first();
    // Each piece runs from one boundary to the next, and `start` takes the old `end` before it
    // advances. Boundaries 0, 2 and 3 give the pieces [0, 2) and [2, 3).
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(s.tempSubString(start, end - start)));
    return out;
}

bool isAscii(std::string_view bytes) {
    for (char c : bytes) {
        // The cast matters where char is signed: the byte 0xC3 would be -61 there and pass as
        // below 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace quenvar::text
