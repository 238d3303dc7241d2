/*
 * Checks the three kinds of generated secret in two ways. Scripted tests feed the generator a
 * fixed list of draws, each with the bound it is expected to ask for, so they pin the order of
 * draws, the alphabets and the exact result; a remaining count of zero shows that the whole script
 * was consumed. Statistical tests call the generator without a script and check the shape of many
 * results. Changing the order or number of draws breaks the scripted tests even when the output
 * would still look valid.
 */
#include "tools/PasswordGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "support/DrawScript.h"
#include "tools/WordList.h"

namespace quenvar {
namespace {

using testing::DrawScript;
using testing::SeededRandom;
namespace PG = PasswordGenerator;

// Leaves the mode at its default, random, so the three arguments are the settings that matter for
// the result.
GeneratorOptions randomOptions(std::int64_t length, bool digits, bool symbols) {
    GeneratorOptions o;
    o.length = length;
    o.digits = digits;
    o.symbols = symbols;
    return o;
}

// Draws of the in-place shuffle that leave every character where it is.
void scriptIdentityShuffle(DrawScript& r, std::size_t n) {
    // Step i swaps index i with a draw below i + 1, so drawing i itself swaps a character with
    // itself. Eight characters take seven draws. n must be at least 1, because n - 1 is unsigned
    // and would wrap.
    for (std::size_t i = n - 1; i >= 1; --i) r.draw(i, i + 1);
}

// The draws first build "dF4*a2!?": the required characters d, F, 4, * and then the fill a, 2, !,
// ?. The swaps (7,0), (5,2), (3,1) and (2,0) turn it into "?F4*a2!d", "?F2*a4!d", "?*2Fa4!d" and
// finally "2*?Fa4!d"; the others swap an index with itself.
TEST(PasswordGeneratorTest, RandomPasswordDrawsRequiredThenFillThenShuffles) {
    DrawScript r({});
    // Required: lower, upper, digit, symbol, each from its own alphabet.
    r.draw(3, 25).draw(5, 24).draw(2, 8).draw(7, 23);
    // Fill from the 80-character pool: first lower, first digit, first symbol, last symbol.
    r.draw(0, 80).draw(49, 80).draw(57, 80).draw(79, 80);
    // Shuffle from the last index down: j for i = 7, 6, …, 1.
    const std::pair<std::size_t, std::size_t> swaps[] = {{7, 0}, {6, 6}, {5, 2}, {4, 4}, {3, 1}, {2, 0}, {1, 1}};
    for (auto [i, j] : swaps) r.draw(j, i + 1);

    EXPECT_EQ(PG::generate(randomOptions(8, true, true), r), "2*?Fa4!d");  // from "dF4*a2!?"
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(PasswordGeneratorTest, RandomPasswordPoolGrowsWithDigitsBeforeSymbols) {
    struct Case {
        bool digits, symbols;
        std::uint64_t poolSize;
        char lastOfPool;
    };
    // Sizes add up from 25 lower-case and 24 upper-case letters (49), 8 digits and 23 symbols: 49
    // + 8 = 57, 49 + 23 = 72, 49 + 8 + 23 = 80. The last character shows which alphabet was
    // appended last.
    const Case kCases[] = {{false, false, 49, 'Z'}, {true, false, 57, '9'}, {false, true, 72, '?'}, {true, true, 80, '?'}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "digits " << c.digits << " symbols " << c.symbols);
        DrawScript r({});
        // Both letter classes are required whatever the options say; digits and symbols add a
        // required draw just when they are switched on.
        r.draw(0, 25).draw(0, 24);
        std::string want = "aA";
        if (c.digits) r.draw(0, 8), want += '2';
        if (c.symbols) r.draw(0, 23), want += '!';
        // A draw scripted for the wrong bound would land on another index.
        while (want.size() < 8) r.draw(c.poolSize - 1, c.poolSize), want += c.lastOfPool;
        scriptIdentityShuffle(r, 8);
        EXPECT_EQ(PG::generate(randomOptions(8, c.digits, c.symbols), r), want);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(PasswordGeneratorTest, RejectedDrawIsRedrawn) {
    // For the bounds 25 and 24, (2^64 - n) mod n is 16: a draw of 0 (low half 0) is rejected and the
    // next value decides.
    DrawScript r({});
    // Each raw zero uses up one value of the source without yielding a character, so the password
    // starts with index 3 of the lower-case letters, d, and index 4 of the upper-case ones, E.
    r.raw(0).draw(3, 25).raw(0).draw(4, 24);
    for (int i = 0; i < 6; ++i) r.draw(0, 49);
    scriptIdentityShuffle(r, 8);
    EXPECT_EQ(PG::generate(randomOptions(8, false, false), r), "dEaaaaaa");
    // Two rejected values, two required characters, six fill characters and seven shuffle steps
    // make 17 values taken from the source.
    EXPECT_EQ(r.used(), 2u + 2u + 6u + 7u);
}

TEST(PasswordGeneratorTest, LengthIsClampedTo8Through128) {
    // The extremes of the signed type are included because a negative length converted to an
    // unsigned size before clamping would become huge instead of 8.
    const std::pair<std::int64_t, std::size_t> kCases[] = {{0, 8},     {7, 8},   {-5, 8},
                                                          {std::numeric_limits<std::int64_t>::min(), 8},
                                                          {8, 8},     {20, 20}, {128, 128},
                                                          {129, 128}, {1000, 128},
                                                          {std::numeric_limits<std::int64_t>::max(), 128}};
    for (auto [length, want] : kCases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(PG::generate(randomOptions(length, true, true)).size(), want);
    }
    EXPECT_EQ(PG::generate(GeneratorOptions{}).size(), 20u);
}

TEST(PasswordGeneratorTest, ManyRandomPasswordsUseOnlyThePoolAndHoldEveryRequiredClass) {
    const std::string all = std::string(PG::lower) + std::string(PG::upper) + std::string(PG::digitChars) +
                            std::string(PG::symbolChars);
    struct Case {
        bool digits, symbols;
    };
    for (const auto& c : {Case{true, true}, Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << "digits " << c.digits << " symbols " << c.symbols);
        std::string pool = std::string(PG::lower) + std::string(PG::upper);
        if (c.digits) pool += PG::digitChars;
        if (c.symbols) pool += PG::symbolChars;
        std::map<char, int> seen;
        for (int n = 0; n < 2000; ++n) {
            // Lengths cycle from 8 to 27. The short ones matter most: with eight characters a
            // class would often be missing by chance if it were not drawn as required.
            auto p = PG::generate(randomOptions(8 + n % 20, c.digits, c.symbols));
            ASSERT_EQ(p.size(), static_cast<std::size_t>(8 + n % 20));
            for (char ch : p) {
                ASSERT_NE(pool.find(ch), std::string::npos) << p;
                ++seen[ch];
            }
            auto has = [&p](std::string_view alphabet) { return p.find_first_of(alphabet) != std::string::npos; };
            ASSERT_TRUE(has(PG::lower)) << p;
            ASSERT_TRUE(has(PG::upper)) << p;
            // Compared with the option rather than just asserted true, so a digit in a password
            // that has digits switched off fails as well.
            ASSERT_EQ(has(PG::digitChars), c.digits) << p;
            ASSERT_EQ(has(PG::symbolChars), c.symbols) << p;
            // These look-alikes are left out of the alphabets, which is why there are 25
            // lower-case letters, 24 upper-case letters and 8 digits.
            ASSERT_EQ(p.find_first_of("lIO01"), std::string::npos) << p;
        }
        // Every pool character turns up somewhere in ~35,000 draws (expected ≥ 400 times each).
        EXPECT_EQ(seen.size(), pool.size());
    }
}

TEST(PasswordGeneratorTest, PassphraseDrawsWordsThenPositionThenNumber) {
    GeneratorOptions o;
    o.mode = GeneratorOptions::Mode::memorable;
    o.words = 3;
    DrawScript r({});
    // Words 0, 807 and 1 of the 808 are about, zonal and above. The next draw, 1 of 3, picks the
    // second word to carry the number, and 42 of 90 becomes 10 + 42 = 52.
    r.draw(0, 808).draw(807, 808).draw(1, 808).draw(1, 3).draw(42, 90);
    EXPECT_EQ(PG::generate(o, r), "About-Zonal52-Above");
    EXPECT_EQ(r.remaining(), 0u);

    o.digits = false;
    o.capitalize = false;
    o.separator = " + ";
    DrawScript r2({});
    // Three draws are enough here: with digits off, neither a position nor a number is drawn.
    // Index 5 comes twice because words are drawn with replacement and a repeat is kept.
    r2.draw(5, 808).draw(5, 808).draw(6, 808);
    const auto& w = WordList::words();
    EXPECT_EQ(PG::generate(o, r2), w[5] + " + " + w[5] + " + " + w[6]);
    EXPECT_EQ(r2.remaining(), 0u);
}

TEST(PasswordGeneratorTest, PassphraseNumberSpansTenToNinetyNine) {
    GeneratorOptions o;
    o.mode = GeneratorOptions::Mode::memorable;
    o.separator = "";
    o.capitalize = false;
    o.words = 3;
    for (auto [draw, want] : {std::pair<std::uint64_t, std::string>{0, "10"}, {89, "99"}}) {
        DrawScript r({});
        // Position 2 of 3 puts the number behind the last word, so it ends the phrase. The number
        // is 10 plus the draw, hence 0 gives 10 and 89 gives 99, and it has two digits at both
        // ends of the range.
        r.draw(0, 808).draw(0, 808).draw(0, 808).draw(2, 3).draw(draw, 90);
        EXPECT_EQ(PG::generate(o, r), "aboutaboutabout" + want);
    }
}

TEST(PasswordGeneratorTest, PassphraseShapeFollowsOptions) {
    const std::set<std::string> list(WordList::words().begin(), WordList::words().end());
    struct Case {
        std::int64_t words;
        std::size_t want;
        bool digits, capitalize;
        std::string separator;
    };
    // Word counts are clamped to 3 through 10. The separators must be non-empty and must not occur
    // inside a word, since the phrase is split on them below; an empty one would keep that loop at
    // the same position forever.
    const Case kCases[] = {{0, 3, true, true, "-"},   {1, 3, false, false, "-"}, {2, 3, true, false, " + "},
                           {4, 4, false, true, "."},  {10, 10, true, true, "-"}, {11, 10, false, false, "_"},
                           {std::numeric_limits<std::int64_t>::max(), 10, true, true, "--"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.words);
        GeneratorOptions o;
        o.mode = GeneratorOptions::Mode::memorable;
        o.words = c.words;
        o.digits = c.digits;
        o.capitalize = c.capitalize;
        o.separator = c.separator;
        for (int n = 0; n < 200; ++n) {
            auto phrase = PG::generate(o);
            std::vector<std::string> parts;
            for (std::size_t start = 0;;) {
                auto at = phrase.find(c.separator, start);
                // On the last piece find returns npos, and substr cuts the oversized count down to
                // the rest of the phrase, so the final word is stored before the loop ends.
                parts.push_back(phrase.substr(start, at - start));
                if (at == std::string::npos) break;
                start = at + c.separator.size();
            }
            ASSERT_EQ(parts.size(), c.want) << phrase;
            int numbered = 0;
            // Taken by value, because the number is cut off and the first letter lowered before
            // the word is looked up in the list.
            for (auto word : parts) {
                std::size_t digitsAt = word.find_first_of("0123456789");
                if (digitsAt != std::string::npos) {
                    ++numbered;
                    // Runs from the first digit to the end of the word, so a size of 2 also proves
                    // that nothing follows the number.
                    auto number = word.substr(digitsAt);
                    ASSERT_EQ(number.size(), 2u) << phrase;
                    ASSERT_GE(std::stoi(number), 10) << phrase;
                    word.resize(digitsAt);
                }
                ASSERT_EQ(std::isupper(static_cast<unsigned char>(word[0])) != 0, c.capitalize) << phrase;
                // The list holds lower-case words. Lowering just the first letter makes the lookup
                // fail if capitalising had touched a later one.
                word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
                ASSERT_TRUE(list.contains(word)) << phrase;
            }
            ASSERT_EQ(numbered, c.digits ? 1 : 0) << phrase;
        }
    }
}

TEST(PasswordGeneratorTest, EmptySeparatorRunsWordsTogether) {
    GeneratorOptions o;
    o.mode = GeneratorOptions::Mode::memorable;
    o.separator = "";
    o.digits = false;
    o.capitalize = true;
    DrawScript r({});
    // Four draws match the default word count, and no separator or number adds to them.
    r.draw(2, 808).draw(3, 808).draw(4, 808).draw(5, 808);
    const auto& w = WordList::words();
    auto cap = [](std::string s) { return s[0] = static_cast<char>(s[0] - 'a' + 'A'), s; };
    EXPECT_EQ(PG::generate(o, r), cap(w[2]) + cap(w[3]) + cap(w[4]) + cap(w[5]));
}

TEST(PasswordGeneratorTest, PinDrawsEveryDigitAndClampsItsLength) {
    GeneratorOptions o;
    o.mode = GeneratorOptions::Mode::pin;
    o.pinLength = 4;
    DrawScript r({});
    // One draw below 10 per digit, used in order. A leading zero is valid, so the result has to be
    // built as text and not as a number.
    r.draw(0, 10).draw(1, 10).draw(9, 10).draw(5, 10);
    EXPECT_EQ(PG::generate(o, r), "0195");
    EXPECT_EQ(r.remaining(), 0u);

    // PIN lengths are clamped to 4 through 12, again with a negative length ending at the lower
    // bound.
    for (auto [length, want] : {std::pair<std::int64_t, std::size_t>{3, 4}, {-1, 4}, {6, 6}, {12, 12}, {13, 12}}) {
        SCOPED_TRACE(length);
        o.pinLength = length;
        auto pin = PG::generate(o);
        EXPECT_EQ(pin.size(), want);
        EXPECT_TRUE(std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; })) << pin;
    }
    EXPECT_EQ(PG::generate(GeneratorOptions{.mode = GeneratorOptions::Mode::pin}).size(), 6u);
}

// Each pair differs in just the options its mode should ignore. The digits option is left alone in
// the memorable and random pairs because both modes read it.
TEST(PasswordGeneratorTest, OptionsOutsideTheModeChangeNothing) {
    GeneratorOptions pinA{.mode = GeneratorOptions::Mode::pin};
    GeneratorOptions pinB = pinA;
    pinB.length = 99;
    pinB.digits = false;
    pinB.symbols = false;
    pinB.words = 9;
    pinB.separator = "::";
    pinB.capitalize = false;

    GeneratorOptions memA{.mode = GeneratorOptions::Mode::memorable};
    GeneratorOptions memB = memA;
    memB.length = 128;
    memB.symbols = false;
    memB.pinLength = 12;

    GeneratorOptions randA;
    GeneratorOptions randB = randA;
    randB.words = 10;
    randB.separator = "";
    randB.capitalize = false;
    randB.pinLength = 4;

    for (auto [a, b] : {std::pair{pinA, pinB}, {memA, memB}, {randA, randB}}) {
        for (std::uint64_t seed = 1; seed <= 50; ++seed) {
            // Two sources with the same seed give the same values, so a draw wasted on an ignored
            // option would shift the later ones and show up as a different result.
            SeededRandom ra(seed), rb(seed);
            ASSERT_EQ(PG::generate(a, ra), PG::generate(b, rb)) << "mode " << rawValue(a.mode) << " seed " << seed;
        }
    }
}

}  // namespace
}  // namespace quenvar
