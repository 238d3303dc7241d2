/*
 * Checks the match score of one query against one text, then the ranked search a store builds on
 * it. The first tests call the scorer directly and compare exact numbers. The fixture's tests put
 * items into an emptied payload, query the store under a fixed clock and compare titles in order.
 * A search takes its order from the score, then the last use, then the place in the payload, so
 * the order of the put calls is part of the expectations.
 */
#include "store/FuzzyMatch.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "store/StoreFixture.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace quenvar::testing;

// Each round adds 8 bytes and two code points that form one visible character, so the case using
// this can tell which unit the scorer counts.
std::string flags(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // regional indicators F, R
    return out;
}

TEST(FuzzyMatchTest, ScoresTheWorkedValues) {
    // An empty want means no match, which differs from a low score: zero and negative numbers are
    // still matches.
    struct Case { std::string query, text; std::optional<std::int64_t> want; };
    // An exact match gives 1000, a prefix 800 less the length, a substring 600 less position and
    // length/4. Otherwise letters must appear in order: 12 when adjacent to the last match or at
    // the start, else 4, plus 8 at a word start, less length/8. Divisions drop the remainder. For
    // "abc" in "xaxbc ab c": a 4, b 4, adjacent c 12, less 10/8, gives 19.
    const Case kCases[] = {
        {"note", "Notebook", 792},    // prefix: 800 - 8
        {"book", "Notebook", 594},    // substring at 4: 600 - 4 - 8/4
        {"nb", "Notebook", 23},       // 12 + 8 for n at the start, 4 for b, - 8/8
        {"nte", "Notebook", 35},      // 20, 4, 12 for the adjacent e, - 1
        {"r2", "Rev.2 plan", 31},     // 20, then 4 + 8 after the dot, - 10/8
        {"mail", "Mail", 1000},
        {"zz", "abc", std::nullopt},
        {"abc", "xaxbc ab c", 19},    // greedy: first places only, never the better 35
        {"ba", "ab", std::nullopt},   // out of order
        {"", "abc", std::nullopt},
        {"a", "", std::nullopt},
        {"Mail", "Mail", std::nullopt},  // the query is not lower-cased here
        {"caf\xC3\xA9", "CAF\xC3\x89 Noir", 791},            // non-ASCII prefix: 800 - 9
        {"\xC3\xA9", "Cafe\xCC\x81", 596},                   // "é" in "café" written decomposed: position 3 of 4
        {"ae", "a" + flags(8) + "e", 23},    // each flag is one character: 20, 4, - 10/8 (code points would give 22)
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.query + " in " + c.text);
        EXPECT_EQ(FuzzyMatch::score(c.query, c.text), c.want);
    }
}

TEST(FuzzyMatchTest, LongTextCanScoreNegative) {
    std::string text(2500, 'x');
    text[10] = 'q';
    EXPECT_EQ(FuzzyMatch::score("q", text), -35);  // 600 - 10 - 2500/4
}

