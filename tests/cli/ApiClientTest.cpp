/*
 * Checks how the qvr command line talks to the local API: how it builds addresses, finds its token
 * and turns replies into messages and exit statuses. The first tests call the text helpers
 * directly. The others run a whole command against a StubApi, which answers with the replies it
 * was given and records the requests it received, then compare status, output and requests. Most
 * use a fresh stub for each run so that its record holds that run alone, while the home directory
 * lasts for the whole test and has to be cleared between cases that write token files.
 */
#include "ApiClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A pair with no value or an empty one is dropped, and the question mark appears only when a pair
// remains. In the first case vault and tag fall away and “a b&c” has its blank and ampersand
// escaped, giving ?q=a%20b%26c. Names go out as they are, so callers must pass names that need no
// escaping.
TEST(QueryStringTest, KeepsPresentNonEmptyValuesEncoded) {
    using cli::QueryPairs;
    struct Case {
        std::string name;
        QueryPairs pairs;
        std::string want;
    };
    const Case kCases[] = {
        {"space and ampersand", {{"q", "a b&c"}, {"vault", std::nullopt}, {"tag", ""}}, "?q=a%20b%26c"},
        {"no usable pair", {{"vault", std::nullopt}, {"tag", ""}}, ""},
        {"nothing", {}, ""},
        {"order kept, names not encoded", {{"b", "2"}, {"a b", "1"}}, "?b=2&a b=1"},
        {"accented letter kept", {{"q", "Åland"}}, "?q=Åland"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cli::queryString(c.pairs), c.want);
    }
}

// Letters, marks and digits of any script stay, as do the four marks - . _ and ~. The rest is
// escaped byte by byte in UTF-8: the euro sign is E2 82 AC and becomes %E2%82%AC.
TEST(PercentEncodingTest, KeepsLettersMarksDigitsAndFourMarks) {
    struct Case {
        std::string_view text, want;
    };
    // The literal with the stray byte is written in two parts because b is a hex digit: in one
    // literal the escape would read on and take it in.
    const Case kCases[] = {
        {"Bank of Åland", "Bank%20of%20Åland"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"a/b?c#d%e+f", "a%2Fb%3Fc%23d%25e%2Bf"},
        {"..", ".."},
        {"日本語", "日本語"},
        {"e\xCC\x81", "e\xCC\x81"},                       // combining acute accent: a mark
        {"٣", "٣"},                                         // Arabic-Indic digit three
        {"€ 😀", "%E2%82%AC%20%F0%9F%98%80"},             // symbols are escaped by their bytes
        {"a\xFF" "b", "a%FFb"},                              // a stray byte is escaped on its own
        {"\t\n", "%09%0A"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::percentEncoded(c.text), c.want);
    }
}

// The text is the error member when that is a string, else the whole body, so the number 42 shows
// the body as it came. A body that is not valid UTF-8 gives nothing.
TEST(ErrorTextTest, ErrorMemberThenBodyThenNothing) {
    EXPECT_EQ(cli::errorText(R"({"error":"No item matches “x”."})"), "No item matches “x”.");
    EXPECT_EQ(cli::errorText(R"({"error":42})"), R"({"error":42})");
    EXPECT_EQ(cli::errorText("<html>Bad gateway</html>"), "<html>Bad gateway</html>");
    EXPECT_EQ(cli::errorText(""), "");
    EXPECT_EQ(cli::errorText("\xFF\xFE"), "");
}

class ApiClientTest : public CliTest {
protected:
    // Creates the directories each time, since the tests remove them between cases.
    void writeToken(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        writeBytes(file, text);
    }
    std::filesystem::path defaultTokenFile() const { return home_.path() / ".local/share/Quenvar/cli-token"; }
};

// A complete whoami reply, for tests that look at the request and need the command itself to
// succeed.
const std::string kWho = R"({"id":"C1","kind":"cli","locked":false,"name":"laptop","pairedAt":"2024-05-01T09:30:00Z",)"
                         R"("permissions":["list","read"],"server":"Quenvar 1.2","vault":"Personal"})";

