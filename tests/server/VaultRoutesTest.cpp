// The vault and item routes through real sockets, with an in-process hosting service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "model/VaultJson.h"
#include "platform/Clock.h"
#include "share/SharedItemFile.h"
#include "share/Sharing.h"
#include "store/VaultStore.h"
#include "support/NestedJson.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"
#include "text/Base64.h"

namespace quenvar {
namespace {

using json::Json;
using testing::RawReply;
using ::testing::ElementsAre;

constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";
constexpr const char* kTotpSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// Tests prepare items straight in the store with put and change, send requests with call, then
// look at the reply, at what the hosting service recorded, or at the file on disk through reopen.
// The service holds a plain pointer to the store, and both are touched through onMain once
// requests are running.
class VaultRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = VaultStore::create(h.dir / "vault.qvr", "Home", "pw", kSecretKey, 2);
        h.onMain([&] {
            // Starts from an empty item list, so that expected counts and listings contain only
            // what a test adds.
            store->payload().items.clear();
            h.service->store = store.get();
        });
        vaultId = store->payload().vaults.front().id;
        tokens[APIClient::Kind::browserExtension] = h.pairDirectly(APIClient::Kind::browserExtension, "browser");
        tokens[APIClient::Kind::agent] = h.pairDirectly(APIClient::Kind::agent, "agent");
        tokens[APIClient::Kind::cli] = h.pairDirectly(APIClient::Kind::cli, "cli");
    }

    // Sends one authorised request, with the token paired for the given kind. Without a kind it is
    // the cli, which also sees items that are closed to agents.
    RawReply call(const std::string& method, const std::string& target, APIClient::Kind kind = APIClient::Kind::cli,
                  const std::string& body = {}) {
        return testing::exchange(h.port(),
                                 {testing::requestText(method, target, {"Authorization: Bearer " + tokens[kind]}, body)});
    }
    Json jsonOf(const RawReply& reply) { return json::parse(reply.body); }
    // The fallback text makes a reply without an error member fail a comparison readably.
    std::string error(const RawReply& reply) { return jsonOf(reply).value("error", std::string("(no error)")); }

    /// Adds an item (saved) and returns it.
    Item put(const std::string& title, bool agentAccess = false, ItemCategory category = ItemCategory::login) {
        // Goes to the store and not through a route, so it leaves no entry in calls() or
        // activity(), and tests can compare those lists exactly.
        return h.onMain([&] {
            Item item(vaultId, category, title);
            item.agentAccess = agentAccess;
            store->add(item);
            return item;
        });
    }
    // Edits a copy, writes it back over the stored item with the same id and saves. The id must
    // exist, because the looked-up optional is dereferenced unchecked. Like put, it records no
    // activity.
    template <class Fn>
    void change(const Uuid& id, Fn fn) {
        h.onMain([&] {
            Item item = *store->item(id);
            fn(item);
            for (Item& stored : store->payload().items)
                if (stored.id == id) stored = item;
            store->save();
        });
    }
    // Returns a copy taken on the main thread, so the test can walk it while the server keeps
    // running.
    std::vector<std::string> calls() {
        return h.onMain([&] { return h.service->calls; });
    }
    std::vector<ActivityEntry> activity() {
        return h.onMain([&] { return h.service->activity; });
    }
    // Opens a second store from the file, so it shows only what has really been saved, not what
    // the running store holds in memory.
    std::unique_ptr<VaultStore> reopen() { return VaultStore::unlock(h.dir / "vault.qvr", "pw", kSecretKey); }

    std::unique_ptr<VaultStore> store;  // outlives the harness's main thread
    testing::ServerHarness h;
    Uuid vaultId;
    std::map<APIClient::Kind, std::string> tokens;
};

