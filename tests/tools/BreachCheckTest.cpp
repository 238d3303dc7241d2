/*
 * Tests the breached-password check from reply parsing and address rules up to complete runs over
 * HTTP. A run hashes each item's password, sends the first five hex digits to a local
 * BreachCheckServer and looks for the remaining digits in the reply. FakeRangeService builds such
 * replies from a table of passwords and counts, and single tests wrap it to fail or stall first.
 * The result has two lists, findings and items that could not be checked, and the tests insist
 * that a failure lands in the second list instead of passing for a clean answer.
 */
#include "tools/BreachCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include "crypto/VaultCrypto.h"
#include "model/Field.h"
#include "text/LocaleFormat.h"
#include "tools/BreachCheckServer.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = VudududuzaReport::Finding::Kind;
using Server = testsupport::BreachCheckServer;

// The random id tells apart items that share a password, which the tests on repeated passwords
// rely on.
Item itemWithPassword(std::string password, std::string label = "password",
                      FieldKind kind = FieldKind::concealed) {
    Item item;
    item.id = Uuid::random();
    item.category = ItemCategory::login;
    item.fields.push_back(Field::make(std::move(label), std::move(password), kind));
    return item;
}

// The 40 hex digits of SHA-1 are split into 5 that are sent and 35 that are compared locally. For
// "hunter2" that is F3BBB and a rest starting with D66A6.
std::string prefixOf(std::string_view password) { return VaultCrypto::sha1Hex(password).substr(0, 5); }
std::string suffixOf(std::string_view password) { return VaultCrypto::sha1Hex(password).substr(5); }

// Two different passwords whose digests share the 5-digit prefix (found by search; ~1M buckets).
std::pair<std::string, std::string> passwordsSharingAPrefix() {
    std::unordered_map<std::string, std::string> seen;
    // Needs no bound: with 16^5 = 1,048,576 prefixes, a first collision is to be expected after
    // little more than a thousand tries.
    for (int i = 0;; ++i) {
        std::string pw = "pw-" + std::to_string(i);
        auto [it, inserted] = seen.try_emplace(prefixOf(pw), pw);
        // On a clash nothing is inserted and the iterator points at the earlier password, which
        // differs because each carries its own number.
        if (!inserted) return {it->second, pw};
    }
}

// A range service that knows a few breached passwords; every prefix gets a reply with padding.
struct FakeRangeService {
    std::map<std::string, std::int64_t> breached;  // password -> count
    std::string lineBreak = "\r\n";

    // Lists every known password whose digest has the requested prefix. The text after the last
    // slash is the prefix, so "/range/F3BBB" gives F3BBB.
    Server::Reply reply(const Server::Request& req) const {
        const std::string prefix = req.target.substr(req.target.rfind('/') + 1);
        std::string body = "0018A45C4D1DEF81644B54AB7F969B88D65:0" + lineBreak;  // padding
        for (const auto& [pw, count] : breached)
            if (prefixOf(pw) == prefix) body += suffixOf(pw) + ":" + std::to_string(count) + lineBreak;
        // The last line has no line break, so a parser must also accept a final line that simply
        // ends.
        body += "00D4F6E8FA6EECAD2A3AA415EEC418D38EC:0";
        return {200, body};
    }
};

// Pins locale and zone for the whole test, because the finding texts contain a number formatted by
// locale.
class BreachCheckTest : public ::testing::Test {
protected:
    text::ScopedLocaleSettings locale_{"en_US", "UTC"};

    static BreachCheckSettings settingsFor(const Server& server) {
        BreachCheckSettings s;
        s.baseAddress = server.baseAddress();
        // Generous, so that a busy machine does not cause timeouts; the test about timeouts sets
        // its own short value.
        s.timeout = std::chrono::seconds(10);
        return s;
    }
};

