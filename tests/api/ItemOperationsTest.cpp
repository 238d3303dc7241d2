/*
 * Exercises item creation, update and sharing directly through the api functions, without a server
 * in between, on a vault store supplied by the ApiTest fixture. The create helper turns body text
 * into JSON and saves through the shared store, while reopen reads the vault file again, so tests
 * can compare the returned item with what reached the disk. Share tests seal an item and then open
 * the resulting bytes with the returned passphrase. File naming needs no vault and is tested on
 * its own.
 */
#include "api/ItemOperations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "platform/Clock.h"
#include "share/Sharing.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using json::Json;
using testing::expectAPIError;

class ItemOperationsTest : public testing::ApiTest {
protected:
    // The client argument matters beyond identity: the same "{}" body gives an item with
    // agentAccess false for cli and true for agent.
    Item create(const char* body, const APIClient& client, const api::CreateOptions& options = {}) {
        return api::createItem(*store, json::parse(body), client, options);
    }
    // Unlocks a second store from the vault file, so unsaved changes in the memory of `store` do
    // not show up here. The caller owns the result; in a chained call it dies at the end of the
    // statement, so keep no reference into it.
    std::unique_ptr<VaultStore> reopen() {
        return VaultStore::unlock(dir / "vault.qvr", "pw", "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT");
    }
};

TEST_F(ItemOperationsTest, CreateFromDefaultsAndTitleFallbacks) {
    struct Case {
        const char* body;
        std::string title;
        ItemCategory category;
    };
    const Case kCases[] = {
        {"{}", "New login", ItemCategory::login},
        {R"({"category":"note"})", "New secure note", ItemCategory::secureNote},
        {R"({"category":"wifi"})", "New wi\u2011fi router", ItemCategory::wifi},
        {R"({"category":"nonsense"})", "New login", ItemCategory::login},
        {R"({"category":7})", "New login", ItemCategory::login},
        {R"({"url":"https://www.Example.com/a"})", "example.com", ItemCategory::login},
        {R"({"url":"www."})", "New login", ItemCategory::login},
        {R"({"title":"Mine","url":"https://example.com"})", "Mine", ItemCategory::login},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.body);
        const Item item = create(c.body, cli);
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.category, c.category);
        EXPECT_EQ(item.vaultId, vaultId);
        EXPECT_FALSE(item.agentAccess);
    }
    // This extra item explains the + 1 below: eight cases and this one make nine saved items,
    // which also relies on the fixture starting with none.
    const Item login = create("{}", cli);
    ASSERT_EQ(login.fields.size(), 3u);
    EXPECT_EQ(login.fields[1].label, "password");
    // The password field exists in a new login, yet an unfilled one reads as no password rather
    // than as empty text.
    EXPECT_EQ(login.password(), std::nullopt);
    // Everything was saved.
    EXPECT_EQ(reopen()->payload().items.size(), std::size(kCases) + 1);
}

TEST_F(ItemOperationsTest, CreateVaultRulesAndAgentItems) {
    const Vault work = addVault("Work");
    // Vault names match without regard to case. A vault that is not text falls back to the default
    // vault, but empty text is a real lookup that fails with 404.
    EXPECT_EQ(create(R"({"vault":"work"})", cli).vaultId, work.id);
    EXPECT_EQ(create(R"({"vault":3})", cli).vaultId, vaultId);
    expectAPIError([&] { create(R"({"vault":""})", cli); }, 404, "No vault matches \u201C\u201D.");
    const std::size_t before = store->payload().items.size();
    EXPECT_TRUE(create("{}", agent).agentAccess);

    // Travel mode with no travel-safe vault leaves nowhere to put an item. Both refusals must
    // leave the store unchanged, so the final count grows only by the agent's item above.
    store->payload().settings.travelMode = true;
    for (Vault& v : store->payload().vaults) v.travelSafe = false;
    expectAPIError([&] { create("{}", cli); }, 400, "No vault");
    expectAPIError([&] { create("{}", agent, {true, "No vault available."}); }, 400, "No vault available.");
    EXPECT_EQ(store->payload().items.size(), before + 1);
}

TEST_F(ItemOperationsTest, CreateCanGenerateAMissingLoginPassword) {
    // With generation on, only a login that lacks a password gets one: a given password stays, and
    // a note remains without any.
    const api::CreateOptions generate{true, "No vault available."};
    const auto password = create("{}", agent, generate).password();
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->size(), 20u);
    EXPECT_EQ(create(R"({"password":"mine"})", agent, generate).password(), "mine");
    EXPECT_EQ(create(R"({"category":"note"})", agent, generate).password(), std::nullopt);
}

