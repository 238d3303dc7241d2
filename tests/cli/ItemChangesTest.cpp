/*
 * Checks how `qvr item create` and `qvr item edit` turn their words into requests. Each test gives
 * the stub a list of replies, runs the tool once per case and compares the requests, their bodies
 * and the printed text. Create posts a single body, while edit first looks the item up and then
 * puts the changes to the id it got back. With a generated password, a call to /v1/generate comes
 * before either of them. Replies are handed out in order, so their sequence in a case must match
 * the requests expected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reply to /v1/generate; its password must turn up unchanged in the body that follows.
const Reply kGenerated{200, R"({"password":"Generated-20-chars-xx"})"};
// Reply to the create request. The printed line takes title and id from here, so it reads "Created
// Forum (NEW-1)" even in cases that send another title or none.
const Reply kCreated{201, R"({"id":"NEW-1","title":"Forum","category":"login"})"};

class ItemChangesTest : public CliTest {};

// Bodies are compared as text, which pins key order and the escaped slashes ("https:\/\/") along
// with the values.
TEST_F(ItemChangesTest, CreateBodies) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Reply> replies;
        std::vector<std::string> lines;
        std::string body;  // of the create request
    };
    // "--generate" fills in a password only when none was assigned and the category is not a
    // secure note; "--generate-password" replaces one that was given. Category names are matched
    // loosely: "Secure Note" becomes secureNote and "credit-card" creditCard. In the row with
    // every flag, the tags "a, b,," are trimmed and lose their empty pieces, giving ["a","b"], and
    // "site.pin[otp]=123" becomes a field labelled pin of kind totp, without the "site" part.
    const Case kCases[] = {
        {"generate for a login without password",
         {"item", "create", "title=Forum", "username=me", "--generate"},
         {kGenerated, kCreated},
         {"POST /v1/generate", "POST /v1/items"},
         R"({"title":"Forum","username":"me","password":"Generated-20-chars-xx"})"},
        {"a given password is kept",
         {"item", "create", "title=Forum", "password=mine", "--generate"},
         {kCreated},
         {"POST /v1/items"},
         R"({"title":"Forum","password":"mine"})"},
        {"no generation for a secure note",
         {"item", "create", "--category", "Secure Note", "--generate", "title=N"},
         {kCreated},
         {"POST /v1/items"},
         R"({"title":"N","category":"secureNote"})"},
        {"generate-password replaces a given one",
         {"item", "add", "password=mine", "--generate-password", "--category=server"},
         {kGenerated, kCreated},
         {"POST /v1/generate", "POST /v1/items"},
         R"({"password":"Generated-20-chars-xx","category":"server"})"},
        {"flag replaces an assignment", {"item", "create", "title=A", "--title", "B"}, {kCreated}, {"POST /v1/items"},
         R"({"title":"B"})"},
        {"lenient category names", {"item", "create", "--category", "credit-card"}, {kCreated}, {"POST /v1/items"},
         R"({"category":"creditCard"})"},
        {"nothing at all", {"item", "create"}, {kCreated}, {"POST /v1/items"}, "{}"},
        {"global vault", {"--vault", "Work", "item", "create"}, {kCreated}, {"POST /v1/items"}, R"({"vault":"Work"})"},
        {"own vault wins", {"--vault", "Work", "item", "create", "--vault", "Home"}, {kCreated}, {"POST /v1/items"},
         R"({"vault":"Home"})"},
        {"every flag",
         {"items", "create", "--url", "https://f.example", "--notes", "n", "--tags", "a, b,,", "--favorite",
          "site.pin[otp]=123"},
         {kCreated},
         {"POST /v1/items"},
         R"({"fields":[{"label":"pin","value":"123","kind":"totp"}],"url":"https:\/\/f.example","notes":"n",)"
         R"("tags":["a","b"],"favorite":true})"},
        {"a flag's value is not an assignment",
         {"item", "create", "--notes", "user=x", "--title", "a=b"},
         {kCreated},
         {"POST /v1/items"},
         R"({"title":"a=b","notes":"user=x"})"},
        {"generation reply without password drops the password",
         {"item", "create", "password=mine", "--generate-password"},
         {{200, "{}"}, kCreated},
         {"POST /v1/generate", "POST /v1/items"},
         "{}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Created Forum (NEW-1)\n");
        EXPECT_EQ(api.lines(), c.lines);
        const auto sent = api.requests();
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().body, c.body);
        // Two lines mean that a password was generated first. That request asks for length 20,
        // whatever the item is.
        if (c.lines.size() == 2) {
            EXPECT_EQ(sent[0].body, R"({"length":20})");
        }
    }
}

// The name is checked before anything is sent. The message lists the accepted names in a fixed
// order, so a new category has to be added to this text as well.
TEST_F(ItemChangesTest, CreateRefusesAnUnknownCategoryListingAllTwenty) {
    StubApi api;
    const QvrResult r = run(api, {"item", "create", "--category", "spaceship"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Unknown category “spaceship”. One of: login, password, creditCard, identity, secureNote, document, "
              "sshKey, wifi, apiCredential, bankAccount, passport, driverLicense, softwareLicense, server, database, "
              "email, membership, medical, custom, passkey\n");
    EXPECT_THAT(api.requests(), IsEmpty());
}

// Covers both commands with the same saved item, once masked and once with --reveal, to show that
// what the user has just typed is hidden in the reply too.
TEST_F(ItemChangesTest, JsonRepliesOfCreateAndEditHideSecretsUnlessRevealed) {
    const std::string saved =
        R"({"id":"NEW-1","title":"Forum","password":"P-secret","totp":"123456","fields":[)"
        R"({"label":"PIN","kind":"concealed","value":"4711"},{"label":"user","kind":"text","value":"me"}]})";
    // The mask has eight dots whatever it covers, so the four characters of "4711" and the six of
    // "123456" look alike and no length shows. The field of kind text keeps its value.
    const std::string hidden =
        R"({"id":"NEW-1","title":"Forum","password":"••••••••","totp":"••••••••","fields":[)"
        R"({"label":"PIN","kind":"concealed","value":"••••••••"},{"label":"user","kind":"text","value":"me"}]})";
    // Edit makes two requests. This answers the first and only has to supply the id; the printed
    // JSON comes from the second reply.
    const Reply lookup{200, R"({"id":"NEW-1","title":"Forum"})"};
    struct Case {
        Words words;
        std::vector<Reply> replies;
        bool reveal;
    };
    const Case kCases[] = {
        {{"--json", "item", "create", "title=Forum", "password=P-secret"}, {{201, saved}}, false},
        {{"--format", "json", "item", "create", "title=Forum", "--reveal"}, {{201, saved}}, true},
        {{"--json", "item", "edit", "Forum", "password=P-secret"}, {lookup, {200, saved}}, false},
        {{"--json", "item", "edit", "Forum", "--reveal", "notes=n"}, {lookup, {200, saved}}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        // Both sides are parsed first, so the layout of the printed JSON does not matter here.
        EXPECT_EQ(json::parse(r.out), json::parse(c.reveal ? saved : hidden));
        // Each reply stands for one expected request, so this also catches an additional call.
        EXPECT_EQ(api.requests().size(), c.replies.size());
        // --reveal is the tool's own and never reaches the body.
        EXPECT_EQ(api.requests().back().body.find("reveal"), std::string::npos);
    }
}

// The id in the PUT path comes from the lookup reply and not from the word typed: Mail is looked
// up, ID-9 is changed.
TEST_F(ItemChangesTest, EditLooksTheItemUpThenPutsTheBodyById) {
    struct Case {
        std::string name;
        Words words;
        std::string lookup;
        std::string body;
    };
    // Empty pieces of --remove-field are dropped before the rest is trimmed: "PIN, Code,," gives
    // PIN and Code, but the blank piece in "a,  ,b" survives as an empty label. An empty --tags is
    // sent as [] and not left out. The vault goes into the lookup's query and stays out of the
    // body. In "title=T" followed by "Bank of Åland" the assignment is passed over when the item
    // word is sought.
    const Case kCases[] = {
        {"fields and flags", {"item", "edit", "Mail", "username=new", "--title", "Mail 2", "--url=https://m.example"},
         "GET /v1/items/Mail", R"({"username":"new","title":"Mail 2","url":"https:\/\/m.example"})"},
        {"only favorite", {"item", "update", "Mail", "--favorite"}, "GET /v1/items/Mail", R"({"favorite":true})"},
        {"empty tags", {"item", "edit", "Mail", "--tags", ""}, "GET /v1/items/Mail", R"({"tags":[]})"},
        {"remove fields", {"item", "edit", "--remove-field", "PIN, Code,,", "Mail"}, "GET /v1/items/Mail",
         R"({"removeFields":["PIN","Code"]})"},
        {"blank label kept", {"item", "edit", "Mail", "--remove-field", "a,  ,b"}, "GET /v1/items/Mail",
         R"({"removeFields":["a","","b"]})"},
        {"vault narrows the lookup only", {"item", "edit", "Mail", "notes=x", "--vault", "Work"},
         "GET /v1/items/Mail?vault=Work", R"({"notes":"x"})"},
        {"the item word is the first plain word", {"item", "edit", "title=T", "Bank of Åland"},
         "GET /v1/items/Bank%20of%20Åland", R"({"title":"T"})"},
        {"a flag's value is not an assignment", {"item", "edit", "Mail", "--notes", "user=x"}, "GET /v1/items/Mail",
         R"({"notes":"user=x"})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // First the lookup, then the saved item. The title differs between the two, so "Updated
        // Mail 2" proves that the second reply is the one printed.
        StubApi api({{200, R"({"id":"ID-9","title":"Mail"})"}, {200, R"({"id":"ID-9","title":"Mail 2"})"}});
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Updated Mail 2 (ID-9)\n");
        EXPECT_THAT(api.lines(), ElementsAre(c.lookup, "PUT /v1/items/ID-9"));
        EXPECT_EQ(api.requests()[1].body, c.body);
    }
}

// The replies are queued in the order generate, lookup, save. In another order the tool would read
// the generated password from the wrong reply. The lookup reply holds nothing but an id, which is
// all the PUT needs.
TEST_F(ItemChangesTest, EditGeneratesBeforeLookingTheItemUp) {
    StubApi api({kGenerated, {200, R"({"id":"ID-9"})"}, {200, R"({"id":"ID-9","title":"Mail"})"}});
    const QvrResult r = run(api, {"item", "edit", "Mail", "--generate-password"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(api.lines(), ElementsAre("POST /v1/generate", "GET /v1/items/Mail", "PUT /v1/items/ID-9"));
    EXPECT_EQ(api.requests()[2].body, R"({"password":"Generated-20-chars-xx"})");
}

// Ends with status 1 in each case; `lines` is the complete list of requests that went out before
// the refusal.
TEST_F(ItemChangesTest, EditRefusals) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Reply> replies;
        std::string err;
        std::vector<std::string> lines;
    };
    const std::string usage = "Usage: qvr item edit <item> [field=value…] [--title T] [--url U] [--tags a,b]\n";
    const std::string nothing = "Nothing to change. Pass field=value, --title, --url, --notes or --tags.\n";
    // An edit with nothing to change is refused without a lookup. Generation runs before the item
    // word is checked, so "--generate-password" without an item still posts once and then gets the
    // usage text. If the generate reply has no password, as with "[]", the body stays empty and
    // the edit ends as nothing to change. The text for an unknown item is the one in the 404
    // reply.
    const Case kCases[] = {
        {"item word only", {"item", "edit", "Mail"}, {}, nothing, {}},
        {"no item word", {"item", "edit", "title=X"}, {}, usage, {}},
        {"generation still asked first", {"item", "edit", "--generate-password"}, {kGenerated}, usage, {"POST /v1/generate"}},
        {"generation without password leaves nothing", {"item", "edit", "Mail", "--generate-password"}, {{200, "[]"}},
         nothing, {"POST /v1/generate"}},
        {"unknown item", {"item", "edit", "Nope", "title=X"}, {{404, R"({"error":"No item matches “Nope”."})"}},
         "No item matches “Nope”.\n", {"GET /v1/items/Nope"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(api.lines(), c.lines);
    }
}

}  // namespace
}  // namespace quenvar::testing