// Runs one table of requests as each client kind against an unlocked vault, then once more with no
// store, when every row must answer 423 whatever it would have answered before.
TEST_F(VaultRoutesTest, EveryRouteByClientKindLockedAndUnlocked) {
    const Item shared = put("Shared", true);
    // The item gets a password, a code secret and a file, so that the totp, fields, document and
    // files rows have something to return.
    change(shared.id, [](Item& item) {
        item.setField("password", "pw", FieldKind::concealed);
        item.setField("one-time password", kTotpSecret, FieldKind::totp);
        item.fields.push_back(Field::make("scan", "QUJD", FieldKind::file, "scan.pdf"));
    });
    const Item hidden = put("Private");
    change(hidden.id, [](Item& item) { item.setField("password", "secret", FieldKind::concealed); });

    // One request, with the status expected for each of the three client kinds.
    struct Row {
        std::string method, target, body;
        int extension, agent, cli;
    };
    const std::string hiddenId = hidden.id.upper();
    // Rows run in order against the same store, so DELETE comes last: it trashes the item that the
    // rows above it name by id. An agent gets 403 for a hidden item named by id, but 404 when a
    // reference names it by title.
    const Row kRows[] = {
        {"GET", "/v1/vaults", "", 200, 200, 200},
        {"GET", "/v1/vaults/Personal", "", 200, 200, 200},
        {"GET", "/v1/read?ref=qvr://Shared/password", "", 200, 200, 200},
        {"GET", "/v1/read?ref=qvr://Private/password", "", 200, 404, 200},
        {"GET", "/v1/vudududuza", "", 200, 200, 200},
        {"GET", "/v1/items", "", 200, 200, 200},
        {"POST", "/v1/items", "{}", 201, 201, 201},
        {"GET", "/v1/items/Shared", "", 200, 200, 200},
        {"GET", "/v1/items/" + hiddenId, "", 200, 403, 200},
        {"PATCH", "/v1/items/" + hiddenId, R"({"notes":"x"})", 200, 403, 200},
        {"PUT", "/v1/items/Shared", R"({"notes":"x"})", 200, 200, 200},
        {"GET", "/v1/items/Shared/totp", "", 200, 200, 200},
        {"GET", "/v1/items/Shared/fields/password", "", 200, 200, 200},
        {"GET", "/v1/items/Shared/document", "", 200, 200, 200},
        {"GET", "/v1/items/Shared/files?field=scan.pdf", "", 200, 200, 200},
        {"POST", "/v1/items/Shared/share", R"({"passphrase":"p"})", 200, 200, 200},
        {"DELETE", "/v1/items/" + hiddenId, "", 200, 403, 200},
    };
    // Pairs each kind with a pointer to its column, so row.*want picks the expected status without
    // a branch per kind.
    const std::pair<APIClient::Kind, int Row::*> kKinds[] = {{APIClient::Kind::browserExtension, &Row::extension},
                                                             {APIClient::Kind::agent, &Row::agent},
                                                             {APIClient::Kind::cli, &Row::cli}};
    for (const auto& [kind, want] : kKinds) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(rawValue(kind)) + " " + row.method + " " + row.target);
            const RawReply reply = call(row.method, row.target, kind, row.body);
            EXPECT_EQ(reply.status, row.*want) << reply.body;
            EXPECT_EQ(reply.headers.at("Content-Type"), "application/json");
        }
        // The DELETE row has trashed the hidden item. Without the restore, later cli rows that
        // name it by id would get 404 instead of 200.
        h.onMain([&] { store->restore(hidden.id); });
    }

    // A service without a store is what the routes treat as a locked vault.
    h.onMain([&] { h.service->store = nullptr; });
    for (const Row& row : kRows) {
        SCOPED_TRACE("locked " + row.method + " " + row.target);
        const RawReply reply = call(row.method, row.target, APIClient::Kind::cli, row.body);
        EXPECT_EQ(reply.status, 423);
        EXPECT_EQ(error(reply), "The vault is locked. Unlock Quenvar and try again.");
    }
    // Each of the 17 locked requests asks the host to unlock exactly once, and the unlocked rounds
    // before them asked for nothing.
    EXPECT_EQ(h.onMain([&] { return h.service->unlockRequests.size(); }), std::size(kRows));
}

