/*
 * Pins down a built-in word list in its two forms, the stored text and the words split from it.
 * The first test checks the words themselves; the second splits the text again and expects the
 * same words in the same order. The exact counts mean that any edit to the list needs these
 * numbers changed too.
 */
#include "tools/WordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace quenvar {
namespace {

TEST(WordListTest, HoldsEightHundredEightDistinctSortedLowerCaseWords) {
    const auto& words = WordList::words();
    ASSERT_EQ(words.size(), 808u);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), 808u);

    std::map<std::size_t, int> byLength;
    for (const auto& w : words) {
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
        ++byLength[w.size()];
    }
    EXPECT_EQ(byLength, (std::map<std::size_t, int>{{4, 2}, {5, 778}, {6, 28}}));
}

TEST(WordListTest, StoredTextHasTenLinesByInitialLetters) {
    const auto text = WordList::text();
    // Follows from the word lengths: 2 × 4 + 778 × 5 + 28 × 6 = 4066 letters, plus 807 single
    // separators between 808 words.
    EXPECT_EQ(text.size(), 4873u);
    EXPECT_EQ(text.find("  "), std::string_view::npos);
    EXPECT_NE(text.back(), '\n');

    const std::string kGroups[] = {"a", "b", "c", "de", "fg", "hijkl", "mno", "pq", "rs", "tuvwxyz"};
    std::istringstream lines{std::string(text)};
    std::string line;
    std::vector<std::string> all;
    int n = 0;
    while (std::getline(lines, line)) {
        // Stops before an eleventh line would index past the end of kGroups.
        ASSERT_LT(n, 10);
        SCOPED_TRACE("line " + std::to_string(n + 1));
        const auto& group = kGroups[n++];
        ASSERT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        std::istringstream words(line);
        std::set<char> initials;
        for (std::string w; words >> w;) {
            EXPECT_NE(group.find(w[0]), std::string::npos) << w;
            initials.insert(w[0]);
            all.push_back(w);
        }
        // Every letter named for a line that has words in the language at all is present.
        for (char c : group) {
            // No word starts with x, so that letter is allowed but not required.
            if (c != 'x') {
                EXPECT_TRUE(initials.contains(c)) << c;
            }
        }
    }
    EXPECT_EQ(n, 10);
    EXPECT_EQ(all, WordList::words());
}

}  // namespace
}  // namespace quenvar
