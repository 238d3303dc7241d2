/*
 * Pins the strength rating with worked numbers: the bits for a password, the band those bits fall
 * into, the score of the band and its title. The rating itself is exercised from end to end, while
 * the mapping from bits to level and score is also tested alone at its boundaries. The last test
 * guards the list of common passwords that the rating looks up.
 */
#include "tools/PasswordStrength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "tools/CommonPasswords.h"

namespace quenvar {
namespace {

using Level = PasswordStrength::Level;

TEST(PasswordStrengthTest, RatesTheWorkedExamples) {
    struct Case {
        const char* what;
        std::string password;
        double bits;
        Level level;
        std::int64_t score;
    };
    // Three rows show the order of the steps. "PassWord" is first capped at 8 as a common
    // password, then multiplied by 0.7 for its run: 5.6. "aaa-aaa-aaa" has two distinct
    // characters, so it is capped at 10, drops to 8 for the repetition, and is then lifted to 3 x
    // 12.5 = 37.5. "cat dog sun" has a pool of 26 + 33 = 59, so 11 x log2 59 = 64.7 already
    // exceeds that floor and stands.
    const Case kCases[] = {
        {"empty", "", 0, Level::veryWeak, 0},
        {"one blank", " ", 5.0444, Level::veryWeak, 0},
        {"eight lower-case letters", "bmkrtwzp", 37.6035, Level::weak, 1},
        {"twelve lower-case letters", "bmkrtwzpghjn", 56.4053, Level::fair, 2},
        {"twenty characters, all classes", "Xk7#mP2$qR9!vT4&wZ6@", 131.3971, Level::fantastic, 4},
        {"the same with a run 2345", "Xk2345#mP$qR!vT&wZ@y", 91.9780, Level::strong, 4},
        {"one letter ten times", "aaaaaaaaaa", 8.0, Level::veryWeak, 0},
        {"a letter pair five times", "ababababab", 10.0, Level::veryWeak, 0},
        {"common password in mixed case", "DrAgOn", 8.0, Level::veryWeak, 0},
        {"common password holding a run", "PassWord", 5.6, Level::veryWeak, 0},
        {"capitalised word, four digits, mark", "Garden1987!", 43.3610, Level::fair, 2},
        // 8 x log2 36 x 0.6 x 0.7 x 0.8: every matching pattern applies, not just the first.
        {"all three patterns multiply", "zzzz1234", 13.8968, Level::veryWeak, 0},
        // The same outside ASCII: an Arabic-Indic digit one is a digit to the first pattern.
        {"all three patterns multiply, non-ASCII digit", "abcddd\xD9\xA1", 12.1597, Level::veryWeak, 0},
        {"four-digit PIN", "1357", 13.2877, Level::veryWeak, 0},
        {"six-digit PIN", "135790", 19.9316, Level::veryWeak, 0},
        {"three short words", "cat dog sun", 64.7091, Level::good, 3},
        {"repetitive passphrase lifted by the floor", "aaa-aaa-aaa", 37.5, Level::weak, 1},
        {"two pieces get no floor", "aaa-aaa", 8.0, Level::veryWeak, 0},
        {"a piece of two letters gets no floor", "aaa-aa-aaa", 8.0, Level::veryWeak, 0},
        {"caseless letters count one bit each", "\xE6\xBC\xA2\xE5\xAD\x97", 2.0, Level::veryWeak, 0},
        // e + combining acute is one character: two characters, pool 26 → 9.40 bits.
        {"combining mark", "e\xCC\x81" "b", 9.4009, Level::veryWeak, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto s = PasswordStrength::evaluate(c.password);
        // The expected bits are rounded to four decimals, hence a tolerance instead of equality.
        EXPECT_NEAR(s.bits, c.bits, 0.0001);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.score, c.score);
    }
}

TEST(PasswordStrengthTest, EachBoundBelongsToTheHigherBand) {
    struct Case {
        double bits;
        Level level;
        std::int64_t score;
    };
    // The bands start at 28, 40, 60, 80 and 100, and each start is inclusive: 27.999 is still very
    // weak while 28 is weak. Strong and fantastic share the score 4, so a level cannot be
    // recovered from its score.
    const Case kCases[] = {{0, Level::veryWeak, 0},       {27.999, Level::veryWeak, 0}, {28, Level::weak, 1},
                           {39.999, Level::weak, 1},      {40, Level::fair, 2},         {60, Level::good, 3},
                           {80, Level::strong, 4},        {99.999, Level::strong, 4},   {100, Level::fantastic, 4},
                           {1e6, Level::fantastic, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(strengthLevelForBits(c.bits), c.level);
        EXPECT_EQ(strengthScore(c.level), c.score);
    }
}

// Titles are mapped in both directions and read back by exact match, so neither another case nor
// the enumerator's own spelling is accepted.
TEST(PasswordStrengthTest, LevelTitlesReadBackExactly) {
    const std::pair<Level, const char*> kTitles[] = {{Level::veryWeak, "Very weak"}, {Level::weak, "Weak"},
                                                     {Level::fair, "Fair"},          {Level::good, "Good"},
                                                     {Level::strong, "Strong"},      {Level::fantastic, "Fantastic"}};
    for (auto [level, title] : kTitles) {
        EXPECT_EQ(rawValue(level), title);
        EXPECT_EQ(strengthLevelFromRaw(title), level);
    }
    EXPECT_EQ(strengthLevelFromRaw("very weak"), std::nullopt);
    EXPECT_EQ(strengthLevelFromRaw("veryWeak"), std::nullopt);
}

// The exact counts act as a tripwire: adding, dropping or mistyping an entry changes one of them,
// and an intended change to the list has to update them here.
TEST(PasswordStrengthTest, CommonPasswordSetHasItsShape) {
    const auto& set = CommonPasswords::set();
    EXPECT_EQ(set.size(), 106u);
    int digitsOnly = 0, withAt = 0;
    for (const auto& p : set) {
        SCOPED_TRACE(p);
        EXPECT_GE(p.size(), 4u);
        EXPECT_LE(p.size(), 11u);
        // Entries have to be lower case because the rating lowers the password before the lookup;
        // an entry with a capital could never match. They also contain no separator, so the
        // passphrase floor cannot lift a capped entry above 8 again.
        EXPECT_TRUE(std::all_of(p.begin(), p.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@'; }));
        // The boolean results add 0 or 1, which counts the matching entries.
        digitsOnly += std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
        withAt += p.find('@') != std::string::npos;
        // Every entry, however strong its classes look, is capped.
        EXPECT_LE(PasswordStrength::evaluate(p).bits, 8.0);
    }
    EXPECT_EQ(digitsOnly, 24);
    EXPECT_EQ(withAt, 1);
}

}  // namespace
}  // namespace quenvar