TEST_F(ItemOperationsTest, UpdateKeepsHistoryAndReturnsTheStoredItem) {
    const Item item = create(R"({"title":"Mail","password":"one"})", cli);
    // An hour's gap keeps the new updatedAt from matching the creation time by accident. The clock
    // is declared before the override, so it is destroyed after it.
    FixedClock later(item.updatedAt + std::chrono::hours(1));
    ScopedClockOverride fixed(later);
    // An empty title in an update is stored as given; the fallbacks used on creation do not apply.
    const Item updated = api::updateItem(*store, item, json::parse(R"({"password":"two","title":""})"));
    EXPECT_EQ(updated.title, "");
    EXPECT_EQ(updated.password(), "two");
    EXPECT_EQ(updated.updatedAt, later.now());
    ASSERT_EQ(updated.history.size(), 1u);
    EXPECT_EQ(updated.history[0].title, "Mail");
    EXPECT_EQ(reopen()->item(item.id)->password(), "two");
    // A body that changes nothing adds no version.
    EXPECT_EQ(api::updateItem(*store, updated, json::parse("[1]")).history.size(), 1u);
}

TEST_F(ItemOperationsTest, ShareOpensWithThePassphraseAndReportsTheSealedExpiry) {
    Item item = create(R"({"title":"Mail","password":"pw"})", cli);
    const std::string given = "open sesame";
    const api::SealedShare share = api::shareItem(item, &given, 7);
    EXPECT_EQ(share.passphrase, given);
    ASSERT_TRUE(share.expiresAt.has_value());
    EXPECT_EQ(Sharing::open(share.fileBytes, given).password(), "pw");
    // Seven days are 604800 seconds. The minute of tolerance covers the time that passes between
    // sealing and this check.
    EXPECT_NEAR(std::chrono::duration<double>(*share.expiresAt - now()).count(), 7 * 86400.0, 60.0);

    // An empty passphrase is treated as a request for a generated one, made of four lowercase
    // words. The caller must read it from the result, since nothing else here reveals it.
    const std::string empty;
    const api::SealedShare generated = api::shareItem(item, &empty, std::nullopt);
    EXPECT_THAT(generated.passphrase, ::testing::MatchesRegex("[a-z]+-[a-z]+-[a-z]+-[a-z]+"));
    EXPECT_FALSE(generated.expiresAt.has_value());
    EXPECT_EQ(Sharing::open(generated.fileBytes, generated.passphrase).title, "Mail");
}

TEST_F(ItemOperationsTest, ShareRefusesAnExpiryBeyondTheYearsTheFileCanCarry) {
    const Item item = create("{}", cli);
    // 3,000,000 days is over 8,200 years ahead and passes year 9999; 1,000,000 days back is over
    // 2,700 years and falls before year 1. The two integer limits would overflow if simply
    // multiplied into seconds, so they must be refused as well.
    for (std::int64_t days : {std::int64_t{3'000'000}, std::int64_t{-1'000'000}, std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(days);
        expectAPIError([&] { api::shareItem(item, nullptr, days); }, 400,
                       "expiresDays " + std::to_string(days) +
                           " puts the expiry outside the years 1 to 9999. Give a smaller number of days.");
    }
    EXPECT_TRUE(api::shareItem(item, nullptr, 2'000'000).expiresAt.has_value());
    // A negative count within range is accepted and gives an expiry in the past.
    EXPECT_TRUE(api::shareItem(item, nullptr, -5).expiresAt.has_value());
}

TEST(ShareFileNameTest, SlashesBecomeHyphensAndBlanksAreTrimmed) {
    struct Case {
        std::string title, want;
    };
    // Spaces are trimmed at both ends and slashes become hyphens, so " /etc/ " turns into "-etc-".
    // A title with nothing left is named "item". A line break is not trimmed, as the "Mail\n" case
    // shows.
    const Case kCases[] = {
        {" /etc/ ", "-etc-.qvrshare"}, {"   ", "item.qvrshare"}, {"", "item.qvrshare"},
        {"Mail\n", "Mail\n.qvrshare"}, {"a/b", "a-b.qvrshare"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(api::shareFileName(c.title), c.want);
    }
}

}  // namespace
}  // namespace quenvar
