/*
 * Covers the text functions that work on UTF-8 strings: normalization, counting by user-perceived
 * characters, case mapping and comparison, trimming, and validation or repair of bytes. Most tests
 * are tables or single calls on literals, with non-ASCII input spelled as byte escapes so that the
 * exact encoding under test is visible.
 */
#include "text/Unicode.h"

#include <gtest/gtest.h>

namespace quenvar::text {
namespace {

// Compatibility normalization both replaces look-alike forms and composes: two code points, e and
// the accent, come back as one.
TEST(UnicodeTest, NfkcFoldsCompatibilityForms) {
    EXPECT_EQ(nfkc("\xEF\xAC\x81"), "fi");                      // U+FB01 ligature
    EXPECT_EQ(nfkc("\xEF\xBC\xA1\xEF\xBC\xA2"), "AB");          // full-width letters
    EXPECT_EQ(nfkc("e\xCC\x81"), "\xC3\xA9");                   // e + combining acute composes
    EXPECT_EQ(nfkc("\xE2\x84\xAB"), "\xC3\x85");                // Angstrom sign -> A with ring
    EXPECT_EQ(nfkc("pass\xFFword"), "pass\xEF\xBF\xBDword");    // ill-formed byte replaced, not dropped
}

TEST(UnicodeTest, GraphemesCountUserPerceivedCharacters) {
    struct Case { std::string_view text; std::size_t count; };
    const Case kCases[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 1},                                        // decomposed é
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},                 // thumbs up + skin tone
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},                 // flag: two regional indicators
        {"\r\n", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(graphemeCount(c.text), c.count);
    }
    // The prefix length counts clusters, not bytes: two of them take four bytes here. A length
    // beyond the end gives the whole text.
    EXPECT_EQ(graphemePrefix("e\xCC\x81tude", 2), "e\xCC\x81t");
    EXPECT_EQ(graphemePrefix("ab", 5), "ab");
    EXPECT_EQ(graphemePrefix("ab", 0), "");
}

TEST(UnicodeTest, CaseMappingIgnoresProcessLocale) {
    // Root-locale mapping: the Turkish dotless-i rules never apply.
    EXPECT_EQ(lowercased("WWW.EXAMPLE.COM"), "www.example.com");
    EXPECT_EQ(lowercased("I"), "i");
    EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    // One letter becomes two, so the result can hold more characters than the input. The literal
    // is split because the hex escape would otherwise swallow the following e as another digit.
    EXPECT_EQ(uppercased("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(uppercased("qv-ab12~z"), "QV-AB12~Z");
    // 0x7F is the highest ASCII value and still counts.
    EXPECT_TRUE(isAscii("plain text\x7F"));
    EXPECT_FALSE(isAscii("caf\xC3\xA9"));
}

TEST(UnicodeTest, CaseInsensitiveComparison) {
    EXPECT_TRUE(equalsIgnoringCase("Password", "PASSWORD"));
    EXPECT_TRUE(equalsIgnoringCase("stra\xC3\x9F" "e", "STRASSE"));   // full folding
    EXPECT_FALSE(equalsIgnoringCase("password", "password "));
    EXPECT_TRUE(equalsIgnoringCase("", ""));
    // By plain byte order the capital B would sort before the small a.
    EXPECT_LT(compareIgnoringCase("apple", "Banana"), 0);
    EXPECT_TRUE(containsIgnoringCase("My GitHub Login", "github"));
    // An empty needle is never found here, unlike with std::string::find.
    EXPECT_FALSE(containsIgnoringCase("anything", ""));
    EXPECT_TRUE(hasPrefixIgnoringCase("GitHub", "git"));
    EXPECT_FALSE(hasPrefixIgnoringCase("GitHub", "hub"));
}

// The narrower trim removes tabs and space separators but stops at a line break. So the second row
// keeps its blanks, shielded by line breaks at both ends, and the last one keeps just the line
// break.
TEST(UnicodeTest, TrimSetsDifferOnLineBreaks) {
    struct Case { std::string_view text, both, spacesOnly; };
    const Case kCases[] = {
        {"  a b  ", "a b", "a b"},
        {"\n\t a \r\n", "a", "\n\t a \r\n"},
        {"\t a \t", "a", "a"},
        {"\xC2\xA0x\xE2\x80\x83", "x", "x"},                        // no-break space, em space (Zs)
        {"\xE2\x80\xA8x\xC2\x85", "x", "\xE2\x80\xA8x\xC2\x85"},    // U+2028, U+0085: line breaks only
        {"", "", ""},
        {" \n ", "", "\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.both);
        EXPECT_EQ(trimWhitespace(c.text), c.spacesOnly);
    }
}

TEST(UnicodeTest, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEqual("\xC3\xA9", "e\xCC\x81"));
    // nfkc above turns this same ligature into the two letters; canonical comparison must keep
    // them apart.
    EXPECT_FALSE(canonicallyEqual("\xEF\xAC\x81", "fi"));  // compatibility, not canonical
    EXPECT_FALSE(canonicallyEqual("a", "b"));
}

TEST(UnicodeTest, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("plain \xE2\x80\x91 text"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong slash
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(isValidUtf8("\xE2\x80"));          // truncated
    // The two bytes of the cut-off sequence become a single replacement character, not one each.
    EXPECT_EQ(toValidUtf8("a\xE2\x80"), "a\xEF\xBF\xBD");
    EXPECT_EQ(fromCodePoints(toCodePoints("h\xC3\xA9llo \xF0\x9F\x91\x8D")), "h\xC3\xA9llo \xF0\x9F\x91\x8D");
}

}  // namespace
}  // namespace quenvar::text
