/*
 * Runs the real command line tool against a stub API and checks the read, inject and run commands
 * from outside: exit status, both output streams, files left behind and requests received. A
 * handler answers reads from a fixed table of references, and the fixture's run passes arguments,
 * extra environment and standard input to the tool. Relative file names resolve in home_, where
 * the tests put templates and env files beforehand. The run tests use small shell scripts as
 * children, whose output shows what they were given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <utility>

#include "ApiClient.h"
#include "cli/CliFixture.h"
#include "json/Json.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The read route over a fixed table of references (as sent, before encoding) to values.
StubApi::Handler readRoute(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const StubApi::Request& r) -> Reply {
        // Each key is encoded the way the tool's own query is built and compared with the whole
        // target, so a key must equal the sent reference exactly, leading spaces included.
        for (const auto& [ref, value] : values) {
            if (r.target == "/v1/read" + cli::queryString({{"ref", ref}}))
                return {200, json::writeSorted(json::Json{{"value", value}, {"field", "x"}})};
        }
        // The message is fixed, whatever was asked for: tests that read other items or fields
        // still expect "password" on "Mail".
        return {404, R"({"error":"No field “password” on “Mail”."})"};
    };
}

class SecretCommandsTest : public CliTest {
protected:
    std::string readRequestFor(const std::string& ref) { return "GET /v1/read" + cli::queryString({{"ref", ref}}); }
};

TEST_F(SecretCommandsTest, ReadPrintsOneValue) {
    // The two keys differ only in leading spaces, so the value returned tells which form was sent.
    StubApi api(readRoute({{"qvr://Mail/password", "hunter22"}, {"  qvr://Mail/password", "spaced"}}));
    QvrResult r = run(api, {"read", "qvr://Mail/password"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hunter22\n");
    r = run(api, {"--json", "read", "qvr://Mail/password"});
    EXPECT_EQ(r.out, lines({"{", R"(  "reference": "qvr:\/\/Mail\/password",)", R"(  "value": "hunter22")", "}"}));
    // Leading spaces pass both tests and travel in the query.
    r = run(api, {"read", "  qvr://Mail/password"});
    EXPECT_EQ(r.out, "spaced\n");
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/read?ref=qvr%3A%2F%2FMail%2Fpassword",
                                         "GET /v1/read?ref=qvr%3A%2F%2FMail%2Fpassword",
                                         "GET /v1/read?ref=%20%20qvr%3A%2F%2FMail%2Fpassword"));
}

TEST_F(SecretCommandsTest, ReadRefusals) {
    const std::string usage =
        "Usage: qvr read \"qvr://Item/field\"   (also qvr://Vault/Item/field, qvr://Vault/Item/section/field, op://…)\n";
    struct Case {
        Words words;
        int status;
        std::string err;
        std::size_t requests;
    };
    // Three stages of refusal: text without a reference prefix gets the usage, a malformed
    // reference is named without asking the server, and a well-formed one costs a request and
    // prints the server's own error. a/b/c/d/e has five parts, one more than the longest form,
    // Vault/Item/section/field.
    const Case kCases[] = {
        {{"read"}, 1, usage, 0},
        {{"read", "Mail"}, 1, usage, 0},
        {{"read", "qvr://"}, 1, "Not a valid reference: qvr://\n", 0},
        {{"read", "qvr://a/b/c/d/e"}, 1, "Not a valid reference: qvr://a/b/c/d/e\n", 0},
        {{"read", "op://Work/Mail/nope"}, 1, "No field “password” on “Mail”.\n", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        StubApi api(readRoute({}));
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(api.requests().size(), c.requests);
    }
}

TEST_F(SecretCommandsTest, InjectReplacesEveryReferenceAndWritesOwnerOnly) {
    // Covers both spellings: in braces, where braces and inner spaces vanish too, and bare, where
    // the reference ends at the line break. Values go in as they are, so the quote in the password
    // is not escaped.
    writeBytes(home_ / "in.txt", "user={{ qvr://Mail/username }}\npass=op://Work/Mail/password\n# ünïcode\n");
    writeBytes(home_ / "out.env", "old");
    // Starts wider than 0600 to show that replacing an existing file also narrows its mode.
    std::filesystem::permissions(home_ / "out.env", std::filesystem::perms(0644));
    StubApi api(readRoute({{"qvr://Mail/username", "me"}, {"op://Work/Mail/password", "p=w\"d"}}));
    const QvrResult r = run(api, {"inject", "-i", "in.txt", "--out-file=out.env"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readBytes(home_ / "out.env"), "user=me\npass=p=w\"d\n# ünïcode\n");
    EXPECT_EQ(modeOf(home_ / "out.env"), 0600u);
}

TEST_F(SecretCommandsTest, InjectFromStandardInputToStandardOutput) {
    StubApi api(readRoute({{"qvr://Mail/password", "hunter22"}}));
    QvrResult r = run(api, {"inject"}, {}, "pw: {{ qvr://Mail/password }}");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pw: hunter22");
    r = run(api, {"inject", "-i", "-", "-o", "-"}, {}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // No reference, no request.
    StubApi quiet;
    r = run(quiet, {"inject"}, {}, "plain text, qvr:/ not a reference\n");
    EXPECT_EQ(r.out, "plain text, qvr:/ not a reference\n");
    EXPECT_THAT(quiet.requests(), IsEmpty());
}

TEST_F(SecretCommandsTest, InjectWritesNothingWhenAReferenceFails) {
    struct Case {
        std::string name;
        std::string templateText;
        std::string input;  // standard input
        Words extra;
        std::string err;
    };
    // In the first two cases a good reference precedes the bad one, so output written piece by
    // piece would already have changed out.env.
    const Case kCases[] = {
        {"server refuses", "a={{ qvr://Mail/password }} b={{ qvr://Gone/password }}", "", {"-i", "in.txt"},
         "No field “password” on “Mail”.\n"},
        {"unparsable", "a={{ qvr://Mail/password }} b={{ qvr://a/b/c/d/e }}", "", {"-i", "in.txt"},
         "Could not resolve qvr://a/b/c/d/e: not a valid reference\n"},
        {"missing template", "", "", {"-i", "missing.txt"}, "Cannot read missing.txt\n"},
        {"template not UTF-8", "\xFF\xFE{{ qvr://Mail/password }}", "", {"-i", "in.txt"}, "Cannot read in.txt\n"},
        {"standard input not UTF-8", "", "\xC3\x28 text", {}, "Cannot read standard input (it must be UTF-8 text)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Written in every case, even when the template is missing or comes from standard input,
        // so that the directory count below is the same 2.
        writeBytes(home_ / "in.txt", c.templateText);
        writeBytes(home_ / "out.env", "keep me");
        StubApi api(readRoute({{"qvr://Mail/password", "hunter22"}}));
        Words words{"inject", "-o", "out.env"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const QvrResult r = run(api, words, {}, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readBytes(home_ / "out.env"), "keep me");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path()), std::filesystem::directory_iterator()),
                  2);  // in.txt and out.env, no temporary left
    }
}

TEST_F(SecretCommandsTest, RunResolvesReferencesAndMasksTheirValues) {
    // The value of SHORT, 123, comes out unmasked further down: three characters are too few to
    // count as a secret, while the next test masks the four of abcd.
    writeBytes(home_ / ".env", "TOKEN=qvr://Api/credential\nPLAIN=hello\nexport SHORT=qvr://Pin/code\n");
    StubApi api(readRoute({{"qvr://Api/credential", "tok-123456"}, {"op://Work/Mail/password", "hunter22"},
                           {"qvr://Pin/code", "123"}}));
    // The token is split over two printf calls, so masking has to match across writes and not only
    // within one.
    const std::string script =
        "printf '%s|%s|%s|%s\\n' \"$TOKEN\" \"$PLAIN\" \"$INHERITED\" \"$SHORT\"; "
        "printf 'tok-12'; printf '3456 and again tok-123456\\n'; echo \"err $TOKEN\" >&2; exit 3";
    const QvrResult r = run(api, {"run", "--env-file", ".env", "--", "sh", "-c", script},
                            {{"INHERITED", "op://Work/Mail/password"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "<concealed by qvr>|hello|<concealed by qvr>|123\n"
                     "<concealed by qvr> and again <concealed by qvr>\n");
    EXPECT_EQ(r.err, "err <concealed by qvr>\n");
}

TEST_F(SecretCommandsTest, RunPassesBinaryOutputThroughAndMasksTheLongestSecretFirst) {
    // The value abcd begins abcdefgh. Replacing the shorter one first would leave "efgh" readable
    // after the mark.
    StubApi api(readRoute({{"qvr://A/x", "abcd"}, {"qvr://B/x", "abcdefgh"}, {"qvr://C/x", "é€ü😀"}}));
    // Octal 303 is the byte 0xC3, which is also the first byte of "é". The stray one must pass
    // through and the secret starting right after it must still be found, so matching works on
    // bytes.
    const QvrResult r = run(api, {"run", "--", "sh", "-c", "printf '\\377\\000abcdefgh|abcd|\\303é€ü😀\\n'"},
                            {{"A", "qvr://A/x"}, {"B", "qvr://B/x"}, {"C", "qvr://C/x"}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string concealed = "<concealed by qvr>";
    EXPECT_EQ(r.out, std::string("\xFF") + std::string(1, '\0') + concealed + "|" + concealed + "|\xC3" + concealed + "\n");
}

TEST_F(SecretCommandsTest, RunWithoutMaskingOrWithoutReferencesStreamsUnchanged) {
    StubApi api(readRoute({{"qvr://Api/credential", "tok-123456"}}));
    QvrResult r = run(api, {"run", "--no-masking", "--", "sh", "-c", "echo $TOKEN"}, {{"TOKEN", "qvr://Api/credential"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tok-123456\n");
    r = run(api, {"run", "--", "sh", "-c", "echo plain; exit 7"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "plain\n");
}

TEST_F(SecretCommandsTest, RunEndsWithTheChildsStatusAndSignalDeathIsNoSuccess) {
    StubApi api(readRoute({{"qvr://Api/credential", "tok-123456"}}));
    // The empty environment holds no reference and the other holds one, so the status is checked
    // both with and without a secret to mask.
    for (const Environment& env : {Environment{}, Environment{{"TOKEN", "qvr://Api/credential"}}}) {
        SCOPED_TRACE(env.empty() ? "streamed" : "masked");
        EXPECT_EQ(run(api, {"run", "--", "sh", "-c", "exit 0"}, env).status, 0);
        EXPECT_EQ(run(api, {"run", "--", "sh", "-c", "exit 42"}, env).status, 42);
        // The shell kills itself through $$, so it dies by the signal instead of exiting. The
        // status is then 128 plus the signal number: 143 for SIGTERM, 137 for SIGKILL.
        EXPECT_EQ(run(api, {"run", "--", "sh", "-c", "kill -TERM $$"}, env).status, 128 + SIGTERM);
        EXPECT_EQ(run(api, {"run", "--", "sh", "-c", "kill -KILL $$"}, env).status, 128 + SIGKILL);
    }
}

TEST_F(SecretCommandsTest, RunChildInheritsNoConnectionToTheApi) {
    StubApi api(readRoute({{"qvr://Api/credential", "tok-123456"}}));
    // $$ stays the shell's own pid inside the pipeline, so its descriptors are listed, not those
    // of ls. With no match grep prints 0 but exits with 1; the final true keeps the status at 0.
    const std::string script = "ls -l /proc/$$/fd | grep -c socket:; true";
    for (const Words& words :
         {Words{"run", "--", "sh", "-c", script}, Words{"run", "--no-masking", "--", "sh", "-c", script}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const QvrResult r = run(api, words, {{"TOKEN", "qvr://Api/credential"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\n");
    }
}

TEST_F(SecretCommandsTest, RunChildGetsInterruptsBackUnlessTheToolWasStartedIgnoringThem) {
    StubApi api(readRoute({{"qvr://Api/credential", "tok-123456"}}));
    // The child's mask of ignored signals (bit n - 1 for signal n), read from its status file.
    auto ignoredInChild = [&](const Environment& env) {
        const QvrResult r = run(api, {"run", "--", "sh", "-c", "grep SigIgn /proc/self/status | cut -f2"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        // The mask is hexadecimal. With only SIGINT (2) and SIGQUIT (3) ignored, bits 1 and 2 are
        // set and the value is 6.
        const unsigned long long mask = std::stoull(r.out, nullptr, 16);
        return std::pair<bool, bool>((mask >> (SIGINT - 1)) & 1, (mask >> (SIGQUIT - 1)) & 1);
    };
    for (const Environment& env : {Environment{}, Environment{{"TOKEN", "qvr://Api/credential"}}}) {
        SCOPED_TRACE(env.empty() ? "streamed" : "masked");
        EXPECT_EQ(ignoredInChild(env), std::make_pair(false, false));
        // Started like a background job of a script: both stay ignored in the child.
        const auto previousInt = std::signal(SIGINT, SIG_IGN);
        const auto previousQuit = std::signal(SIGQUIT, SIG_IGN);
        // Ignored signals stay ignored across exec, so the tool starts with both ignored. The
        // result is stored first so that the test process has its own handling back before the
        // comparison.
        const std::pair<bool, bool> ignored = ignoredInChild(env);
        std::signal(SIGINT, previousInt);
        std::signal(SIGQUIT, previousQuit);
        EXPECT_EQ(ignored, std::make_pair(true, true));
    }
}

TEST_F(SecretCommandsTest, RunEmptyValueIsSetButNotASecret) {
    StubApi api(readRoute({{"qvr://Empty/x", ""}}));
    // Without a colon, ${E-unset} falls back only when E is not set at all, so [] proves that E
    // exists and is empty.
    const QvrResult r = run(api, {"run", "--", "sh", "-c", "echo \"[${E-unset}]\""}, {{"E", "qvr://Empty/x"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(SecretCommandsTest, RunRefusals) {
    const std::string usage = "Usage: qvr run [--env-file .env] [--no-masking] -- <command> [args]\n";
    struct Case {
        std::string name;
        Words words;
        Environment env;
        int status;
        std::string err;
    };
    // The second case names an env file this test never creates, yet expects the usage: the
    // command line is checked before the file is read. A locked vault has its own status, 4. Where
    // the command is "echo ran", empty output proves that it was not started.
    const Case kCases[] = {
        {"no separator", {"run", "sh"}, {}, 1, usage},
        {"nothing after it", {"run", "--env-file", ".env", "--"}, {}, 1, usage},
        {"env file missing", {"run", "--env", "missing.env", "--", "true"}, {}, 1, "Cannot read missing.env\n"},
        {"invalid reference", {"run", "--", "sh", "-c", "echo ran"}, {{"X", "qvr://"}}, 1, "Not a valid reference: qvr://\n"},
        {"server refuses", {"run", "--", "sh", "-c", "echo ran"}, {{"X", "qvr://Gone/x"}}, 1,
         "No field “password” on “Mail”.\n"},
        {"locked", {"run", "--", "sh", "-c", "echo ran"}, {{"X", "qvr://Locked/x"}}, 4,
         "The vault is locked. Unlock Quenvar (or run `qvr signin`) and try again.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api([](const StubApi::Request& r) -> Reply {
            if (r.target.find("Locked") != std::string::npos) return {423, "{}"};
            return {404, R"({"error":"No field “password” on “Mail”."})"};
        });
        const QvrResult r = run(api, c.words, c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // The child never ran.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(SecretCommandsTest, RunLeavesHelpWordsAfterTheSeparatorToTheChild) {
    for (const std::string word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        StubApi api;
        // The word after the script becomes $0 of the shell, so the echo shows that it arrived
        // unchanged.
        const QvrResult r = run(api, {"run", "--", "sh", "-c", "touch ran; echo \"$0\"", word});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, word + "\n");
        EXPECT_TRUE(std::filesystem::exists(home_ / "ran"));
        // Removed so that the second word cannot pass on the file left by the first.
        std::filesystem::remove(home_ / "ran");
    }
}

TEST_F(SecretCommandsTest, RunPassesFlagsAfterTheSeparatorToTheChild) {
    StubApi api;
    // --json is also an option of the tool itself, so echoing it as $0 shows that option parsing
    // stops at the separator.
    const QvrResult r = run(api, {"run", "--", "sh", "-c", "echo \"$0 $1\"", "--json", "--vault"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "--json --vault\n");
}

}  // namespace
}  // namespace quenvar::testing