class FuzzySearchTest : public StoreTest {
protected:
    // Tests index into the payload and compare whole result lists, so they start with no items.
    void SetUp() override {
        StoreTest::SetUp();
        store_->payload().items.clear();
    }
    // The reference points into the vector and holds only until the next put, which may reallocate
    // it. Set fields at once.
    Item& put(std::string title) {
        store_->payload().items.push_back(makeItem(std::move(title)));
        return store_->payload().items.back();
    }
    // The default limit is above what any test here puts in, so it cuts nothing unless a test
    // passes its own.
    std::vector<std::string> found(std::string_view query, std::size_t limit = 100) const {
        std::vector<std::string> out;
        for (const auto& i : store_->fuzzySearch(query, limit)) out.push_back(i.title);
        return out;
    }
    // Must stay declared before fixed_, which is built from it: members are destroyed in reverse
    // order, so the override ends while the clock still exists.
    FixedClock clock_{timestampFromSeconds(1'780'000'000)};
    ScopedClockOverride fixed_{clock_};
};

TEST_F(FuzzySearchTest, RanksByScoreThenLastUseThenPayloadOrder) {
    put("Notebook");                                       // 792
    put("Mail").lastUsedAt = timestampFromSeconds(10);     // no match for "note"
    put("Notes app");                                      // 791
    put("note");                                           // 1000
    Item& used = put("Notebook");                          // 792, used
    used.lastUsedAt = timestampFromSeconds(50);
    put("Notebook");                                       // 792, never used: after the first one
    EXPECT_THAT(found("note"), ElementsAre("note", "Notebook", "Notebook", "Notebook", "Notes app"));
    // Three results share a title, so the last use and the ids show which is which: the used one
    // leads, then payload places 0 and 5.
    const auto items = store_->fuzzySearch("note", 100);
    EXPECT_EQ(items[1].lastUsedAt, timestampFromSeconds(50));
    EXPECT_EQ(items[2].id, store_->payload().items[0].id);
    EXPECT_EQ(items[3].id, store_->payload().items[5].id);
}

// The scorer lower-cases the text but not the query, so the search has to prepare the query before
// scoring.
TEST_F(FuzzySearchTest, QueryIsTrimmedAndLowerCased) {
    put("Mail");
    put("Other");
    EXPECT_THAT(found("  MAIL\t"), ElementsAre("Mail"));
    EXPECT_EQ(found("Mail"), found("mail"));
}

// The title and the tag both match exactly at 1000 and keep payload order, though the username
// item was put in between. The username is a prefix match of 10 characters, 790, and the host one
// of 12, 788.
TEST_F(FuzzySearchTest, CanonicallyEquivalentTextsScoreAlike) {
    const std::string kComposed = "Caf\u00e9", kDecomposed = "Cafe\u0301";
    put(kDecomposed);                                                         // title
    put("by username").setField("username", kDecomposed + "@x.org", FieldKind::text);
    put("by tag").tags = {kComposed};
    put("by host").urls = {"https://" + kDecomposed + ".example"};
    for (const std::string& query : {kComposed, kDecomposed, std::string("CAF\u00c9")}) {
        SCOPED_TRACE(query);
        EXPECT_THAT(found(query), ElementsAre(kDecomposed, "by tag", "by username", "by host"));
    }
    // Positions count composed characters: "é" is one, so the exact title scores 1000 either way.
    EXPECT_EQ(FuzzyMatch::score("caf\u00e9", kDecomposed), 1000);
    EXPECT_EQ(FuzzyMatch::score("cafe\u0301", kComposed), 1000);
    EXPECT_EQ(FuzzyMatch::score("c\u00e9", "Cafe\u0301 noir"), 23);  // c at 0, é at 3 (not 4): 20 + 4 - 1
}

// No title contains a z, so a hit on these queries can only come from the field under test.
TEST_F(FuzzySearchTest, CandidatesAreTitleUsernamePrimaryHostAndTags) {
    put("by username").setField("username", "zorro@example.org", FieldKind::text);
    put("by host").urls = {"https://www.zebra.example/path"};
    put("by tag").tags = {"zanzibar"};
    put("by notes").notes = "zulu";
    put("by second url").urls = {"https://plain.example", "https://zulu.example"};
    put("by password").setField("password", "zulu", FieldKind::concealed);
    EXPECT_THAT(found("zorro"), ElementsAre("by username"));
    EXPECT_THAT(found("zebra"), ElementsAre("by host"));
    EXPECT_THAT(found("www"), IsEmpty());  // the host drops "www."
    EXPECT_THAT(found("zanz"), ElementsAre("by tag"));
    EXPECT_THAT(found("zulu"), IsEmpty());
}

// The candidates are kept between queries: every change that matters is seen by the next one.
TEST_F(FuzzySearchTest, EachQuerySeesTheItemsAsTheyAreNow) {
    put("alpha");
    put("beta").setField("username", "bob@example.org", FieldKind::text);
    put("gamma").urls = {"https://gamma.example"};
    put("delta").tags = {"dtag"};
    // Edits through this reference reach the payload without any store call that could announce
    // them, so candidates kept from an earlier query must be checked against the items themselves.
    auto& items = store_->payload().items;
    EXPECT_THAT(found("alpha"), ElementsAre("alpha"));
    EXPECT_THAT(found("bob"), ElementsAre("beta"));
    EXPECT_THAT(found("gamma.ex"), ElementsAre("gamma"));
    EXPECT_THAT(found("dtag"), ElementsAre("delta"));

    items[0].title = "omega";
    items[1].setField("username", "carol@example.org", FieldKind::text);
    items[2].urls = {"", "https://other.example"};  // the first non-empty one is the primary
    items[3].tags.push_back("extra");
    EXPECT_THAT(found("alpha"), IsEmpty());
    EXPECT_THAT(found("omega"), ElementsAre("omega"));
    EXPECT_THAT(found("bob"), IsEmpty());
    EXPECT_THAT(found("carol"), ElementsAre("beta"));
    EXPECT_THAT(found("gamma.ex"), IsEmpty());
    EXPECT_THAT(found("other"), ElementsAre("gamma"));
    EXPECT_THAT(found("extra"), ElementsAre("delta"));

    // Another item at the same place in the payload, with the same title; then fewer items.
    Item other = makeItem("omega");
    // Place and title stay the same while id and tags differ, so recognising an item by those two
    // alone would miss the new tag.
    other.tags = {"fresh"};
    items[0] = other;
    EXPECT_THAT(found("fresh"), ElementsAre("omega"));
    // The remaining items move down two places, so candidates tied to an index would now belong to
    // the wrong item.
    items.erase(items.begin(), items.begin() + 2);
    EXPECT_THAT(found("omega"), IsEmpty());
    EXPECT_THAT(found("other"), ElementsAre("gamma"));
    // The new payload is built in full, reading the current vaults, before the assignment replaces
    // them.
    store_->payload() = VaultPayload{store_->payload().vaults, {makeItem("brand new")}, {}};
    EXPECT_THAT(found("other"), IsEmpty());
    EXPECT_THAT(found("brand"), ElementsAre("brand new"));
}

// The long title scores 600 - 10 - 625 = -35. A best score that started at zero would lose it.
TEST_F(FuzzySearchTest, NegativeBestScoreIsStillAMatch) {
    std::string longTitle(2500, 'x');
    longTitle[10] = 'q';
    put(longTitle);
    put("q");
    const auto items = store_->fuzzySearch("q", 10);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "q");
    EXPECT_EQ(items[1].title, longTitle);
}

// The scorer matches nothing for an empty query, so blank input needs its own path: latest use
// first, never used last in payload order.
TEST_F(FuzzySearchTest, BlankQueryGivesMostRecentlyUsedActiveItems) {
    put("never 1");
    put("old").lastUsedAt = timestampFromSeconds(100);
    put("never 2");
    put("new").lastUsedAt = timestampFromSeconds(200);
    put("trashed").trashedAt = clock_.now();
    EXPECT_THAT(found(" "), ElementsAre("new", "old", "never 1", "never 2"));
    EXPECT_THAT(found("", 3), ElementsAre("new", "old", "never 1"));
    EXPECT_THAT(found("", 0), IsEmpty());
}

// All three titles score 794, so payload order decides which two survive the cut.
TEST_F(FuzzySearchTest, LimitCutsTheRankedList) {
    for (const char* t : {"mail a", "mail b", "mail c"}) put(t);
    EXPECT_THAT(found("mail", 0), IsEmpty());
    EXPECT_THAT(found("mail", 2), ElementsAre("mail a", "mail b"));
    EXPECT_EQ(found("mail", 50).size(), 3u);
}

// Each title would match the query, so only the item's state can keep one out.
TEST_F(FuzzySearchTest, OnlyActiveItemsAreSearched) {
    put("mail trashed").trashedAt = clock_.now();
    put("mail archived").archived = true;
    put("mail");
    EXPECT_THAT(found("mail"), ElementsAre("mail"));
}

}  // namespace
}  // namespace quenvar
