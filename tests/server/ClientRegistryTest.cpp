/*
 * Drives ClientRegistry through its two ways of admitting a client: typing the current pairing
 * code, or filing a request that the user approves or denies and the client polls. Both end in a
 * token whose digest is saved in clients.json, and authenticate later matches a presented token
 * against the list. Time comes from a fixed clock that moves only when a test advances it, so
 * pauses, expiry and stored dates can be checked exactly. Each test works in a temporary
 * directory, and many read the file back to see when and what was saved.
 */
#include "server/ClientRegistry.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/VaultCrypto.h"
#include "platform/Clock.h"
#include "support/ScriptedRandom.h"
#include "support/TempDir.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::ScriptedRandom;
using testing::TempDir;
using testing::writeBytes;
using ::testing::MatchesRegex;

// A whole second, so the instant in memory and the date text in the file agree exactly.
const Timestamp kT0 = *parseISO8601("2026-03-05T14:07:00Z");

// Permission bits only, without the file type. The struct starts zeroed, so a failed stat yields 0
// and does not match the modes expected below.
unsigned mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class ClientRegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    FixedClock clock{kT0};
    // Declared after clock and therefore destroyed before it, so the override ends while the clock
    // still exists.
    ScopedClockOverride useClock{clock};
    fs::path file() const { return dir / "clients.json"; }
};

TEST_F(ClientRegistryTest, EmptyDirectoryGivesNoClientsASixDigitCodeAndNoFile) {
    ClientRegistry registry(dir.path());
    EXPECT_TRUE(registry.clients().empty());
    EXPECT_TRUE(registry.requests().empty());
    EXPECT_THAT(registry.pairingCode(), MatchesRegex("[0-9]{6}"));
    EXPECT_FALSE(fs::exists(file()));

    // Constructing a registry on a missing path creates no directories; that waits for the first
    // save.
    ClientRegistry nested(dir / "not" / "there");
    EXPECT_FALSE(fs::exists(dir / "not"));
}

TEST_F(ClientRegistryTest, CodeDigitsAreBoundedDrawsAndKeepLeadingZeros) {
    // The first draw for the first digit is rejected (its low half falls below 6), the next gives 0.
    ScriptedRandom random({0, ScriptedRandom::drawFor(0, 10), ScriptedRandom::drawFor(4, 10),
                           ScriptedRandom::drawFor(9, 10), ScriptedRandom::drawFor(1, 10),
                           ScriptedRandom::drawFor(0, 10), ScriptedRandom::drawFor(7, 10)});
    ClientRegistry registry(dir.path(), random);
    EXPECT_EQ(registry.pairingCode(), "049107");
    // Six digits plus one rejected draw make seven, so reading the code draws nothing more.
    EXPECT_EQ(random.used(), 7u);
}

TEST_F(ClientRegistryTest, RightCodePairsOnceAndStoresOnlyTheDigest) {
    ClientRegistry registry(dir.path());
    const std::string code = registry.pairingCode();
    auto token = registry.pair(code, "laptop", APIClient::Kind::cli);
    ASSERT_TRUE(token);
    // 43 characters is the length of 32 bytes in base64url without padding.
    EXPECT_THAT(*token, MatchesRegex("[A-Za-z0-9_-]{43}"));
    ASSERT_EQ(registry.clients().size(), 1u);
    const APIClient& client = registry.clients()[0];
    EXPECT_EQ(client.name, "laptop");
    EXPECT_EQ(client.kind, APIClient::Kind::cli);
    // The digest is taken over the token's text as handed out, not over decoded bytes.
    EXPECT_EQ(client.tokenHash, VaultCrypto::sha256Hex(*token));
    EXPECT_EQ(client.createdAt, kT0);
    // Unset until the first authenticate, which is why the JSON below has no lastUsedAt key.
    EXPECT_FALSE(client.lastUsedAt);

    // The file: compact, keys sorted, whole-second UTC dates, no token, owner-only.
    EXPECT_EQ(readBytes(file()), R"([{"createdAt":"2026-03-05T14:07:00Z","id":")" + client.id.upper() +
                                     R"(","kind":"cli","name":"laptop","tokenHash":")" + client.tokenHash + R"("}])");
    EXPECT_EQ(readBytes(file()).find(*token), std::string::npos);
    EXPECT_EQ(mode(file()), 0600u);
    // The temporary name carries the process id; no such file may remain after a save.
    EXPECT_FALSE(fs::exists(dir / (".clients.json.tmp-" + std::to_string(::getpid()))));

    // A code pairs one client only.
    EXPECT_NE(registry.pairingCode(), code);
    // The used code is now just a wrong one, and the refused attempt adds no client.
    EXPECT_FALSE(registry.pair(code, "second", APIClient::Kind::agent));
    EXPECT_EQ(registry.clients().size(), 1u);
}

