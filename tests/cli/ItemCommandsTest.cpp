/*
 * Checks the commands that read items: `qvr item get`, `qvr get`, `qvr totp` and `qvr item list`,
 * with their aliases. Each test queues replies in a stub, runs the tool and compares stdout,
 * stderr, exit status and request lines. Get looks the item up by the reference typed and then
 * uses the id from that reply for single fields and codes. Whole items are printed with secrets
 * masked unless --reveal is given, while a field or code asked for by name is printed in clear.
 * List sends its filters as a query and prints a table or JSON.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected on stderr, so that stdout holds nothing but the item.
const std::string kHint = "(secrets hidden — add --reveal, or --fields password)\n";

// A full item with one field of every secret kind, a text field and an empty concealed one.
const std::string kItem = R"({"id":"6F1C","title":"Mail","vault":"Personal","category":"login",
  "username":"me","password":"hunter22","totp":"123456","urls":["https://mail.example"],"tags":[],
  "fields":[{"id":"f1","label":"username","value":"me","kind":"text"},
            {"id":"f2","label":"password","value":"hunter22","kind":"concealed"},
            {"id":"f3","label":"key","value":"-----BEGIN KEY-----","kind":"sshPrivateKey"},
            {"id":"f4","label":"one-time password","value":"otpauth://totp/m?secret=JBSWY3DP","kind":"totp"},
            {"id":"f5","label":"pin","value":"","kind":"concealed"}],
  "documents":[],"notes":"","agentAccess":false,"updatedAt":"2024-05-01T09:30:00Z"})";

class ItemCommandsTest : public CliTest {};

// Labels are padded to 18 columns. "one-time password:" is exactly that long, so its value follows
// without a blank. Empty parts of the item get no line at all: here the tags, documents, notes and
// the pin field. Each field is printed under its own label, and the kind decides whether it is
// masked.
TEST_F(ItemCommandsTest, GetPrintsLabelLinesWithSecretsMaskedAndAHint) {
    StubApi api({{200, kItem}});
    const QvrResult r = run(api, {"item", "get", "Mail"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines({"ID:               6F1C", "Title:            Mail", "Vault:            Personal",
                            "Category:         login", "URLs:             https://mail.example",
                            "username:         me", "password:         ••••••••", "key:              ••••••••",
                            "one-time password:••••••••", "Agent access:     off",
                            "Updated:          2024-05-01T09:30:00Z"}));
    EXPECT_EQ(r.err, kHint);
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail"));
    EXPECT_EQ(r.out.find("hunter22"), std::string::npos);
    EXPECT_EQ(r.out.find("BEGIN KEY"), std::string::npos);
    // This is the setup secret inside the otpauth address, from which codes can be computed.
    EXPECT_EQ(r.out.find("JBSWY3DP"), std::string::npos);
}

// The one-time password line shows the item's current code, 123456, and not the value of the totp
// field. The otpauth address with its secret therefore stays out of the text form even with
// --reveal.
TEST_F(ItemCommandsTest, GetWithRevealShowsSecretsAndTheCurrentCodeWithoutHint) {
    StubApi api({{200, kItem}});
    const QvrResult r = run(api, {"item", "get", "--reveal", "Mail"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("password:         hunter22\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("key:              -----BEGIN KEY-----\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("one-time password:123456\n"));
    EXPECT_EQ(r.out.find("JBSWY3DP"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// In JSON the fields stay in place and only values are replaced, so the expected text is built by
// masking a parsed copy of the reply. With --reveal the reply is printed whole, including the
// otpauth address.
TEST_F(ItemCommandsTest, GetJsonMasksPasswordCodeAndSecretFieldsUnlessRevealed) {
    json::Json want = json::parse(kItem);
    want["password"] = "••••••••";
    want["totp"] = "••••••••";
    want["fields"][1]["value"] = "••••••••";
    want["fields"][2]["value"] = "••••••••";
    want["fields"][3]["value"] = "••••••••";
    // fields[4], a concealed field with an empty value, keeps its empty value.
    {
        StubApi api({{200, kItem}});
        const QvrResult r = run(api, {"--json", "item", "get", "Mail"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares the text itself, so the indentation and the single final line break count.
        EXPECT_EQ(r.out, json::writePretty(want) + "\n");
        EXPECT_EQ(r.err, "");
    }
    {
        StubApi api({{200, kItem}});
        const QvrResult r = run(api, {"--json", "item", "get", "Mail", "--reveal"});
        EXPECT_EQ(r.out, json::writePretty(json::parse(kItem)) + "\n");
    }
    struct Case {
        std::string name, reply, want;
    };
    // A password of null says there is none and is kept, but a missing one is reported as the
    // mask. One wrong entry, as in "fields":[1], empties the whole list. Only known secret kinds
    // are masked, so "custom" or a field without a kind shows its value.
    const Case kCases[] = {
        {"null password stays null", R"({"password":null,"fields":[]})", R"({"fields":[],"password":null})"},
        {"missing password becomes the mask", R"({"fields":[]})", R"({"fields":[],"password":"••••••••"})"},
        {"missing fields become an empty list", R"({"password":null})", R"({"fields":[],"password":null})"},
        {"fields of the wrong shape become an empty list", R"({"password":null,"fields":[1]})",
         R"({"fields":[],"password":null})"},
        {"text kinds and unknown kinds are never masked",
         R"({"password":null,"fields":[{"kind":"text","value":"a"},{"kind":"custom","value":"b"},{"value":"c"}]})",
         R"({"fields":[{"kind":"text","value":"a"},{"kind":"custom","value":"b"},{"value":"c"}],"password":null})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api({{200, c.reply}});
        const QvrResult r = run(api, {"item", "get", "X", "--format", "json"});
        EXPECT_EQ(json::parse(r.out), json::parse(c.want));
    }
}

// Each name costs one request after the lookup, in the order given, and the values are joined with
// commas.
TEST_F(ItemCommandsTest, GetFieldsAsksEachNameAndNeverMasks) {
    {
        StubApi api({{200, R"({"id":"6F1C"})"},
                     {200, R"({"label":"username","value":"me"})"},
                     {200, R"({"label":"password","value":"hunter22"})"}});
        // The list is cut at commas, trimmed and freed of empty pieces, and a "label=" prefix is
        // removed. " username ,, label=password," therefore asks for username and password only.
        const QvrResult r = run(api, {"item", "get", "Mail", "--fields", " username ,, label=password,"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "me,hunter22\n");
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "GET /v1/items/6F1C/fields/username",
                                             "GET /v1/items/6F1C/fields/password"));
    }
    {
        // The field reply has no label here, so the JSON form puts in the name that was asked for.
        StubApi api({{200, R"({"id":"6F1C"})"}, {200, R"({"value":"hunter22"})"}});
        const QvrResult r = run(api, {"--json", "item", "get", "Mail", "--field=password"});
        EXPECT_EQ(json::parse(r.out), json::parse(R"([{"label":"password","value":"hunter22"}])"));
    }
    {
        // Only commas: the item is still looked up, and an empty line (or list) is printed.
        StubApi api({{200, R"({"id":"6F1C"})"}});
        const QvrResult r = run(api, {"item", "get", "Mail", "--fields", ",,"});
        EXPECT_EQ(r.out, "\n");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail"));
    }
    {
        // The reply without an id: the reference as typed names the item.
        StubApi api({{200, R"({"title":"Mail"})"}, {200, R"({"value":"x"})"}});
        const QvrResult r = run(api, {"item", "get", "Ma il", "--fields", "url"});
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Ma%20il", "GET /v1/items/Ma%20il/fields/url"));
    }
    {
        // The first failing field ends the command before anything is printed.
        StubApi api({{200, R"({"id":"6F1C"})"}, {200, R"({"value":"me"})"}, {404, R"({"error":"No field “x” on “Mail”"})"}});
        const QvrResult r = run(api, {"item", "get", "Mail", "--fields", "username,x"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "No field “x” on “Mail”\n");
    }
}

// With --otp the other output flags have no effect: --fields and --reveal lead to the same two
// requests and the same line. The code is handled as text, which keeps the leading zero of 042917.
TEST_F(ItemCommandsTest, GetOtpReadsTheCodeByIdAndTakesPrecedence) {
    for (const Words& words : {Words{"item", "get", "Mail", "--otp"}, Words{"item", "get", "--otp", "--fields", "password", "Mail"},
                               Words{"item", "get", "Mail", "--otp", "--reveal"}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        StubApi api({{200, R"({"id":"6F1C"})"}, {200, R"({"code":"042917","secondsRemaining":9})"}});
        const QvrResult r = run(api, words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "042917\n");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "GET /v1/items/6F1C/totp"));
    }
    // The `totp` command takes the same path, and its JSON form prints the reply with the
    // remaining seconds.
    StubApi api({{200, R"({"id":"6F1C"})"}, {200, R"({"code":"042917","secondsRemaining":9})"}});
    const QvrResult r = run(api, {"--json", "totp", "Mail"});
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"code":"042917","secondsRemaining":9})"));
    StubApi missing({{200, R"({"id":"6F1C"})"}, {404, R"({"error":"No one‑time password on this item"})"}});
    const QvrResult none = run(missing, {"totp", "Mail"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "No one‑time password on this item\n");
}

// An empty word still counts as an item word. It passes the usage check and gets a message of its
// own, but like the other cases it ends before any request.
TEST_F(ItemCommandsTest, GetUsageErrors) {
    struct Case {
        std::string name;
        Words words;
        std::string err;
    };
    const std::string usage = "Usage: qvr item get <item> [--fields a,b] [--otp] [--reveal] [--vault V]\n";
    const Case kCases[] = {
        {"no words", {"item", "get"}, usage},
        {"only flags", {"item", "get", "--reveal"}, usage},
        {"empty item word", {"item", "get", ""}, "Which item? Pass an id, title or unique title prefix.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api;
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_THAT(api.requests(), IsEmpty());
    }
}

// A lookup that succeeds with an array instead of an object ends with status 1, since there is no
// item to print.
TEST_F(ItemCommandsTest, GetReplyThatIsNoObjectIsUnexpected) {
    StubApi api({{200, "[]"}});
    const QvrResult r = run(api, {"item", "get", "Mail"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unexpected reply.\n");
}

// Without a value, --fields is treated as not given. The reply has no agentAccess member, and that
// prints as "off".
TEST_F(ItemCommandsTest, GetFieldsAsLastWordLeavesWholeItemMode) {
    StubApi api({{200, R"({"id":"6F1C","title":"Mail"})"}});
    const QvrResult r = run(api, {"item", "get", "Mail", "--fields"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines({"ID:               6F1C", "Title:            Mail", "Agent access:     off"}));
}

// A slash in a title would split the path, "?" would start the query and "#" a fragment, so these
// are escaped along with blanks. Letters and digits outside ASCII go out as plain UTF-8.
TEST_F(ItemCommandsTest, ReferenceIsSentWithBlanksEscapedAndLettersAsTheyAre) {
    StubApi api({{200, kItem}, {200, R"({"value":"x"})"}});
    run(api, {"item", "get", "Bank of Åland/ü?#"});
    run(api, {"get", "日本 ١٢", "PIN"});
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Bank%20of%20Åland%2Fü%3F%23",
                                         "GET /v1/items/日本%20١٢/fields/PIN"));
}

// The vault option works both before and after the command and ends up in the same query
// parameter.
TEST_F(ItemCommandsTest, GetVaultFlagNarrowsTheLookup) {
    StubApi api({{200, kItem}, {200, kItem}});
    run(api, {"item", "get", "Mail", "--vault", "Work"});
    run(api, {"--vault", "Home", "item", "get", "Mail"});
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail?vault=Work", "GET /v1/items/Mail?vault=Home"));
}

// Checks the request line as a whole, so the order of the parameters counts and a filter that was
// not given must not appear.
TEST_F(ItemCommandsTest, ListSendsTheFiltersItWasGiven) {
    struct Case {
        Words words;
        std::string line;
    };
    // Plain words are joined with a blank into one search text: "big" "bank" becomes q=big%20bank,
    // with or without a "--" before them. The singular and plural option names fill the same
    // parameter. The category is passed on as typed, so "card" is sent without being checked
    // against the known names.
    const Case kCases[] = {
        {{"item", "list"}, "GET /v1/items"},
        {{"list", "mail", "--tags", "work"}, "GET /v1/items?q=mail&tags=work"},
        {{"ls", "big", "bank", "--categories", "login,secureNote", "--url", "https://a.example/x?y=1", "--vault", "W"},
         "GET /v1/items?q=big%20bank&vault=W&category=login%2CsecureNote&url=https%3A%2F%2Fa.example%2Fx%3Fy%3D1"},
        {{"items", "ls", "--category=card", "--tag=a"}, "GET /v1/items?category=card&tags=a"},
        {{"list", "Bank of Åland"}, "GET /v1/items?q=Bank%20of%20Åland"},
        {{"list", "--", "after"}, "GET /v1/items?q=after"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        StubApi api({{200, "[]"}});
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "(no items)\n");
        EXPECT_THAT(api.lines(), ElementsAre(c.line));
    }
}

// Each column is as wide as its longest cell plus two blanks, and the last one is not padded. The
// update time is cut to its date. Null, missing or wrongly typed values, such as the updatedAt of
// 5, leave their cell blank, and the row is kept.
TEST_F(ItemCommandsTest, ListTableAndJson) {
    const std::string items = R"([
        {"id":"A1","title":"Mail","vault":"Personal","category":"login","username":"me","updatedAt":"2024-05-01T09:30:00Z"},
        {"id":"B22","title":"Bank","vault":"Personal","category":"bankAccount","username":null,"updatedAt":5},
        {"title":"Note"}])";
    {
        StubApi api({{200, items}});
        const QvrResult r = run(api, {"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, lines({"ID   TITLE  VAULT     CATEGORY     USERNAME  UPDATED",
                                "A1   Mail   Personal  login        me        2024-05-01",
                                "B22  Bank   Personal  bankAccount            ",
                                "     Note                                    "}));
    }
    {
        StubApi api({{200, items}});
        const QvrResult r = run(api, {"list", "--json"});
        EXPECT_EQ(r.out, json::writePretty(json::parse(items)) + "\n");
    }
    // Neither an object around the list nor an array of numbers is an error; both count as no
    // items. The reply is queued twice because the stub serves a text run and a JSON run.
    for (const std::string& wrong : {std::string(R"({"items":[]})"), std::string("[1,2]")}) {
        SCOPED_TRACE(wrong);
        StubApi api({{200, wrong}, {200, wrong}});
        EXPECT_EQ(run(api, {"list"}).out, "(no items)\n");
        EXPECT_EQ(run(api, {"--json", "list"}).out, "[]\n");
    }
}

// Printed raw, these titles would drive the terminal: "]0;" after an escape sets the window title
// and "[2J" clears the screen. Each control character becomes one U+FFFD, including the carriage
// return in the user name. Widths count characters, not bytes: the title has 18, so VAULT starts
// 20 columns after TITLE. JSON keeps the original values.
TEST_F(ItemCommandsTest, TitlesWithEscapeSequencesAreShownHarmlessInTablesAndRawInJson) {
    const std::string items = R"([{"id":"A1","title":"\u001b]0;owned\u0007\u001b[2JMail","username":"me\r"}])";
    {
        StubApi api({{200, items}});
        const QvrResult r = run(api, {"list"});
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out, lines({"ID  TITLE               VAULT  CATEGORY  USERNAME  UPDATED",
                                "A1  \uFFFD]0;owned\uFFFD\uFFFD[2JMail                   me\uFFFD       "}));
    }
    {
        StubApi api({{200, items}});
        EXPECT_EQ(json::parse(run(api, {"--json", "list"}).out), json::parse(items));
    }
}

// For 404 and 409 the server's text is printed with status 1. For 423 and 401 its text is ignored,
// and the tool prints its own advice with status 4 and 2.
TEST_F(ItemCommandsTest, LookupFailuresUseTheServersMessage) {
    struct Case {
        Reply reply;
        int status;
        std::string err;
    };
    // The 409 reply needs the raw string delimiter J, because its text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const Case kCases[] = {
        {{404, R"({"error":"No item matches “Nope”."})"}, 1, "No item matches “Nope”.\n"},
        {{409, R"J({"error":"Several items match “M”: Mail (1)"})J"}, 1, "Several items match “M”: Mail (1)\n"},
        {{423, R"({"error":"locked"})"}, 4, "The vault is locked. Unlock Quenvar (or run `qvr signin`) and try again.\n"},
        {{401, R"({"error":"x"})"}, 2, "Not paired or token revoked. Run: qvr pair <code>\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.err);
        StubApi api({c.reply});
        const QvrResult r = run(api, {"item", "get", "Nope"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace quenvar::testing