TEST_F(VaultRoutesTest, DispatchByPathSegmentsAndMethod) {
    put("Mail");
    // A request sent as the cli, with the status and error text it must produce.
    struct Case {
        std::string method, target;
        int status;
        std::string error;  // empty for a success
    };
    // Empty path segments are dropped, so //v1//items// is the list, while the case of path and
    // method matters. A wrong method on the item list gives 405, elsewhere 404. An item is looked
    // up before its action: POST to the unknown Nothing reports the missing item, POST to the
    // existing Mail reports no such route.
    const Case kCases[] = {
        {"GET", "/v1/items/", 200, ""},
        {"GET", "//v1//items//", 200, ""},
        {"GET", "/V1/items", 404, "No such route"},
        {"get", "/v1/items", 404, "No such route"},
        {"HEAD", "/v1/items", 404, "No such route"},
        {"GET", "/v1", 404, "No such route"},
        {"GET", "/v2/items", 404, "No such route"},
        {"GET", "/v1/nothing", 404, "No such route"},
        {"POST", "/v1/vaults", 404, "No such route"},
        {"GET", "/v1/vaults/Personal/x", 404, "No such route"},
        {"POST", "/v1/read?ref=qvr://Mail", 404, "No such route"},
        {"PUT", "/v1/items", 405, "Method not allowed"},
        {"DELETE", "/v1/items", 405, "Method not allowed"},
        {"GET", "/v1/read", 400, "Pass ?ref=qvr://Item/field"},
        {"GET", "/v1/read?ref=Mail/password", 400, "Pass ?ref=qvr://Item/field"},
        {"GET", "/v1/read/x?ref=qvr://Mail", 400, "Pass ?ref=qvr://Item/field"},
        {"GET", "/v1/vudududuza/anything/else", 200, ""},
        {"POST", "/v1/vudududuza", 404, "No such route"},
        {"POST", "/v1/items/Nothing", 404, "No item matches \u201CNothing\u201D."},
        {"POST", "/v1/items/Mail", 404, "No such route"},
        {"GET", "/v1/items/Mail/totp/x", 404, "No such route"},
        {"POST", "/v1/items/Mail/totp", 404, "No such route"},
        {"GET", "/v1/items/Mail/fields", 404, "No such route"},
        {"GET", "/v1/items/Mail/fields/a/b", 404, "No such route"},
        {"GET", "/v1/items/Mail/secrets/a", 404, "No such route"},
        {"GET", "/v1/items/Mail/share", 404, "No such route"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const RawReply reply = call(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (!c.error.empty()) {
            EXPECT_EQ(error(reply), c.error);
        }
    }
}

// Covers how the path segment after items is resolved: by id, by the start of an id, by title or
// by the start of a title, after percent-decoding and without regard to case.
TEST_F(VaultRoutesTest, ItemsAreNamedByIdPrefixTitleOrEncodedTitle) {
    // Git is also the start of GitHub. An exact title wins over a prefix, so "git" finds Git
    // alone, "gith" finds GitHub, and "gi" fits both and is refused.
    const Item git = put("Git");
    const Item github = put("GitHub");
    // A slash in a title has to arrive as %2F, since a plain one would split the path into another
    // segment.
    const Item slash = put("Work/Mail");
    const Item trashed = put("Old", true);
    h.onMain([&] { store->trash(trashed.id); });
    std::vector<Item> tests;
    // Twelve titles starting alike are more than the ambiguity message will list.
    for (int i = 0; i < 12; ++i) tests.push_back(put("Test " + std::to_string(i)));

    struct Case {
        std::string ref;
        int status;
        std::string title;
    };
    // Spaces around the decoded name are ignored. A trashed item is found neither by title nor by
    // id, and %zz, which is no valid escape, is taken literally as the name.
    const Case kCases[] = {
        {git.id.lower(), 200, "Git"},
        {github.id.upper().substr(0, 8), 200, "GitHub"},
        {"git", 200, "Git"},
        {"GIT", 200, "Git"},
        {"gith", 200, "GitHub"},
        {"Work%2FMail", 200, "Work/Mail"},
        {"work%2fm", 200, "Work/Mail"},
        {"%20%20gitHUB%20", 200, "GitHub"},
        {"Old", 404, ""},
        {trashed.id.upper(), 404, ""},
        {"%zz", 404, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ref);
        const RawReply reply = call("GET", "/v1/items/" + c.ref);
        ASSERT_EQ(reply.status, c.status) << reply.body;
        if (c.status == 200) {
            EXPECT_EQ(jsonOf(reply)["title"], c.title);
        }
    }
    EXPECT_EQ(error(call("GET", "/v1/items/%zz")), "No item matches \u201C%zz\u201D.");

    const RawReply ambiguous = call("GET", "/v1/items/gi");
    EXPECT_EQ(ambiguous.status, 409);
    EXPECT_EQ(error(ambiguous), "Several items match \u201Cgi\u201D: Git (" + git.id.upper() + "), GitHub (" +
                                    github.id.upper() + ")");
    // The message stops after ten candidates: Test 0 to Test 9 are named, Test 10 and Test 11 are
    // not.
    const std::string many = error(call("GET", "/v1/items/test"));
    EXPECT_THAT(many, ::testing::HasSubstr("Test 9 (" + tests[9].id.upper() + ")"));
    EXPECT_THAT(many, ::testing::Not(::testing::HasSubstr("Test 10")));

    // A hidden item named by id tells the agent why; the vault query narrows the lookup.
    EXPECT_EQ(call("GET", "/v1/items/" + git.id.upper(), APIClient::Kind::agent).status, 403);
    // An unknown vault is an error of its own, even though an item called Git exists.
    EXPECT_EQ(call("GET", "/v1/items/Git?vault=Personal").status, 200);
    EXPECT_EQ(error(call("GET", "/v1/items/Git?vault=Work")), "No vault matches \u201CWork\u201D.");
}

// Sets up 113 items (Mail, two notes and 110 bulk logins), enough to tell the default limit of 100
// from no limit.
TEST_F(VaultRoutesTest, ListFiltersLimitsAndTheirActivity) {
    const Item mail = put("Mail");
    change(mail.id, [](Item& item) {
        item.urls = {"https://mail.example.com"};
        item.tags = {"Work"};
    });
    put("Note", false, ItemCategory::secureNote);
    const Item shared = put("Shared note", true, ItemCategory::secureNote);
    for (int i = 0; i < 110; ++i) put("Bulk " + std::to_string(i));

    // Every use lists once and so adds one activity entry. The details checked at the end follow
    // the order of these calls, so a query added between them needs its entry there too.
    auto titles = [&](const std::string& query, APIClient::Kind kind = APIClient::Kind::cli) {
        const RawReply reply = call("GET", "/v1/items" + query, kind);
        EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
        std::vector<std::string> out;
        for (const Json& summary : jsonOf(reply)) out.push_back(summary["title"]);
        return out;
    };
    EXPECT_THAT(titles("?q=note"), ElementsAre("Note", "Shared note"));
    EXPECT_THAT(titles("?q=note", APIClient::Kind::agent), ElementsAre("Shared note"));
    // A url filter takes precedence over q: the bulk items match "Bulk", yet only Mail comes back.
    EXPECT_THAT(titles("?url=example.com&q=Bulk"), ElementsAre("Mail"));
    // An empty url still counts as a filter and matches nothing, unlike an empty limit, which is
    // ignored.
    EXPECT_THAT(titles("?url="), ElementsAre());
    // When both spellings are given, category wins over categories, so the notes are listed and
    // not the logins.
    EXPECT_THAT(titles("?category=secure-note&categories=login"), ElementsAre("Note", "Shared note"));
    EXPECT_THAT(titles("?categories=login&q=mail"), ElementsAre("Mail"));
    // An unknown category yields an empty list; it is not dropped, which would list everything.
    EXPECT_THAT(titles("?category=nonsense"), ElementsAre());
    EXPECT_THAT(titles("?tag=work"), ElementsAre("Mail"));
    // One matching tag of the comma-separated list is enough, since Mail has no tag "home".
    EXPECT_THAT(titles("?tags=WORK,%20home"), ElementsAre("Mail"));
    EXPECT_THAT(titles("?vault=personal&q=shared"), ElementsAre("Shared note"));
    EXPECT_EQ(titles("").size(), 100u);
    // A limit that is not a whole number falls back to the default of 100, as the two queries
    // after it also show.
    EXPECT_EQ(titles("?limit=abc").size(), 100u);
    EXPECT_EQ(titles("?limit=").size(), 100u);
    EXPECT_EQ(titles("?limit=1.5").size(), 100u);
    EXPECT_EQ(titles("?limit=+5").size(), 5u);
    EXPECT_EQ(titles("?limit=500").size(), 113u);
    // A number too large for 64 bits is still read as a very high limit, so all 113 items come
    // back; treated as unreadable it would have given 100.
    EXPECT_EQ(titles("?limit=99999999999999999999999").size(), 113u);
    // Zero and negative limits give an empty list and do not fall back to the default.
    EXPECT_THAT(titles("?limit=0"), ElementsAre());
    EXPECT_THAT(titles("?limit=-3"), ElementsAre());
    EXPECT_EQ(error(call("GET", "/v1/items?vault=Nowhere")), "No vault matches \u201CNowhere\u201D.");

    std::vector<std::string> details;
    for (const ActivityEntry& e : activity()) {
        EXPECT_EQ(e.action, "listed items");
        details.push_back(e.detail);
    }
    // The detail is the url if given, else q, else "all"; category, tag, vault and limit do not
    // appear in it. There are 19 entries for 19 listings, so the request for the unknown vault
    // recorded nothing.
    EXPECT_THAT(details, ElementsAre("note", "note", "example.com", "", "all", "mail", "all", "all", "all", "shared",
                                     "all", "all", "all", "all", "all", "all", "all", "all", "all"));
    EXPECT_EQ(activity().front().client, "cli");
}

// Follows one item through an agent's create, edit, emptied title and trashing, reopening the file
// along the way, then compares the order of everything the host was told.
TEST_F(VaultRoutesTest, CreateEditTrashSaveRecordAndNotifyInOrder) {
    RawReply created = call("POST", "/v1/items", APIClient::Kind::agent,
                            R"({"url":"https://www.example.com/login","username":"ann","category":"login"})");
    ASSERT_EQ(created.status, 201) << created.body;
    const Json item = jsonOf(created);
    EXPECT_EQ(item["title"], "example.com");
    // An item made by an agent is open to agents, or its maker could not read it back.
    EXPECT_EQ(item["agentAccess"], true);
    EXPECT_EQ(item["username"], "ann");
    const std::string id = item["id"];
    // The reply must come after the save: the item is already in the file.
    EXPECT_TRUE(reopen()->item(*Uuid::parse(id)).has_value());

    // Sets many members at once, some in conflict. The urls list wins over url, and removeFields
    // wins over the username in the same body. The strings "x, y", "API key" and "secret" become
    // two tags, apiCredential and concealed. The agent's attempt to set agentAccess to false has
    // no effect.
    const std::string body = R"({"title":"Mail","username":"bob","password":"pw","totp":")" + std::string(kTotpSecret) +
                             R"(","notes":"n","url":"https://a","urls":["https://b","https://c"],"tags":"x, y",)"
                             R"("favorite":true,"category":"API key","fields":[{"label":"pin","value":"1",)"
                             R"("kind":"secret"},{"label":"doc","value":"QUJD","kind":"file","fileName":"d.txt"}],)"
                             R"("removeFields":["username"],"vault":"ignored","agentAccess":false})";
    const RawReply edited = call("PUT", "/v1/items/" + id, APIClient::Kind::agent, body);
    ASSERT_EQ(edited.status, 200) << edited.body;
    const Json after = jsonOf(edited);
    EXPECT_EQ(after["title"], "Mail");
    EXPECT_EQ(after["category"], "apiCredential");
    EXPECT_EQ(after["urls"], Json({"https://b", "https://c"}));
    EXPECT_EQ(after["tags"], Json({"x", "y"}));
    EXPECT_EQ(after["favorite"], true);
    EXPECT_EQ(after["agentAccess"], true);
    EXPECT_EQ(after["password"], "pw");
    EXPECT_TRUE(after["username"].is_null());
    EXPECT_EQ(after["notes"], "n");
    EXPECT_TRUE(after.contains("totp"));
    EXPECT_EQ(after["documents"], Json::parse(R"([{"fileName":"d.txt","label":"doc","size":3}])"));
    // Files are listed under documents only, so pin is the last field although doc follows it in
    // the request.
    EXPECT_EQ(after["fields"].back(), Json({{"label", "pin"}, {"value", "1"}, {"kind", "concealed"}}));
    auto reopened = reopen();
    EXPECT_EQ(reopened->item(*Uuid::parse(id))->title, "Mail");
    // One request leaves one history entry, however many members it changes.
    EXPECT_EQ(reopened->item(*Uuid::parse(id))->history.size(), 1u);

    // An edit may empty the title; no default is filled in as it is on creation.
    const RawReply emptied = call("PATCH", "/v1/items/Mail", APIClient::Kind::agent, R"({"title":""})");
    EXPECT_EQ(jsonOf(emptied)["title"], "");

    const RawReply trashed = call("DELETE", "/v1/items/" + id, APIClient::Kind::agent);
    ASSERT_EQ(trashed.status, 200);
    EXPECT_EQ(trashed.body, R"({"id":")" + id + R"(","title":"","trashed":true})");
    // Deleting only marks the item: it is still in the file, though lookups no longer find it.
    EXPECT_TRUE(reopen()->item(*Uuid::parse(id))->isTrashed());
    EXPECT_EQ(call("GET", "/v1/items/" + id, APIClient::Kind::agent).status, 404);

    // Each of the four writes records its activity first and announces the change second. The GET
    // answered with 404 adds neither.
    EXPECT_THAT(calls(), ElementsAre("activity: saved item", "changed", "activity: updated item", "changed",
                                     "activity: updated item", "changed", "activity: moved to trash", "changed"));
    std::vector<std::string> details;
    for (const ActivityEntry& e : activity()) details.push_back(e.client + ": " + e.detail);
    // The last two details are empty because they show the title as it stood after the edit that
    // emptied it.
    EXPECT_THAT(details, ElementsAre("agent: example.com", "agent: Mail", "agent: ", "agent: "));
}

TEST_F(VaultRoutesTest, CreateDefaultsAndVaultChoice) {
    // A body that is not JSON is treated like an empty object, so the item is created with
    // defaults only.
    const Json login = jsonOf(call("POST", "/v1/items", APIClient::Kind::cli, "not json"));
    EXPECT_EQ(login["title"], "New login");
    EXPECT_EQ(login["agentAccess"], false);
    EXPECT_EQ(login["vault"], "Personal");
    EXPECT_EQ(login["fields"].size(), 3u);
    EXPECT_EQ(jsonOf(call("POST", "/v1/items", APIClient::Kind::cli, R"({"category":"wifi"})"))["title"],
              "New wi\u2011fi router");
    // A vault that is not a string is ignored and the default is used, whereas an empty string is
    // looked up as a name and refused.
    EXPECT_EQ(call("POST", "/v1/items", APIClient::Kind::cli, R"({"vault":5})").status, 201);
    EXPECT_EQ(error(call("POST", "/v1/items", APIClient::Kind::cli, R"({"vault":""})")),
              "No vault matches \u201C\u201D.");
    // With travel mode on and no vault marked travel safe, there is no vault left to put a new
    // item in.
    h.onMain([&] {
        store->payload().settings.travelMode = true;
        for (Vault& v : store->payload().vaults) v.travelSafe = false;
    });
    const RawReply noVault = call("POST", "/v1/items");
    EXPECT_EQ(noVault.status, 400);
    EXPECT_EQ(error(noVault), "No vault");
}

TEST_F(VaultRoutesTest, AFailedSaveIs500AndNeitherRecordedNorAnnounced) {
    const Item mail = put("Mail");
    // A directory where the vault file was: the atomic rename onto it fails.
    std::filesystem::remove(h.dir / "vault.qvr");
    // The inner directory keeps vault.qvr non-empty, so a plain remove cannot clear it out of the
    // way either.
    std::filesystem::create_directories(h.dir / "vault.qvr" / "blocker");
    // Create, edit and trash each have their own path to a save, so each is made to fail.
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/v1/items"}, {"PUT", "/v1/items/Mail"}, {"DELETE", "/v1/items/Mail"}}) {
        SCOPED_TRACE(method);
        if (method == "DELETE") {
            // Reading still works (marking used is best effort).
            EXPECT_EQ(call("GET", "/v1/items/Mail").status, 200);
        }
        const RawReply reply = call(method, target, APIClient::Kind::cli, "{}");
        EXPECT_EQ(reply.status, 500);
        EXPECT_FALSE(error(reply).empty());
    }
    // The only entry is the read made just before the DELETE. None of the three failed writes
    // shows up, neither as activity nor as a change.
    EXPECT_THAT(calls(), ElementsAre("activity: read item"));
}