TEST_F(ClientRegistryTest, NamesKeepSixtyUserPerceivedCharacters) {
    ClientRegistry registry(dir.path());
    std::string longName;
    // Each character is 3 bytes and 2 code points. The kept 60 take 180 bytes, whereas a limit of
    // 60 bytes would keep 20 characters and one of 60 code points would keep 30.
    for (int i = 0; i < 70; ++i) longName += "e\xCC\x81";  // e + combining acute: one character each
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "e\xCC\x81";

    ASSERT_TRUE(registry.pair(registry.pairingCode(), longName, APIClient::Kind::agent));
    EXPECT_EQ(registry.clients().back().name, sixty);
    auto request = registry.request(longName, APIClient::Kind::agent);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->name, sixty);
    // approve takes over the name already shortened by request, so both ways in give the same
    // stored name.
    ASSERT_TRUE(registry.approve(request->id));
    EXPECT_EQ(registry.clients().back().name, sixty);
}

TEST_F(ClientRegistryTest, FifthWrongCodeReplacesTheCode) {
    ClientRegistry registry(dir.path());
    const std::string code = registry.pairingCode();
    // The code is random, so the wrong one is picked to differ from it.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(registry.pair(wrong, "x", APIClient::Kind::agent));
    EXPECT_EQ(registry.pairingCode(), code);
    EXPECT_TRUE(registry.pair(code, "x", APIClient::Kind::agent));  // four wrong guesses are survived

    const std::string next = registry.pairingCode();
    std::vector<std::string> seen;
    // Registered after the first pairing, so the code change made by that pairing is not in seen.
    registry.onCodeChange([&](const std::string& c) { seen.push_back(c); });
    // The right code with a blank behind it is wrong: input is compared without trimming. The
    // fifth miss replaces the code and notifies the observer once.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(registry.pair(next + " ", "x", APIClient::Kind::agent));
    ASSERT_EQ(seen.size(), 1u);  // the observer hears of the change
    EXPECT_EQ(seen[0], registry.pairingCode());
    // The counter starts again: four more wrong guesses keep the new code.
    const std::string replaced = registry.pairingCode();
    for (int i = 0; i < 4; ++i) registry.pair(replaced + "0", "x", APIClient::Kind::agent);
    EXPECT_EQ(registry.pairingCode(), replaced);
}

// Five wrong codes against the current code (which they replace).
void wrongBurst(ClientRegistry& registry) {
    // Call this only while no pause is running, since guesses during a pause do not count and the
    // burst would not complete.
    for (int i = 0; i < 5; ++i) {
        // Reads the code afresh on each pass, so the guess is wrong whatever the code is by then.
        const std::string wrong = registry.pairingCode() == "000000" ? "000001" : "000000";
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_FALSE(registry.pair(wrong, "guesser", APIClient::Kind::cli));
    }
}

