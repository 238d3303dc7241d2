/*
 * Checks, with raw UTF-8 bytes and code points, how text is cut into user-perceived characters,
 * how single code points are classified, and how the regular expression wrapper searches and
 * reports errors.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "text/Unicode.h"

namespace quenvar::text {
namespace {

TEST(UnicodePropertiesTest, GraphemesKeepCombiningSequencesAndFlagsWhole) {
    // e + combining acute; a regional-indicator flag; a CR LF pair.
    const auto g = graphemeClusters("e\xCC\x81x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\r\n");
    // Seven code points make four clusters. The size is asserted first because the lines below
    // index into the result.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0], "e\xCC\x81");
    EXPECT_EQ(g[1], "x");
    EXPECT_EQ(g[2], "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(g[3], "\r\n");
    EXPECT_TRUE(graphemeClusters("").empty());
}

TEST(UnicodePropertiesTest, ClassesFollowUnicodeProperties) {
    struct Case {
        char32_t c;
        bool lower, upper, letter, numeric;
    };
    // A letter may have no case, as the Han character shows, and numeric covers more than decimal
    // digits: the fraction one half counts too.
    const Case kCases[] = {{U'a', true, false, true, false},      {U'Z', false, true, true, false},
                           {U'\u00DF', true, false, true, false}, {U'\u6F22', false, false, true, false},
                           {U'7', false, false, false, true},     {U'\u0663', false, false, false, true},
                           {U'\u00BD', false, false, false, true}, {U'!', false, false, false, false},
                           {U' ', false, false, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
        EXPECT_EQ(isLowercase(c.c), c.lower);
        EXPECT_EQ(isUppercase(c.c), c.upper);
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isNumeric(c.c), c.numeric);
    }
}

TEST(UnicodePropertiesTest, RegexSearchesAnywhereAndRefusesBadPatterns) {
    const Regex digits(R"(\d{2})");
    EXPECT_TRUE(digits.search("ab12"));
    EXPECT_TRUE(digits.search("\xD9\xA1\xD9\xA2"));  // Arabic-Indic digits are \d as well
    // Two digits are present but not adjacent, so searching from any position finds no match.
    EXPECT_FALSE(digits.search("a1b2"));
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

}  // namespace
}  // namespace quenvar::text