// Reads one item through its code, field, document and reference routes, then checks which of
// these were recorded and that none of them marked the item as used.
TEST_F(VaultRoutesTest, OneTimeCodeFieldsDocumentsAndReferences) {
    const Item mail = put("Mail");
    change(mail.id, [](Item& item) {
        item.setField("password", "pw", FieldKind::concealed);
        item.setField("one-time password", kTotpSecret, FieldKind::totp);
        // The slash in the label checks that field routes decode %2F and that references accept a
        // label of several parts.
        item.setField("Login/pin", "42", FieldKind::text);
        item.fields.push_back(Field::make("Passport scan", "QUJD", FieldKind::file, "Scan.PDF"));
        item.notes = "remember";
    });
    const Item plain = put("Plain");
    // The item has a code field, but no code can be made from this text, so the route answers as
    // if there were none.
    change(plain.id, [](Item& item) { item.setField("one-time password", "1890 ?", FieldKind::totp); });

    const Json code = jsonOf(call("GET", "/v1/items/Mail/totp"));
    EXPECT_THAT(code["code"].get<std::string>(), ::testing::MatchesRegex("[0-9]{6}"));
    // The count runs from 30 down to 1; a code with 0 seconds left is not handed out.
    EXPECT_GE(code["secondsRemaining"].get<int>(), 1);
    EXPECT_LE(code["secondsRemaining"].get<int>(), 30);
    const RawReply noCode = call("GET", "/v1/items/Plain/totp");
    EXPECT_EQ(noCode.status, 404);
    EXPECT_EQ(error(noCode), "No one\u2011time password on this item");

    // A label as it is written in the path, with the value and kind the field must come back with.
    struct FieldCase {
        std::string label;
        std::string value, kind;
    };
    // Labels match without regard to case, and notes can be read like a field although the item
    // stores them separately. For the code field the value is the current code, not the secret
    // behind it.
    const FieldCase kFields[] = {
        {"password", "pw", "concealed"},
        {"PASSWORD", "pw", "concealed"},
        {"notes", "remember", "text"},
        {"Login%2Fpin", "42", "text"},
        {"one-time%20password", code["code"], "totp"},
    };
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.label);
        const RawReply reply = call("GET", "/v1/items/Mail/fields/" + c.label);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const Json field = jsonOf(reply);
        EXPECT_EQ(field["value"], c.value);
        EXPECT_EQ(field["kind"], c.kind);
        EXPECT_EQ(field["itemId"], mail.id.upper());
    }
    EXPECT_EQ(jsonOf(call("GET", "/v1/items/Mail/fields/Login%2Fpin"))["label"], "Login/pin");
    // The whole label is needed: "pin" does not find "Login/pin".
    EXPECT_EQ(error(call("GET", "/v1/items/Mail/fields/pin")), "No field \u201Cpin\u201D on \u201CMail\u201D");

    // The field parameter also matches a file name, ignoring case, and the reply gives the name as
    // stored. Four base64 characters without padding hold 3 bytes, hence the size.
    EXPECT_EQ(call("GET", "/v1/items/Mail/document?field=scan.pdf").body,
              R"({"contentBase64":"QUJD","fileName":"Scan.PDF","itemId":")" + mail.id.upper() +
                  R"(","label":"Passport scan","size":3})");
    EXPECT_EQ(error(call("GET", "/v1/items/Mail/files?field=nope")), "No file \u201Cnope\u201D on \u201CMail\u201D.");
    EXPECT_EQ(error(call("GET", "/v1/items/Plain/document")), "\u201CPlain\u201D has no attached file.");

    // The reference may be fully percent-encoded. Its parts are vault, item and then the label,
    // and the reply gives only the label's last part, "pin".
    const RawReply read = call("GET", "/v1/read?ref=qvr%3A%2F%2FPersonal%2FMail%2FLogin%2Fpin");
    EXPECT_EQ(read.body, R"({"field":"pin","itemId":")" + mail.id.upper() + R"(","title":"Mail","value":"42"})");
    // With three parts the first is taken as the vault, so Mail is looked up as a vault here and
    // not as an item.
    EXPECT_EQ(error(call("GET", "/v1/read?ref=qvr://Mail/Login/nope")),
              "No vault matches \u201CMail\u201D.");
    EXPECT_EQ(error(call("GET", "/v1/read?ref=qvr://Personal/Mail/Login/nope")),
              "No field \u201CLogin/nope\u201D on \u201CMail\u201D.");

    std::vector<std::string> lines;
    for (const ActivityEntry& e : activity()) lines.push_back(e.action + " | " + e.detail);
    // Nine successful reads give nine entries; the failed lookups left none. Field reads keep the
    // label as the client typed it, so PASSWORD stays in capitals, while the document is recorded
    // under its stored file name.
    EXPECT_THAT(lines, ElementsAre("read one\u2011time code | Mail", "read field | Mail / password",
                                   "read field | Mail / PASSWORD", "read field | Mail / notes",
                                   "read field | Mail / Login/pin", "read field | Mail / one-time password",
                                   "read field | Mail / Login/pin", "downloaded document | Mail / Scan.PDF",
                                   "read reference | Mail / pin"));
    // Reading a reference does not mark the item used; reading the item does (in memory: the
    // host writes the stamp later).
    auto used = [&] { return h.onMain([&] { return store->item(mail.id)->lastUsedAt.has_value(); }); };
    // None of the code, field, document and reference reads above has set the stamp.
    EXPECT_FALSE(used());
    call("GET", "/v1/items/Mail");
    EXPECT_TRUE(used());
}