TEST_F(ClientRegistryTest, WrongCodeBurstsPauseCodePairingForDoublingTimes) {
    ClientRegistry registry(dir.path());
    std::vector<ClientRegistry::WrongCodeBurst> heard;
    registry.onWrongCodes([&](const ClientRegistry::WrongCodeBurst& b) { heard.push_back(b); });
    EXPECT_FALSE(registry.codePauseRemaining());

    // The pause is 2^burst seconds, capped at 900: the tenth burst gives 512, and the eleventh
    // would give 1024 but gets 900, as do those after it.
    const std::int64_t kWantSeconds[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 900, 900, 900};
    for (std::size_t burst = 0; burst < std::size(kWantSeconds); ++burst) {
        SCOPED_TRACE(burst);
        wrongBurst(registry);
        const std::chrono::seconds want(kWantSeconds[burst]);
        ASSERT_EQ(registry.codePauseRemaining(), want);
        ASSERT_EQ(heard.size(), burst + 1);
        EXPECT_EQ(heard.back().pause, want);
        // A running total across bursts, for example 15 after the third. The 20 refused tries of
        // each pause are not in it.
        EXPECT_EQ(heard.back().wrongCodes, static_cast<std::int64_t>(5 * (burst + 1)));

        // During the pause even the right code is refused, and nothing counts: the code stays.
        const std::string code = registry.pairingCode();
        // The first try uses the right code and the other 19 a wrong one. Counted, they would fill
        // several bursts and replace the code.
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(registry.pair(i == 0 ? code : "123", "x", APIClient::Kind::cli));
        EXPECT_EQ(registry.pairingCode(), code);
        // The pause still holds one millisecond before its end and is over exactly at its end.
        clock.advance(want - std::chrono::milliseconds(1));
        EXPECT_EQ(registry.codePauseRemaining(), std::chrono::milliseconds(1));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(registry.codePauseRemaining());
    }
    // The right code was tried once in every pause, and none of those tries made a client.
    EXPECT_TRUE(registry.clients().empty());
}

TEST_F(ClientRegistryTest, RightCodeOrUserMadeCodeStartsThePausesAfresh) {
    ClientRegistry registry(dir.path());
    for (int i = 0; i < 3; ++i) {
        wrongBurst(registry);
        // Waits out each pause, here 1, 2 and 4 seconds, so that the next burst counts. The fourth
        // burst then gets 8.
        clock.advance(*registry.codePauseRemaining());
    }
    wrongBurst(registry);
    EXPECT_EQ(registry.codePauseRemaining(), std::chrono::seconds(8));
    // A new code made this way lifts the running pause at once and also resets the doubling, so
    // the next burst is back at one second.
    registry.regenerateCode();  // the user's "new code"
    EXPECT_FALSE(registry.codePauseRemaining());
    wrongBurst(registry);
    EXPECT_EQ(registry.codePauseRemaining(), std::chrono::seconds(1));

    clock.advance(std::chrono::seconds(1));
    wrongBurst(registry);
    // The second burst since the reset pauses for 2 seconds. The right code has to wait for that
    // to pass, and the pairing then resets the doubling, as the final 1 second shows.
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(registry.pair(registry.pairingCode(), "user", APIClient::Kind::cli));
    wrongBurst(registry);
    EXPECT_EQ(registry.codePauseRemaining(), std::chrono::seconds(1));
}

TEST_F(ClientRegistryTest, ClockSetBackDoesNotStretchThePause) {
    ClientRegistry registry(dir.path());
    wrongBurst(registry);
    // The pause ends one second after kT0. Taking the plain difference would now give 5 hours and
    // 1 second, so the remaining time has to be limited to the length of the pause.
    clock.advance(std::chrono::hours(-5));
    EXPECT_EQ(registry.codePauseRemaining(), std::chrono::seconds(1));
}

TEST_F(ClientRegistryTest, AuthenticateStampsAndSavesKnownTokensOnly) {
    ClientRegistry registry(dir.path());
    auto token = registry.pair(registry.pairingCode(), "cli", APIClient::Kind::cli);
    ASSERT_TRUE(token);
    const std::string before = readBytes(file());
    // With the file gone, its presence later proves that a save took place.
    fs::remove(file());

    EXPECT_FALSE(registry.authenticate("not-a-token"));
    EXPECT_FALSE(registry.authenticate(""));
    EXPECT_FALSE(fs::exists(file()));  // nothing written for an unknown token

    clock.advance(std::chrono::seconds(90));
    auto client = registry.authenticate(*token);
    ASSERT_TRUE(client);
    // 14:07:00 plus 90 seconds is 14:08:30, the date expected in the file below.
    EXPECT_EQ(client->lastUsedAt, kT0 + std::chrono::seconds(90));
    EXPECT_EQ(registry.clients()[0].lastUsedAt, client->lastUsedAt);
    EXPECT_NE(readBytes(file()).find(R"("lastUsedAt":"2026-03-05T14:08:30Z")"), std::string::npos);

    // Revoking takes effect in memory and on disk at once: the token stops working, and the file
    // holds an empty list.
    registry.revoke(client->id);
    EXPECT_FALSE(registry.authenticate(*token));
    EXPECT_EQ(readBytes(file()), "[]");
}

