/*
 * Tests pairing, status, whoami and signing in, using stub replies that are served in order, one
 * per request. Pairing trades a code for a token and stores it in a file under the data directory,
 * and the tests check that file's content and mode. Setting QVR_TOKEN to std::nullopt runs the
 * tool without the token the fixture otherwise supplies, which shows which commands work unpaired
 * and which requests carry an authorization header.
 */
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string hostName() {
    // The buffer is zeroed and its last byte withheld from gethostname, so the text stays
    // terminated even if a long name is cut off.
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    return host;
}

class SetupCommandsTest : public CliTest {
protected:
    // The default location, used when XDG_DATA_HOME does not point elsewhere.
    std::filesystem::path tokenFile() const { return home_.path() / ".local/share/Quenvar/cli-token"; }
};

TEST_F(SetupCommandsTest, PairSavesTheTokenOwnerOnlyAndReplacesAnEarlierOne) {
    // Both passes share one home directory, so the second finds the first token in place and has
    // to replace it.
    for (const std::string token : {"first-token", "second-token"}) {
        SCOPED_TRACE(token);
        StubApi api({{200, R"({"token":")" + token + R"("})"}});
        const QvrResult r = run(api, {"pair", "123456"}, {{"QVR_TOKEN", std::nullopt}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Paired. Token saved to " + tokenFile().string() + "\n");
        EXPECT_EQ(readBytes(tokenFile()), token);
        EXPECT_EQ(modeOf(tokenFile()), 0600u);
        // The directory is created by the tool and must be closed to other users too, not just the
        // file in it.
        EXPECT_EQ(modeOf(tokenFile().parent_path()), 0700u);
        ASSERT_EQ(api.requests().size(), 1u);
        const StubApi::Request sent = api.requests()[0];
        EXPECT_EQ(sent.method + " " + sent.target, "POST /v1/pair");
        // The pairing code travels in the body; there is no token to send yet.
        EXPECT_FALSE(sent.hasHeader("authorization"));
        // Without --name, the client name is built from the host name. The string is compared as
        // text, so the order of the members matters too.
        EXPECT_EQ(sent.body, R"({"code":"123456","name":"qvr CLI on )" + hostName() + R"(","kind":"cli"})");
    }
    // Nothing but the token file is left behind (no temporary sibling).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tokenFile().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SetupCommandsTest, PairTakesTheNameFlagAnywhereAndTheFirstWordAsTheCode) {
    StubApi api({{200, R"({"token":"t"})"}});
    // The flag and its value are taken out before the words are counted, which leaves 654321 as
    // the first word; extra is ignored.
    const QvrResult r = run(api, {"pair", "654321", "--name", "build box", "extra"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].body, R"({"code":"654321","name":"build box","kind":"cli"})");
}

TEST_F(SetupCommandsTest, PairTokenFileFollowsXdgDataHome) {
    // XDG_DATA_HOME replaces just the .local/share part; Quenvar/cli-token is still appended to
    // it.
    const std::filesystem::path xdg = home_.path() / "data";
    StubApi api({{200, R"({"token":"t"})"}});
    const QvrResult r = run(api, {"pair", "1"}, {{"XDG_DATA_HOME", xdg.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(xdg / "Quenvar/cli-token"), "t");
}

TEST_F(SetupCommandsTest, PairFailures) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Reply> replies;
        std::string err;
        std::size_t requests;
    };
    // A refusal prints the server's own error text. A reply with no usable token and no error text
    // is printed as received, so the number 5 as a token yields the whole body and an empty body
    // yields a bare line break. In the first case x belongs to --name and must not be mistaken for
    // the code.
    const Case kCases[] = {
        {"no code", {"pair", "--name", "x"}, {}, "Usage: qvr pair <code> [--name NAME]\n", 0},
        {"wrong code",
         {"pair", "000000"},
         {{401, R"({"error":"Wrong pairing code. Open Quenvar → Settings → Browser & Agents for the current code."})"}},
         "Wrong pairing code. Open Quenvar → Settings → Browser & Agents for the current code.\n",
         1},
        {"kind turned off",
         {"pair", "1"},
         {{403, R"({"error":"This integration is turned off in Quenvar → Settings → Developer."})"}},
         "This integration is turned off in Quenvar → Settings → Developer.\n",
         1},
        {"200 without a text token", {"pair", "1"}, {{200, R"({"token":5})"}}, "{\"token\":5}\n", 1},
        {"empty refusal", {"pair", "1"}, {{500, ""}}, "\n", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(api.requests().size(), c.requests);
        EXPECT_FALSE(std::filesystem::exists(tokenFile()));
    }
}

TEST_F(SetupCommandsTest, PairReportsATokenFileThatCannotBeWritten) {
    // A file where the directory should be.
    std::filesystem::create_directories(home_.path() / ".local/share");
    // A plain file in the directory's place makes the save fail with "Not a directory" after the
    // server has already accepted the code. The success line must not be printed then.
    writeBytes(home_.path() / ".local/share/Quenvar", "not a directory");
    StubApi api({{200, R"({"token":"t"})"}});
    const QvrResult r = run(api, {"pair", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not save token: Not a directory\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(SetupCommandsTest, StatusLines) {
    struct Case {
        std::string name;
        Reply reply;
        int status;
        std::string out, err;
    };
    // Missing members print as empty text: the 503 reply has no version, so two spaces stand
    // before the dash. A locked vault is still an answer and gives status 0, while a reply that is
    // no JSON object is treated as if the app were not running.
    const Case kCases[] = {
        {"unlocked", {200, R"({"locked":false,"vault":"Personal","version":"1.2"})"}, 0,
         "Quenvar 1.2 — unlocked (vault “Personal”)\n", ""},
        {"locked", {200, R"({"locked":true,"vault":null,"version":"1.2"})"}, 0, "Quenvar 1.2 — locked\n", ""},
        {"no locked member counts as locked", {200, R"({"version":"1.2"})"}, 0, "Quenvar 1.2 — locked\n", ""},
        {"status code not looked at", {503, R"({"locked":false})"}, 0, "Quenvar  — unlocked (vault “”)\n", ""},
        {"not a JSON object", {200, "[1]"}, 3, "", "Quenvar isn't running.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api({c.reply});
        // Status must work before pairing, so it runs without a token and sends no authorization
        // header.
        const QvrResult r = run(api, {"status"}, {{"QVR_TOKEN", std::nullopt}});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_FALSE(api.requests()[0].hasHeader("authorization"));
    }
}

TEST_F(SetupCommandsTest, WhoamiLinesAndJson) {
    const std::string who = R"({"id":"C1","kind":"cli","lastUsedAt":null,"locked":true,"name":"laptop",)"
                            R"("pairedAt":"2024-05-01T09:30:00Z","permissions":["list","read","mcp"],)"
                            R"("server":"Quenvar 1.2","vault":null})";
    {
        StubApi api({{200, who}});
        const QvrResult r = run(api, {"whoami"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, lines({"Client:      laptop (cli)", "Paired:      2024-05-01T09:30:00Z",
                                "Permissions: list, read, mcp", "Server:      Quenvar 1.2 — locked"}));
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/whoami"));
    }
    {
        StubApi api({{200, who}});
        const QvrResult r = run(api, {"--json", "whoami"});
        EXPECT_EQ(json::parse(r.out), json::parse(who));
        // The first check compares the content in any layout; this one also fixes the layout, so
        // the reply is printed whole, null members included.
        EXPECT_EQ(r.out, json::writePretty(json::parse(who)) + "\n");
    }
    {
        // Members of the wrong type do not stop the command. One number among the permissions
        // empties the whole list, so not even a is printed, and a locked member that is text
        // counts as unlocked. Status, by contrast, takes a missing locked member as locked.
        StubApi api({{200, R"({"permissions":["a",1],"locked":"yes"})"}});
        const QvrResult r = run(api, {"whoami"});
        EXPECT_EQ(r.out, lines({"Client:       ()", "Paired:      ", "Permissions: ", "Server:       — unlocked"}));
    }
}

TEST_F(SetupCommandsTest, SigninAnswers) {
    struct Case {
        std::string name;
        std::vector<Reply> replies;
        int status;
        std::string out, err;
        std::vector<std::string> requests;
    };
    const std::string asked = "Asked Quenvar to unlock — enter your master password (or Touch ID) in the app…\n";
    // A 202 means the app was asked, and the tool then polls the status until locked is false. In
    // the second case the first poll says locked, the second is not JSON and is passed over, and
    // the third ends the wait. The prompt goes to standard error, so standard output holds just
    // the result.
    const Case kCases[] = {
        {"already unlocked", {{200, R"({"locked":false})"}}, 0, "Already unlocked.\n", "", {"POST /v1/unlock-request"}},
        {"waits for the unlock",
         {{202, R"({"locked":true,"message":"Unlock Quenvar to continue."})"},
          {200, R"({"locked":true})"},
          {200, "not json"},
          {200, R"({"locked":false,"vault":"Personal"})"}},
         0,
         "Unlocked.\n",
         asked,
         {"POST /v1/unlock-request", "GET /v1/status", "GET /v1/status", "GET /v1/status"}},
        {"revoked token is status 1 here",
         {{401, R"({"error":"Not paired. Pair this client first."})"}},
         1,
         "",
         "Not paired. Run: qvr pair <code>\n",
         {"POST /v1/unlock-request"}},
        {"other refusal", {{403, R"({"error":"Forbidden host"})"}}, 1, "", "Forbidden host\n", {"POST /v1/unlock-request"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, {"signin"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(api.lines(), c.requests);
        const auto sent = api.requests();
        // Stops the test here if nothing was sent, because indexing an empty list below would be
        // undefined behaviour.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].header("authorization"), "Bearer test-token");
        EXPECT_EQ(sent[0].body, "");
        // Starts at 1 because the first request is the unlock request, which does carry the token;
        // the polls that follow do not.
        for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_FALSE(sent[i].hasHeader("authorization"));
    }
}

TEST_F(SetupCommandsTest, SigninEndsWithStatusThreeWhenTheAppQuitsDuringTheWait) {
    // The second reply drops the connection during the first poll. That ends the wait, unlike an
    // unreadable reply, which is skipped. The command word unlock does the same as signin.
    StubApi api({{202, R"({"locked":true})"}, {.status = 0, .body = "", .hangUp = true}});
    const QvrResult r = run(api, {"unlock"});
    EXPECT_EQ(r.status, 3);
    // Just the beginning is compared, since the reason in the parentheses can vary.
    EXPECT_THAT(r.err, ::testing::HasSubstr("Quenvar isn't running ("));
}

TEST_F(SetupCommandsTest, WhoamiBeforePairingEndsWithStatusTwo) {
    StubApi api;
    // With neither the variable nor a saved token file, the tool gives up before sending anything.
    const QvrResult r = run(api, {"whoami"}, {{"QVR_TOKEN", std::nullopt}});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(api.requests(), IsEmpty());
}

}  // namespace
}  // namespace quenvar::testing