// Seals one item three times: with a generated passphrase and an expiry, with a given passphrase
// and none, and with an expiry too far away to be written as a date.
TEST_F(VaultRoutesTest, ShareFileOpensWithTheReturnedPassphraseAndCarriesTheReturnedExpiry) {
    // The spaces and slashes would be awkward in a file name: the outer spaces are dropped and
    // each slash becomes a hyphen, giving "-etc-".
    const Item item = put(" /etc/ ");
    change(item.id, [](Item& i) { i.setField("password", "pw", FieldKind::concealed); });

    const Json share = jsonOf(call("POST", "/v1/items/" + item.id.upper() + "/share", APIClient::Kind::cli,
                                   R"({"expiresDays":7})"));
    EXPECT_EQ(share["fileName"], "-etc-.qvrshare");
    const std::string passphrase = share["passphrase"];
    EXPECT_THAT(passphrase, ::testing::MatchesRegex("[a-z]+-[a-z]+-[a-z]+-[a-z]+"));
    const std::string bytes(text::asText(*text::base64Decode(share["contentBase64"].get<std::string>())));
    // The expiry can be read without the passphrase, so the file's own value can be compared with
    // the one in the reply.
    const SharedItemFile file = SharedItemFile::fromJson(VaultJson::parse(bytes));
    ASSERT_TRUE(file.expiresAt.has_value());
    EXPECT_EQ(share["expiresAt"], formatISO8601(*file.expiresAt));
    EXPECT_EQ(Sharing::open(bytes, passphrase).password(), "pw");

    // The string "7" is not a number, so it is ignored and the share has no expiry. A given
    // passphrase comes back unchanged.
    const Json noExpiry = jsonOf(call("POST", "/v1/items/" + item.id.upper() + "/share", APIClient::Kind::cli,
                                      R"({"expiresDays":"7","passphrase":"given"})"));
    EXPECT_TRUE(noExpiry["expiresAt"].is_null());
    EXPECT_EQ(noExpiry["passphrase"], "given");

    // Nine million days are more than 24,000 years, well past the year 9999.
    const RawReply tooFar = call("POST", "/v1/items/" + item.id.upper() + "/share", APIClient::Kind::cli,
                                 R"({"expiresDays":9000000})");
    EXPECT_EQ(tooFar.status, 400);
    EXPECT_THAT(error(tooFar), ::testing::HasSubstr("outside the years 1 to 9999"));

    std::vector<std::string> actions;
    for (const ActivityEntry& e : activity()) actions.push_back(e.action + " | " + e.detail);
    // The activity keeps the title exactly, with its spaces and slashes, and the refused third
    // share is missing from it.
    EXPECT_THAT(actions, ElementsAre("shared item |  /etc/ ", "shared item |  /etc/ "));
}