TEST_F(ClientRegistryTest, RequestsWithinOneSecondLeaveTheFileAlone) {
    // The inode number tells a rewrite from no write even when the bytes are equal, provided a
    // save puts a new file in place of the old one.
    auto inode = [&] {
        struct stat st {};
        ::stat(file().c_str(), &st);
        return st.st_ino;
    };
    ClientRegistry registry(dir.path());
    auto token = registry.pair(registry.pairingCode(), "cli", APIClient::Kind::cli);
    ASSERT_TRUE(token);
    clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(registry.authenticate(*token));
    const auto written = inode();
    const std::string bytes = readBytes(file());

    // Goes from 5.0 to 5.4 seconds after kT0. Dates are stored in whole seconds, so both are
    // written as 14:07:05.
    clock.advance(std::chrono::milliseconds(400));  // same whole second: the file would not change
    auto again = registry.authenticate(*token);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lastUsedAt, kT0 + std::chrono::milliseconds(5400));  // memory keeps the instant
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(readBytes(file()), bytes);

    // Now 6.4 seconds after kT0, so the stored second changes and the file has to be written
    // again.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(registry.authenticate(*token));
    EXPECT_NE(readBytes(file()), bytes);
}

TEST_F(ClientRegistryTest, RevokeOfUnknownIdStillRewritesTheFile) {
    ClientRegistry registry(dir.path());
    // No client has this id, yet the call saves, which creates the file with an empty list.
    registry.revoke(Uuid::random());
    EXPECT_EQ(readBytes(file()), "[]");
}

TEST_F(ClientRegistryTest, ApprovalFlow) {
    ClientRegistry registry(dir.path());
    const std::string code = registry.pairingCode();
    auto request = registry.request("agent", APIClient::Kind::agent);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->status, PairRequest::Status::pending());
    // Polling a pending request leaves it in place, so a client can ask repeatedly while the user
    // decides.
    EXPECT_EQ(registry.poll(request->id), PairRequest::Status::pending());
    EXPECT_FALSE(fs::exists(file()));  // requests are never stored

    // The token goes back to the caller and is also kept with the request, because the waiting
    // client fetches it by polling.
    auto token = registry.approve(request->id);
    ASSERT_TRUE(token);
    EXPECT_EQ(registry.clients().size(), 1u);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(registry.pairingCode(), code);  // approval leaves the code alone
    EXPECT_FALSE(registry.approve(request->id));  // settled
    // This poll hands over the token and drops the request, so the next one finds nothing. The
    // client itself stays registered.
    EXPECT_EQ(registry.poll(request->id), PairRequest::Status::approved(*token));
    EXPECT_FALSE(registry.poll(request->id));  // handed out once
    EXPECT_TRUE(registry.authenticate(*token));
}

TEST_F(ClientRegistryTest, DenySettlesARequestAndKeepsAnApprovedClient) {
    ClientRegistry registry(dir.path());
    auto a = registry.request("a", APIClient::Kind::agent);
    auto b = registry.request("b", APIClient::Kind::cli);
    ASSERT_TRUE(a && b);
    registry.deny(a->id);
    EXPECT_EQ(registry.poll(a->id), PairRequest::Status::denied());
    // Unlike an approval, a denial carries no secret and can be polled again.
    EXPECT_EQ(registry.poll(a->id), PairRequest::Status::denied());  // kept
    EXPECT_FALSE(registry.approve(a->id));
    EXPECT_TRUE(registry.clients().empty());

    ASSERT_TRUE(registry.approve(b->id));
    // Denying after approval changes the answer the poller sees, so the token can no longer be
    // fetched that way, but it does not remove the client. That takes revoke.
    registry.deny(b->id);
    EXPECT_EQ(registry.poll(b->id), PairRequest::Status::denied());
    EXPECT_EQ(registry.clients().size(), 1u);

    registry.deny(Uuid::random());  // nothing happens
    // Both denied requests are still held, and the unknown id added nothing.
    EXPECT_EQ(registry.requests().size(), 2u);
}