// Two results are checked. The table keeps only positive counts, while the number of well-formed
// lines also includes zero and negative ones. That number tells a reply made of padding alone,
// which has some, from an error page, which has none.
TEST(BreachCheckParseTest, ReadsSuffixCountLinesAndDropsTheRest) {
    struct Case {
        std::string_view name, body;
        std::map<std::string, std::int64_t> want;
        std::size_t wellFormed;
    };
    const Case kCases[] = {
        {"lf", "AAA:3\nBBB:12\n", {{"AAA", 3}, {"BBB", 12}}, 2},
        {"crlf", "AAA:3\r\nBBB:12\r\n", {{"AAA", 3}, {"BBB", 12}}, 2},
        {"cr, vt, ff, nel, ls, ps and empty lines", "A:1\rB:2\vC:3\fD:4\xC2\x85" "E:5\xE2\x80\xA8" "F:6\xE2\x80\xA9\n\nG:7",
         {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}, {"F", 6}, {"G", 7}}, 7},
        {"padding with count 0", "AAA:0\nBBB:5", {{"BBB", 5}}, 2},
        {"negative count", "AAA:-4\nBBB:+5", {{"BBB", 5}}, 2},
        {"non-numeric count", "AAA:lots\nBBB:5x\nCCC:1.5", {}, 0},
        {"one sign at most", "AAA:+-5\nBBB:-+5\nCCC:++5\nDDD:--5\nEEE:+\nFFF:-", {}, 0},
        {"three pieces", "AAA:1:2", {}, 0},
        {"empty pieces dropped", "::AAA::7::", {{"AAA", 7}}, 1},
        {"blanks around count trimmed, suffix kept", " AAA \t: \t9 \t", {{" AAA \t", 9}}, 1},
        {"count out of 64-bit range", "AAA:9223372036854775808\nBBB:9223372036854775807", {{"BBB", 9223372036854775807}}, 1},
        {"later line replaces earlier", "AAA:1\nAAA:4", {{"AAA", 4}}, 2},
        {"an error page", "<html><body>Rate limit exceeded</body></html>", {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const BreachCheck::ParsedRange got = BreachCheck::parseRangeReply(c.body);
        // Copied into an ordered map so that it can be compared with the expected one directly.
        const std::map<std::string, std::int64_t> table(got.table.begin(), got.table.end());
        EXPECT_EQ(table, c.want);
        EXPECT_EQ(got.wellFormedLines, c.wellFormed);
    }
}

TEST(BreachCheckAddressTest, AcceptsHttpsAnywhereAndPlainHttpOnlyOnLoopback) {
    struct Case {
        std::string_view base;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {BreachCheckSettings::kDefaultBaseAddress, "https://api.pwnedpasswords.com/range/ABCDE"},
        {"https://example.org/v3/", "https://example.org/v3/range/ABCDE"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/range/ABCDE"},
        {"HTTP://LOCALHOST:1", "HTTP://LOCALHOST:1/range/ABCDE"},
        {"http://[::1]:9", "http://[::1]:9/range/ABCDE"},
        {"http://example.org", std::nullopt},
        {"http://127.0.0.2", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"https://example.org/?q=1", std::nullopt},
        {"https://user:pw@example.org", std::nullopt},
        {"", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(BreachCheck::rangeAddress(c.base, "ABCDE"), c.want);
    }
}

TEST_F(BreachCheckTest, SendsPrefixOnlyWithPaddingAndUserAgent) {
    // Declared before the server, here and below, because the handler refers to it: the server is
    // destroyed first, and its thread with it.
    FakeRangeService service{{{"hunter2", 17}}};
    Server server([&](const auto& r) { return service.reply(r); });
    const Item item = itemWithPassword("hunter2");

    const BreachCheckResult result = BreachCheck::check({item}, settingsFor(server));

    EXPECT_THAT(result.findings,
                ElementsAre(VudududuzaReport::Finding{Kind::compromised, item.id, "Seen 17 times in data breaches"}));
    EXPECT_THAT(result.uncheckedItemIds, IsEmpty());
    const auto requests = server.requests();
    // Asserted, not just expected, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // SHA-1("hunter2") = F3BBBD66A63D4BF1747940578EC3D0103530E21D: the prefix goes in upper case.
    EXPECT_EQ(requests[0].target, "/range/F3BBB");
    EXPECT_EQ(requests[0].headers.at("add-padding"), "true");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Quenvar");
}

TEST_F(BreachCheckTest, NoPasswordsMeansNoRequest) {
    // Would answer any request, so an empty request list shows that none was sent, not that one
    // failed.
    Server server([](const auto&) { return Server::Reply{200, "A:1"}; });
    Item noFields;
    noFields.id = Uuid::random();
    Item emptyPassword = itemWithPassword("");
    // A "password" label decides even when empty; the concealed value behind it is not used.
    Item labelledEmpty = itemWithPassword("", "Password", FieldKind::text);
    labelledEmpty.fields.push_back(Field::make("secret", "hunter2", FieldKind::concealed));

    // Equality with an empty result covers both lists: an item without a password is not reported
    // as unchecked either.
    EXPECT_EQ(BreachCheck::check({}, settingsFor(server)), BreachCheckResult{});
    EXPECT_EQ(BreachCheck::check({noFields, emptyPassword, labelledEmpty}, settingsFor(server)), BreachCheckResult{});
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(BreachCheckTest, EachPrefixIsAskedOncePerCall) {
    const auto [first, second] = passwordsSharingAPrefix();
    // Of the two colliding passwords only the first is breached. The second gets the same reply
    // but has another suffix, so matching by prefix alone would show up as a fourth finding.
    FakeRangeService service{{{"hunter2", 3}, {first, 1}}};
    Server server([&](const auto& r) { return service.reply(r); });
    const std::vector<Item> items = {itemWithPassword("hunter2"), itemWithPassword("hunter2"),
                                     itemWithPassword(first), itemWithPassword(second),
                                     itemWithPassword("not breached at all")};

    const BreachCheckResult result = BreachCheck::check(items, settingsFor(server));

    // The same breached password twice: two findings. A count of 1 keeps the plural wording.
    EXPECT_THAT(result.findings,
                ElementsAre(VudududuzaReport::Finding{Kind::compromised, items[0].id, "Seen 3 times in data breaches"},
                            VudududuzaReport::Finding{Kind::compromised, items[1].id, "Seen 3 times in data breaches"},
                            VudududuzaReport::Finding{Kind::compromised, items[2].id, "Seen 1 times in data breaches"}));
    // hunter2, the shared prefix of `first` and `second`, and the unbreached one: three requests.
    EXPECT_EQ(server.requests().size(), 3u);
    // Nothing survives the call: a second run asks again.
    BreachCheck::check(items, settingsFor(server));
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST_F(BreachCheckTest, LineFeedAndCrLfRepliesGiveTheSameFindings) {
    for (std::string lineBreak : {"\n", "\r\n"}) {
        // The length, 1 or 2, names the case, as the line break itself would be unreadable in a
        // failure message.
        SCOPED_TRACE(lineBreak.size());
        FakeRangeService service{{{"hunter2", 12345}}, lineBreak};
        Server server([&](const auto& r) { return service.reply(r); });
        const Item item = itemWithPassword("hunter2");
        EXPECT_THAT(
            BreachCheck::check({item}, settingsFor(server)).findings,
            ElementsAre(VudududuzaReport::Finding{Kind::compromised, item.id, "Seen 12,345 times in data breaches"}));
    }
}

TEST_F(BreachCheckTest, CountFollowsTheFormattingLocale) {
    // Overrides the fixture's en_US for this test; being the inner scope, it ends first and the
    // fixture's settings return.
    text::ScopedLocaleSettings german("de_DE", "UTC");
    FakeRangeService service{{{"hunter2", 1234567}}};
    Server server([&](const auto& r) { return service.reply(r); });
    const Item item = itemWithPassword("hunter2");
    EXPECT_EQ(BreachCheck::check({item}, settingsFor(server)).findings.at(0).detail,
              "Seen 1.234.567 times in data breaches");
}

// Two items share one password and only the first request fails. The first item must be listed as
// unchecked, and the second must ask again and get its finding: a failed reply is not kept for the
// rest of the call. A 200 status alone is not enough, since the sign-in page and the empty body
// hold no well-formed line.
TEST_F(BreachCheckTest, RepliesThatAreNoSuccessAreRetriedAndNeverCountAsSafe) {
    // A real range list holds the suffix, but the first reply per prefix is a failure of some kind.
    struct Case {
        std::string_view name;
        Server::Reply failure;
    };
    const Case kCases[] = {
        {"429", {429, "Rate limit exceeded. Try again in 2 seconds."}},
        {"503", {503, ""}},
        {"proxy page with 200", {200, "<html>\n<title>Sign in to the network</title>\n</html>\n"}},
        {"empty 200", {200, ""}},
        {"hang-up", {200, "", {}, true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeRangeService service{{{"hunter2", 5}}};
        // Touched only by the handler, which runs on the server's single thread, so it needs no
        // lock.
        bool failedOnce = false;
        Server server([&](const auto& r) {
            if (!failedOnce) {
                failedOnce = true;
                return c.failure;
            }
            return service.reply(r);
        });
        const std::vector<Item> items = {itemWithPassword("hunter2"), itemWithPassword("hunter2")};

        const BreachCheckResult result = BreachCheck::check(items, settingsFor(server));

        EXPECT_THAT(result.uncheckedItemIds, ElementsAre(items[0].id));
        EXPECT_THAT(result.findings, ElementsAre(VudududuzaReport::Finding{Kind::compromised, items[1].id,
                                                                           "Seen 5 times in data breaches"}));
        // One failed and one good request: the first item is not retried on its own behalf.
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

TEST_F(BreachCheckTest, TimedOutRequestSkipsOnlyThatItem) {
    FakeRangeService service{{{"hunter2", 2}, {"letmein", 9}}};
    bool stalled = false;
    Server server([&](const auto& r) {
        Server::Reply reply = service.reply(r);
        if (!stalled) {
            stalled = true;
            // Far beyond the 300 ms the client is given below. The server notices the hang-up and
            // drops the wait, so it is free for the second item.
            reply.delay = std::chrono::seconds(5);
        }
        return reply;
    });
    BreachCheckSettings settings = settingsFor(server);
    settings.timeout = std::chrono::milliseconds(300);
    const std::vector<Item> items = {itemWithPassword("hunter2"), itemWithPassword("letmein"),
                                     itemWithPassword("hunter2")};

    const auto started = std::chrono::steady_clock::now();
    const BreachCheckResult result = BreachCheck::check(items, settings);

    // Less than the five-second delay, so passing proves that the run did not wait for the stalled
    // reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_THAT(result.uncheckedItemIds, ElementsAre(items[0].id));
    EXPECT_THAT(result.findings,
                ElementsAre(VudududuzaReport::Finding{Kind::compromised, items[1].id, "Seen 9 times in data breaches"},
                            VudududuzaReport::Finding{Kind::compromised, items[2].id, "Seen 2 times in data breaches"}));
    // The third item has the first one's password but asks again, because the timed-out request
    // left nothing to reuse.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(BreachCheckTest, UnreachableServiceLeavesEveryPasswordUnchecked) {
    BreachCheckSettings settings;
    {
        // Serves only to obtain a port on which nothing listens any more once the block ends, so
        // that connecting fails.
        Server closed([](const auto&) { return Server::Reply{}; });
        settings.baseAddress = closed.baseAddress();
    }  // the port is closed again
    const std::vector<Item> items = {itemWithPassword("hunter2"), itemWithPassword("letmein")};
    const BreachCheckResult result = BreachCheck::check(items, settings);
    // No findings alone would look like good news; the second list has to name every item, in
    // input order.
    EXPECT_THAT(result.findings, IsEmpty());
    EXPECT_THAT(result.uncheckedItemIds, ElementsAre(items[0].id, items[1].id));
}

TEST_F(BreachCheckTest, PlainHttpToARemoteHostIsRefusedWithoutSending) {
    BreachCheckSettings settings;
    settings.baseAddress = "http://range.example";
    const Item item = itemWithPassword("hunter2");
    // There is no server to count requests here; the item has to come back as unchecked because
    // the address rule yields no address for such a base.
    EXPECT_THAT(BreachCheck::check({item}, settings).uncheckedItemIds, ElementsAre(item.id));
}

TEST_F(BreachCheckTest, AsyncEntryPointAndFindingsOnlyFormAgree) {
    FakeRangeService service{{{"hunter2", 4}}};
    Server server([&](const auto& r) { return service.reply(r); });
    std::vector<Item> items = {itemWithPassword("hunter2"), itemWithPassword("correct horse battery staple")};
    // Trashed and archived items are checked too: the caller filters.
    items[0].archived = true;

    auto pending = Vudududuza::compromisedPasswordsAsync(items, settingsFor(server));
    // Waits for the background run to finish, so the second run below does not overlap with it.
    const BreachCheckResult result = pending.get();

    EXPECT_THAT(result.findings,
                ElementsAre(VudududuzaReport::Finding{Kind::compromised, items[0].id, "Seen 4 times in data breaches"}));
    // A separate run with its own requests, returning just the findings; it must match the
    // asynchronous one entry by entry.
    EXPECT_EQ(Vudududuza::compromisedPasswords(items, settingsFor(server)), result.findings);
}

}  // namespace
}  // namespace quenvar