// The order is a non-empty QVR_TOKEN, then the file under an absolute XDG_DATA_HOME, then the file
// under the home directory. Where two sources exist they hold different tokens, so the header
// tells which one was read.
TEST_F(ApiClientTest, TokenComesFromTheEnvironmentElseTheTokenFile) {
    struct Case {
        std::string name;
        Environment env;
        std::optional<std::string> fileText;  // written to the default token file
        std::optional<std::string> xdgFileText;
        std::string authorization;
    };
    const std::string xdg = (home_.path() / "xdg").string();
    // Text from the environment is sent as it is, so its leading blank follows the one after
    // Bearer and the header has two. Text from a file loses the blanks and line breaks around it.
    // Cases about the file set QVR_TOKEN to empty or to nothing, because a run without an entry
    // for it sends the fixture's test-token.
    const Case kCases[] = {
        {"environment wins over the file", {{"QVR_TOKEN", "env-token"}}, "file-token", std::nullopt, "Bearer env-token"},
        {"empty environment value uses the file", {{"QVR_TOKEN", ""}}, "file-token", std::nullopt, "Bearer file-token"},
        {"environment value sent untrimmed", {{"QVR_TOKEN", " spaced  token"}}, std::nullopt, std::nullopt,
         "Bearer  spaced  token"},
        {"file text trimmed of line breaks", {{"QVR_TOKEN", std::nullopt}}, "\n file-token \r\n", std::nullopt,
         "Bearer file-token"},
        {"absolute XDG_DATA_HOME holds the file", {{"QVR_TOKEN", std::nullopt}, {"XDG_DATA_HOME", xdg}}, "home-token",
         "xdg-token", "Bearer xdg-token"},
        {"relative XDG_DATA_HOME is ignored", {{"QVR_TOKEN", std::nullopt}, {"XDG_DATA_HOME", "xdg"}}, "home-token",
         "xdg-token", "Bearer home-token"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both places are cleared, or a file from the case before could supply the token.
        std::filesystem::remove_all(home_.path() / ".local");
        std::filesystem::remove_all(home_.path() / "xdg");
        if (c.fileText) writeToken(defaultTokenFile(), *c.fileText);
        if (c.xdgFileText) writeToken(home_.path() / "xdg/Quenvar/cli-token", *c.xdgFileText);
        StubApi api({{200, kWho}});
        const QvrResult r = run(api, {"whoami"}, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        // ASSERT rather than EXPECT, because the next line reads the first request and must not
        // run without one.
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_EQ(api.requests()[0].header("authorization"), c.authorization);
    }
}

TEST_F(ApiClientTest, NoTokenEndsWithStatusTwoBeforeSendingAnything) {
    const std::string kMessage = "Not paired. Open Quenvar → Settings → Browser & Agents and run: qvr pair <code>\n";
    // A file of blanks is trimmed to nothing and must count as no file, not as an empty token.
    for (const std::optional<std::string>& fileText : {std::optional<std::string>(), std::optional<std::string>(" \n\t")}) {
        SCOPED_TRACE(fileText ? "blank file" : "no file");
        std::filesystem::remove_all(home_.path() / ".local");
        if (fileText) writeToken(defaultTokenFile(), *fileText);
        StubApi api;
        const QvrResult r = run(api, {"whoami"}, {{"QVR_TOKEN", std::nullopt}});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, kMessage);
        EXPECT_THAT(api.requests(), IsEmpty());
    }
}

// 401 and 423 have fixed messages and statuses of their own, 2 and 4, whatever the reply says.
// Other failures end with 1 and show the text of the reply, or the HTTP status when there is none.
TEST_F(ApiClientTest, FailedRepliesBecomeMessagesAndExitStatuses) {
    struct Case {
        std::string name;
        Reply reply;
        int status;
        std::string err;
    };
    // The ambiguous reply needs the delimiter J in its raw string: its text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const Case kCases[] = {
        {"401 shows the fixed text", {401, R"({"error":"Not paired. Pair this client first."})"}, 2,
         "Not paired or token revoked. Run: qvr pair <code>\n"},
        {"423", {423, R"({"error":"The vault is locked. Unlock Quenvar and try again."})"}, 4,
         "The vault is locked. Unlock Quenvar (or run `qvr signin`) and try again.\n"},
        {"500 with an error member", {500, R"({"error":"Disk full"})"}, 1, "Disk full\n"},
        {"404 with an empty body", {404, ""}, 1, "Quenvar error 404\n"},
        {"502 with a page", {502, "<html><body>Bad gateway</body></html>"}, 1, "<html><body>Bad gateway</body></html>\n"},
        {"409 ambiguous", {409, R"J({"error":"Several items match “M”: Mail (1), Maps (2)"})J"}, 1,
         "Several items match “M”: Mail (1), Maps (2)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api({c.reply});
        const QvrResult r = run(api, {"whoami"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // Standard output stays empty on failure, so a script that captures it does not take an
        // error for a result.
        EXPECT_EQ(r.out, "");
    }
}

// The body 42 is valid JSON but not an object, so it is treated like the empty and the plain text
// body. Missing members print as empty, and a missing locked member prints as unlocked.
TEST_F(ApiClientTest, SuccessThatIsNoJsonObjectCountsAsEmptyObject) {
    for (const std::string& body : {std::string(), std::string("plain text"), std::string("42")}) {
        SCOPED_TRACE(body);
        StubApi api({{200, body}});
        const QvrResult r = run(api, {"whoami"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, lines({"Client:       ()", "Paired:      ", "Permissions: ", "Server:       — unlocked"}));
    }
}

TEST_F(ApiClientTest, NothingListeningEndsWithStatusThreeEvenWithoutToken) {
    for (const Words& words : {Words{"status"}, Words{"whoami"}, Words{"generate"}}) {
        SCOPED_TRACE(words[0]);
        StubApi api;
        const QvrResult r = run(api, words, {{"QVR_URL", deadBase()}});
        EXPECT_EQ(r.status, 3);
        // The text in parentheses is the reason for the failed connection, which can differ
        // between systems, so only what stands around it is compared.
        EXPECT_THAT(r.err, StartsWith("Quenvar isn't running ("));
        EXPECT_THAT(r.err, HasSubstr("). Open the app first.\n"));
    }
}

// Here the connection is made but closed without a reply, which must give the same status 3 as a
// refused one.
TEST_F(ApiClientTest, ServerThatHangsUpCountsAsNotRunning) {
    StubApi api({{.status = 200, .body = "", .hangUp = true}});
    const QvrResult r = run(api, {"whoami"});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, StartsWith("Quenvar isn't running ("));
}

TEST_F(ApiClientTest, BaseAddressComesFromQvrUrlAndPathsAreAppendedUnchanged) {
    // Slashes at the end of the address are removed before the path is added; otherwise “///”
    // would give ////v1/whoami.
    for (const std::string slashes : {"/", "///"}) {
        SCOPED_TRACE(slashes);
        StubApi api({{200, kWho}});
        const QvrResult r = run(api, {"whoami"}, {{"QVR_URL", api.base() + slashes}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/whoami"));
    }
    {
        StubApi api({{200, kWho}});
        const QvrResult r = run(api, {"whoami"}, {{"QVR_URL", api.base() + "/prefix/"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre("GET /prefix/v1/whoami"));
    }
    {
        StubApi api({{200, kWho}});
        const QvrResult r = run(api, {"whoami"}, {{"QVR_URL", api.base() + "/prefix"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre("GET /prefix/v1/whoami"));
    }
    {
        // Dot segments travel as typed; the server, not the client, decides what they name.
        StubApi api({{200, R"({"value":"x"})"}});
        // Resolved on the client, this path would become /v1/fields/password and name something
        // else.
        const QvrResult r = run(api, {"get", ".."});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/../fields/password"));
    }
    // An empty QVR_URL is an error and does not fall back to a default, unlike an empty QVR_TOKEN.
    // The status is 1, not the 3 of a server that cannot be reached.
    for (const std::string& bad : {std::string(""), std::string("not a url"), std::string("ftp://127.0.0.1:1")}) {
        SCOPED_TRACE(bad);
        StubApi api;
        const QvrResult r = run(api, {"status"}, {{"QVR_URL", bad}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "QVR_URL is not an http:// or https:// address: “" + bad + "”.\n");
    }
}

TEST_F(ApiClientTest, EveryRequestSaysJsonAndOnlyAuthenticatedOnesCarryTheToken) {
    // One stub serves both runs and gives its replies in this order, so requests[0] belongs to
    // status and requests[1] to whoami.
    StubApi api({{200, R"({"version":"1"})"}, {200, kWho}});
    EXPECT_EQ(run(api, {"status"}).status, 0);
    EXPECT_EQ(run(api, {"whoami"}).status, 0);
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer test-token");
}

TEST_F(ApiClientTest, ProxyVariablesAreIgnored) {
    StubApi proxy;
    StubApi api({{200, kWho}});
    // The proxy is a live stub, so a client that obeyed the variables would leave a request in its
    // record.
    const std::string viaProxy = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Both spellings of the names are set, as libraries differ in which they read. NO_PROXY is
    // emptied so that an exemption for the local address cannot hide a client that uses proxies.
    const QvrResult r = run(api, {"whoami"},
                            {{"http_proxy", viaProxy}, {"HTTP_PROXY", viaProxy}, {"ALL_PROXY", viaProxy},
                             {"all_proxy", viaProxy}, {"NO_PROXY", ""}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/whoami"));
    EXPECT_THAT(proxy.requests(), IsEmpty());
}

TEST_F(ApiClientTest, RedirectsAreNotFollowed) {
    StubApi elsewhere;
    // The target is a live stub too, so a followed redirect would show there. The 302 counts as a
    // failed reply instead, with its message taken from the body.
    StubApi api({{302, R"({"error":"moved"})", false, {"Location: " + elsewhere.base() + "/v1/whoami"}}});
    const QvrResult r = run(api, {"whoami"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "moved\n");
    EXPECT_THAT(elsewhere.requests(), IsEmpty());
}

}  // namespace
}  // namespace quenvar::testing