TEST_F(ClientRegistryTest, OldRequestsLiveUntilTheNextRequest) {
    ClientRegistry registry(dir.path());
    auto old = registry.request("old", APIClient::Kind::agent);
    auto older = registry.request("older", APIClient::Kind::agent);
    ASSERT_TRUE(old && older);
    // Past the lifetime of both requests. Neither approve nor poll checks the age, so the old one
    // can still be approved and collected.
    clock.advance(std::chrono::seconds(181));
    EXPECT_TRUE(registry.approve(old->id));
    EXPECT_TRUE(registry.poll(old->id));
    EXPECT_EQ(registry.poll(older->id), PairRequest::Status::pending());

    // Filing a request is what clears out expired ones. "old" already went when its approval was
    // polled, so only "new" is left.
    ASSERT_TRUE(registry.request("new", APIClient::Kind::agent));
    EXPECT_FALSE(registry.poll(older->id));
    EXPECT_EQ(registry.requests().size(), 1u);
}

TEST_F(ClientRegistryTest, WaitingRequestsAreCapped) {
    ClientRegistry registry(dir.path());
    for (std::size_t i = 0; i < ClientRegistry::kMaxRequests; ++i) {
        ASSERT_TRUE(registry.request("spam", APIClient::Kind::agent));
        // Spreads the requests over kMaxRequests seconds. This span must stay below
        // kRequestLifetime, or the first ones would expire and the extra request would be
        // accepted.
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_FALSE(registry.request("one too many", APIClient::Kind::agent));
    EXPECT_EQ(registry.requests().size(), ClientRegistry::kMaxRequests);
    // The newest request is already one second old here, so after a full lifetime all of them are
    // past it.
    clock.advance(ClientRegistry::kRequestLifetime);
    EXPECT_TRUE(registry.request("later", APIClient::Kind::agent));  // the old ones expired
}

TEST_F(ClientRegistryTest, AnsweredRequestsLeaveTheCapButStayBounded) {
    ClientRegistry registry(dir.path());
    std::vector<Uuid> first;
    for (std::size_t i = 0; i < ClientRegistry::kMaxRequests; ++i) {
        first.push_back(registry.request("spam", APIClient::Kind::agent)->id);
    }
    // At the cap, request returns nothing and does not push out an older waiting request.
    EXPECT_FALSE(registry.request("blocked", APIClient::Kind::agent));
    // Answering frees the places at once, though nobody has polled yet.
    const auto token = registry.approve(first[0]);
    ASSERT_TRUE(token);
    // With first[0] approved, this answers all the others, so none of them counts as waiting any
    // more.
    for (std::size_t i = 1; i < first.size(); ++i) registry.deny(first[i]);
    auto next = registry.request("next", APIClient::Kind::agent);
    ASSERT_TRUE(next);
    // A denied request outlives the arrival of a new one, so its client still gets the answer.
    EXPECT_EQ(registry.poll(first[1]), PairRequest::Status::denied());

    // A flood of requests that are all refused keeps only the newest answers, and the unpolled
    // approval longest.
    registry.deny(next->id);
    // Each request is answered before the next arrives, so the cap on waiting requests is not
    // reached and only the limit on answered ones holds the list down.
    for (int i = 0; i < 200; ++i) {
        auto r = registry.request("flood", APIClient::Kind::agent);
        ASSERT_TRUE(r);
        registry.deny(r->id);
    }
    // One above the limit is allowed, because the last deny comes after the last request call.
    EXPECT_LE(registry.requests().size(), ClientRegistry::kMaxAnsweredRequests + 1);
    EXPECT_FALSE(registry.poll(first[1]));
    // The older denial is gone by now, but this approval still holds a token that nobody has
    // collected, so it outlasts the flood.
    EXPECT_EQ(registry.poll(first[0]), PairRequest::Status::approved(*token));
}

TEST_F(ClientRegistryTest, ReadsItsOwnFile) {
    // The first entry has a lower-case id, an unknown key and no lastUsedAt, and all three are
    // accepted. The id is normalised to upper case on output, and "extension" is the stored name
    // of browserExtension.
    writeBytes(file(),
               R"([{"createdAt":"2026-01-01T00:00:00Z","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","kind":"extension",)"
               R"("name":"Browser","tokenHash":"ab","extra":1},)"
               R"({"createdAt":"2026-01-02T00:00:00Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E60","kind":"agent",)"
               R"("lastUsedAt":"2026-01-03T00:00:00Z","name":"Agent","tokenHash":"cd"}])");
    ClientRegistry registry(dir.path());
    ASSERT_EQ(registry.clients().size(), 2u);
    EXPECT_EQ(registry.clients()[0].kind, APIClient::Kind::browserExtension);
    EXPECT_EQ(registry.clients()[0].id.upper(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(registry.clients()[0].lastUsedAt);
    EXPECT_EQ(registry.clients()[1].lastUsedAt, parseISO8601("2026-01-03T00:00:00Z"));
    EXPECT_FALSE(registry.setAsidePath());
}

TEST_F(ClientRegistryTest, UnreadableFileIsMovedAsideNotOverwritten) {
    const std::string validButForKind =
        R"([{"createdAt":"2026-01-01T00:00:00Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"robot",)"
        R"("name":"R","tokenHash":"ab"}])";
    // In order: an unknown kind, text that is not JSON, an empty file, an object in place of the
    // list, an entry with fields missing, and a date with a fraction of a second. An empty file
    // counts as unreadable, not as an empty list.
    const std::string kCases[] = {validButForKind, "not json", "", "{}", R"([{"id":"x"}])",
                                  R"([{"createdAt":"2026-01-01T00:00:00.5Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"cli","name":"R","tokenHash":"ab"}])"};
    for (const auto& bytes : kCases) {
        SCOPED_TRACE(bytes);
        // A directory per case, so the moved file gets the plain name each time and no numbered
        // one.
        TempDir local;
        const fs::path path = local / "clients.json";
        writeBytes(path, bytes);
        // The move happens during construction, before anything can be saved over the file.
        ClientRegistry registry(local.path());
        EXPECT_TRUE(registry.clients().empty());
        ASSERT_TRUE(registry.setAsidePath());
        EXPECT_EQ(*registry.setAsidePath(), local / "clients.json.unreadable");
        EXPECT_EQ(readBytes(*registry.setAsidePath()), bytes);
        EXPECT_FALSE(fs::exists(path));

        // Pairing forces a save under the usual name, which would have destroyed the old bytes had
        // they still been there.
        ASSERT_TRUE(registry.pair(registry.pairingCode(), "new", APIClient::Kind::cli));
        EXPECT_EQ(readBytes(*registry.setAsidePath()), bytes);  // the old list survives
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST_F(ClientRegistryTest, SecondUnreadableFileGetsItsOwnName) {
    writeBytes(dir / "clients.json.unreadable", "first");
    writeBytes(file(), "second");
    ClientRegistry registry(dir.path());
    ASSERT_TRUE(registry.setAsidePath());
    // The plain name is taken, so a number is added, starting at 2. The earlier file keeps its
    // name and content.
    EXPECT_EQ(*registry.setAsidePath(), dir / "clients.json.unreadable-2");
    EXPECT_EQ(readBytes(dir / "clients.json.unreadable"), "first");
    EXPECT_EQ(readBytes(dir / "clients.json.unreadable-2"), "second");
}

TEST_F(ClientRegistryTest, MissingDirectoryIsCreatedOwnerOnlyOnFirstSave) {
    const fs::path nested = dir / "data";
    ClientRegistry registry(nested);
    ASSERT_TRUE(registry.pair(registry.pairingCode(), "x", APIClient::Kind::cli));
    // The directory gets 0700, since its owner needs the execute bit to reach the file inside.
    EXPECT_EQ(mode(nested), 0700u);
    EXPECT_TRUE(fs::exists(nested / "clients.json"));
}

}  // namespace
}  // namespace quenvar
