/*
 * Covers the two builders that turn raw values into items. make() takes every part as given and
 * only trims the title, drops empty fields and unusable addresses, and merges repeated labels.
 * login() adds a title fallback and builds its fields from the user name, password and one-time
 * secret. The clock is overridden where timestamps are compared, so the expected time is exact.
 */
#include "transfer/ItemBuilders.h"

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar::Importer {
namespace {

const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Keeps the order of the fields, so a comparison checks their sequence as well as their presence.
std::vector<std::string> labels(const Item& item) {
    std::vector<std::string> out;
    for (const Field& f : item.fields) out.push_back(f.label);
    return out;
}

TEST(ItemBuildersTest, MakeStartsAnEmptyItemOfTheVaultNowWithoutTemplateFields) {
    FixedClock clock(*parseISO8601("2026-03-05T14:07:00Z"));
    // The override has to be in place before make() reads the time. It is declared after the clock
    // it refers to and so ends before that clock does.
    ScopedClockOverride useClock(clock);
    const Item item = make(kVault, ItemCategory::creditCard, " \n Card \t", {}, {}, "notes", {"b", "a", "b"}, true);
    EXPECT_EQ(item.vaultId, kVault);
    EXPECT_NE(item.id, Uuid{});
    EXPECT_EQ(item.category, ItemCategory::creditCard);
    EXPECT_EQ(item.title, "Card");
    EXPECT_TRUE(item.fields.empty());
    EXPECT_EQ(item.notes, "notes");
    EXPECT_EQ(item.tags, (std::vector<std::string>{"b", "a", "b"}));  // neither cleaned nor de-duplicated here
    EXPECT_TRUE(item.favorite);
    EXPECT_EQ(item.createdAt, clock.now());
    EXPECT_EQ(item.updatedAt, item.createdAt);
    // Joined into one check, so a failure says that one of the five was set but not which.
    EXPECT_FALSE(item.trashedAt || item.lastUsedAt || item.agentAccess || item.archived || item.requireBiometric);
    // Ids are random version-4 UUIDs, for items and fields alike, and never repeat.
    std::set<Uuid> ids;
    for (int i = 0; i < 300; ++i) {  // more than one batch of the id source
        const Item made = make(kVault, ItemCategory::login, "", {{"a", "1", FieldKind::text}}, {}, "", {}, false);
        // Item and field ids go into one set, so 300 rounds have to give 600 different values.
        for (const Uuid& id : {made.id, made.fields.at(0).id}) {
            // The upper half of byte 6 is the version, and the top two bits of byte 8 are the
            // variant, binary 10.
            EXPECT_EQ(id.bytes[6] >> 4, 4);
            EXPECT_EQ(id.bytes[8] >> 6, 2);
            EXPECT_TRUE(ids.insert(id).second);
        }
    }
}

// Labels are matched without regard to case, so "number" updates "Number": the value becomes 2,
// but the first spelling and the first kind stay, and the field is not concealed. A value of one
// blank is not empty and is kept.
TEST(ItemBuildersTest, MakeKeepsNonEmptyFieldsAndARepeatedLabelReplacesTheValue) {
    const Item item = make(kVault, ItemCategory::custom, "x",
                           {{"Number", "1", FieldKind::text},
                            {"empty", "", FieldKind::text},
                            {"number", "2", FieldKind::concealed},
                            {"blank", " ", FieldKind::text}},
                           {}, "", {}, false);
    ASSERT_EQ(item.fields.size(), 2u);
    EXPECT_EQ(item.fields[0].label, "Number");
    EXPECT_EQ(item.fields[0].value, "2");
    EXPECT_EQ(item.fields[0].kind, FieldKind::text);
    EXPECT_EQ(item.fields[1].value, " ");
}

TEST(ItemBuildersTest, MakeCleansUrls) {
    const Item item = make(kVault, ItemCategory::login, "x", {},
                           {" https://a.example \t", "", "http://", "http://sn", "\thttp:// ", "b.example", "b.example"},
                           "", {}, false);
    EXPECT_EQ(item.urls, (std::vector<std::string>{"https://a.example", "b.example", "b.example"}));
}

TEST(ItemBuildersTest, LoginTitleFallsBackToTheHostThenLogin) {
    struct Case {
        std::string title, url, want;
    };
    const Case kCases[] = {
        {"", "", "Login"},
        {"", "https://www.example.com/login", "example.com"},
        {"", "http://", "Login"},
        {"", "www.", "Login"},
        {"   ", "https://example.com", ""},  // not empty before trimming: no fallback
        {"Mine", "https://example.com", "Mine"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title + "|" + c.url);
        EXPECT_EQ(login(kVault, c.title, c.url, "", "", "", "", {}, false).title, c.want);
    }
    EXPECT_TRUE(login(kVault, "", "http://", "", "", "", "", {}, false).urls.empty());
}

// A field exists only when its value does, so a lone password gives one field and no empty user
// name.
TEST(ItemBuildersTest, LoginFieldsOnlyForValuesGiven) {
    const Item onlyPassword = login(kVault, "t", "", "", "pw", "", "", {}, false);
    EXPECT_EQ(labels(onlyPassword), std::vector<std::string>{"password"});

    const Item all = login(kVault, "t", "https://x.example", "me", "pw", " \tJBSWY3DP\t ", "n", {"tag"}, true);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"username", "password", "one-time password"}));
    // The user name field has the email kind even for a plain "me".
    EXPECT_EQ(all.fields[0].kind, FieldKind::email);
    EXPECT_EQ(all.fields[1].kind, FieldKind::concealed);
    EXPECT_EQ(all.fields[2].kind, FieldKind::totp);
    EXPECT_EQ(all.fields[2].value, "JBSWY3DP");
    EXPECT_EQ(all.urls, std::vector<std::string>{"https://x.example"});
    EXPECT_EQ(all.category, ItemCategory::login);

    // Trimming comes before the test for emptiness, so a secret made of blanks adds no field.
    EXPECT_TRUE(login(kVault, "t", "", "", "", " \t", "", {}, false).fields.empty());
}

}  // namespace
}  // namespace quenvar::Importer