// An agent's item counts and audit findings must leave out items closed to agents, or they would
// reveal that such items exist.
TEST_F(VaultRoutesTest, VaultsAndTheAuditFollowTheClientsView) {
    const Item weak = put("Weak", true);
    change(weak.id, [](Item& item) { item.setField("password", "abc", FieldKind::concealed); });
    const Item hidden = put("Hidden weak");
    change(hidden.id, [](Item& item) { item.setField("password", "abc", FieldKind::concealed); });

    const Json vaults = jsonOf(call("GET", "/v1/vaults", APIClient::Kind::agent));
    ASSERT_EQ(vaults.size(), 1u);
    EXPECT_EQ(vaults[0]["items"], 1);
    // A single vault comes back as an object, not a list, is found without regard to case, and
    // counts both items for the cli.
    EXPECT_EQ(jsonOf(call("GET", "/v1/vaults/personal"))["items"], 2);

    auto findingTitles = [&](APIClient::Kind kind) {
        // A set, because the same item may appear in more than one finding, and only the titles
        // matter here.
        std::set<std::string> titles;
        const RawReply reply = call("GET", "/v1/vudududuza", kind);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json report = jsonOf(reply);
        for (const Json& f : report["findings"]) titles.insert(f["title"].get<std::string>());
        return titles;
    };
    EXPECT_EQ(findingTitles(APIClient::Kind::agent), std::set<std::string>{"Weak"});
    EXPECT_EQ(findingTitles(APIClient::Kind::cli), (std::set<std::string>{"Weak", "Hidden weak"}));
    // Listing vaults and running the audit are not recorded, whichever client asks.
    EXPECT_TRUE(activity().empty());
}

// A member `levels` deep below the body's own object.
std::string bodyNested(std::size_t levels) { return R"({"title":"Deep","x":)" + testing::nestedJson(levels) + "}"; }

// The body's own object is one level, so 511 levels inside it reach the limit of 512 exactly and
// are accepted, while 512 inside it make 513 and are refused.
TEST_F(VaultRoutesTest, BodiesAreReadTo512LevelsAndRefusedDeeper) {
    auto reply = call("POST", "/v1/items", APIClient::Kind::cli, bodyNested(511));
    ASSERT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(jsonOf(reply)["title"], "Deep");

    // Never read as {}: that would make "New login" as if it had been asked for.
    for (const std::string target : {"/v1/items", "/v1/generate"}) {
        SCOPED_TRACE(target);
        reply = call("POST", target, APIClient::Kind::cli, bodyNested(512));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(error(reply), "The request body is nested more than 512 levels deep.");
    }
    // Only the first, accepted body made an item; the refused ones left nothing behind.
    EXPECT_EQ(h.onMain([&] { return store->payload().items.size(); }), 1u);
}

}  // namespace
}  // namespace quenvar
