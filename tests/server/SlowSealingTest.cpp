// Sealing a share derives a key, which takes long on purpose: it runs beside the main queue, so the
// rest of the API keeps answering while shares are sealed, and the seals still finish as before.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "crypto/VaultCrypto.h"
#include "mcp/McpEndpoint.h"
#include "share/Sharing.h"
#include "store/VaultStore.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"
#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;
using json::Json;

constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";
// Twenty-four seals at 150 ms each come to 3.6 s back to back, far above the 100 ms bound on
// status, so a seal run on the main queue would show up in the latencies.
constexpr auto kDerivationDelay = 150ms;

// Stands for a slow machine: every key derivation takes kDerivationDelay longer.
std::optional<SecureText> slowNormalizer(std::string_view password) {
    // Blocks whichever thread derives the key, which is how the test tells a seal beside the main
    // queue from one on it.
    std::this_thread::sleep_for(kDerivationDelay);
    // The real normalisation still runs, so a file sealed slowly opens with the same passphrase.
    return text::nfkcSecret(password);
}

// Refuses every password, which makes a derivation fail before there is a key to seal with.
std::optional<SecureText> failingNormalizer(std::string_view) { return std::nullopt; }

// A served vault with the MCP endpoint mounted, one agent-visible item "Mail", a CLI and an agent.
class SlowSealingTest : public ::testing::Test {
protected:
    // The vault is created before a test installs its normalizer, so creation is neither slowed
    // nor made to fail.
    void SetUp() override {
        store = VaultStore::create(h.dir / "vault.qvr", "Home", "pw", kSecretKey, 2);
        h.onMain([&] {
            McpEndpoint::attach(h.server->router());
            h.service->store = store.get();
            Item mail(store->payload().vaults.front().id, ItemCategory::login, "Mail");
            mail.agentAccess = true;
            mail.setField("password", "hunter2", FieldKind::concealed);
            store->add(mail);
        });
        cli = h.pairDirectly(APIClient::Kind::cli, "cli");
        agent = h.pairDirectly(APIClient::Kind::agent, "agent");
    }

    // Members are destroyed in reverse order of declaration, so h goes first. Declared below h,
    // the store would be freed while the harness still holds a plain pointer to it.
    std::unique_ptr<VaultStore> store;  // outlives the harness's main thread
    testing::ServerHarness h;
    std::string cli;
    std::string agent;
};

// Each sharer thread blocks in one share request while the test's own thread keeps timing status.
// Polling ends when all 24 shares are in the activity; only then are the latencies judged and the
// replies opened.
TEST_F(SlowSealingTest, StatusAnswersWithinATenthOfASecondWhileTwentyFourSharesAreSealed) {
    const VaultCrypto::ScopedPasswordNormalizer slow(&slowNormalizer);

    constexpr int kShares = 24;
    // Sized up front so that each thread writes only its own element and nothing reallocates; the
    // elements are read after the joins, so no lock is needed.
    std::vector<testing::RawReply> shares(kShares);
    std::vector<std::thread> sharers;
    for (int i = 0; i < kShares; ++i) {
        // The index is captured by value because the loop goes on changing i while the thread
        // runs.
        sharers.emplace_back([&, i] {
            // Half through REST, half as an agent's MCP tool call.
            const std::string request =
                i % 2 == 0
                    ? testing::requestText("POST", "/v1/items/Mail/share", {"Authorization: Bearer " + cli},
                                           R"({"passphrase":"correct horse"})")
                    : testing::requestText("POST", "/mcp", {"Authorization: Bearer " + agent},
                                           R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                                           R"("share_item","arguments":{"id":"Mail","passphrase":"correct horse"}}})");
            shares[i] = testing::exchange(h.port(), {request});
        });
    }

    std::vector<std::chrono::steady_clock::duration> latencies;
    // A share counts once its activity entry exists. A failed seal records none, so the count
    // would stay short and the loop would end at giveUp instead.
    auto sealed = [&] { return h.onMain([&] { return h.service->activity.size(); }) >= std::size_t{kShares}; };
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!sealed() && std::chrono::steady_clock::now() < giveUp) {
        const auto start = std::chrono::steady_clock::now();
        const testing::RawReply status = testing::exchange(h.port(), {testing::requestText("GET", "/v1/status")});
        latencies.push_back(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(status.status, 200);
        std::this_thread::sleep_for(2ms);
    }
    for (std::thread& t : sharers) t.join();

    // Sealed one after another on the main queue, the shares would hold status up for seconds.
    ASSERT_FALSE(latencies.empty());
    std::sort(latencies.begin(), latencies.end());
    // The sort makes this index a percentile. With 200 samples it is 198, leaving one slower; with
    // 100 or fewer it is the last, so the slowest answer itself must meet the bound.
    const auto p99 = latencies[latencies.size() * 99 / 100];
    EXPECT_LT(p99, 100ms * testing::kLatencyScale) << std::chrono::duration_cast<std::chrono::microseconds>(p99).count()
                          << " µs at p99 of " << latencies.size() << " status requests";
    EXPECT_GE(latencies.size(), 20u) << "the shares were sealed before status was asked often enough";

    for (int i = 0; i < kShares; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(shares[i].status, 200) << shares[i].raw;
        Json reply = json::parse(shares[i].body);
        // Odd shares went through MCP, where the share object travels as JSON text inside the tool
        // result and has to be parsed a second time.
        if (i % 2 == 1) {
            EXPECT_EQ(reply["result"]["isError"], false);
            reply = json::parse(reply["result"]["content"][0]["text"].get<std::string>());
        }
        const std::string file(text::asText(*text::base64Decode(reply["contentBase64"].get<std::string>())));
        // Shares 0 and 1 cover one REST and one MCP reply.
        if (i < 2) {
            EXPECT_EQ(Sharing::open(file, "correct horse").password(), "hunter2");
        }
    }
    h.onMain([&] {
        for (const ActivityEntry& entry : h.service->activity) {
            EXPECT_EQ(entry.action, "shared item");
            EXPECT_EQ(entry.detail, "Mail");
        }
    });
}

// The same failure is reported in two ways: REST answers 500 with the message, while MCP answers
// 200 and puts the message in a tool result marked isError.
TEST_F(SlowSealingTest, ASealThatFailsBesideTheMainQueueIsAnsweredAsAnErrorAndNotRecorded) {
    const VaultCrypto::ScopedPasswordNormalizer failing(&failingNormalizer);
    const std::string message = "Key derivation failed (the password could not be normalised).";

    const testing::RawReply rest = testing::exchange(
        h.port(), {testing::requestText("POST", "/v1/items/Mail/share", {"Authorization: Bearer " + cli}, "{}")});
    EXPECT_EQ(rest.status, 500);
    EXPECT_EQ(json::parse(rest.body)["error"], message);

    const testing::RawReply mcp = testing::exchange(
        h.port(), {testing::requestText("POST", "/mcp", {"Authorization: Bearer " + agent},
                                        R"({"jsonrpc":"2.0","id":7,"method":"tools/call",)"
                                        R"("params":{"name":"share_item","arguments":{"id":"Mail"}}})")});
    ASSERT_EQ(mcp.status, 200);
    const Json reply = json::parse(mcp.body);
    EXPECT_EQ(reply["id"], 7);
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_EQ(reply["result"]["content"][0]["text"], message);

    // Checked after both requests, so neither route may record a share that was not sealed.
    EXPECT_TRUE(h.onMain([&] { return h.service->activity.empty(); }));
}

}  // namespace
}  // namespace quenvar
