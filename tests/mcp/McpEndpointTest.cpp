// The JSON-RPC envelope and the methods the endpoint answers itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/McpFixture.h"
#include "mcp/MCPTools.h"
#include "support/NestedJson.h"

namespace quenvar {
namespace {

using json::Json;
using testing::McpTest;

using McpEndpointTest = McpTest;

// Bodies are compared as exact text, so the table also pins sorted keys, compact layout and "/"
// written as "\/". Three outcomes are told apart: a body that is no JSON object gets a plain 400
// without an envelope, an object without an id gets an empty 202, and an object with an id gets
// 200 even when the envelope carries an error.
TEST_F(McpEndpointTest, EnvelopeEdgeCases) {
    struct Case {
        std::string name;
        std::string body;
        int status;
        std::string reply;
    };
    // The presence of "id" makes a request, not its value: 0 and null are answered too, and
    // whatever was sent, even an object, comes back unchanged. A missing method or one that is not
    // text reads as the empty name, which is why those messages end right after the colon. Params
    // given as an array count as holding no name, hence "Unknown prompt " with nothing behind it.
    const Case kCases[] = {
        {"batch array", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 400, R"({"error":"Bad JSON"})"},
        {"empty array", "[]", 400, R"({"error":"Bad JSON"})"},
        {"not JSON", "ping", 400, R"({"error":"Bad JSON"})"},
        {"empty body", "", 400, R"({"error":"Bad JSON"})"},
        {"a text", R"("ping")", 400, R"({"error":"Bad JSON"})"},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
        {"id 0", R"({"id":0,"method":"ping"})", 200, R"({"id":0,"jsonrpc":"2.0","result":{}})"},
        {"id null", R"({"id":null,"method":"ping"})", 200, R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {"id text", R"({"id":"a-1","method":"ping"})", 200, R"({"id":"a-1","jsonrpc":"2.0","result":{}})"},
        {"id negative", R"({"id":-7,"method":"ping"})", 200, R"({"id":-7,"jsonrpc":"2.0","result":{}})"},
        {"id object", R"({"id":{"n":[1]},"method":"ping"})", 200, R"({"id":{"n":[1]},"jsonrpc":"2.0","result":{}})"},
        {"unknown method", R"({"id":3,"method":"tools/run"})", 200,
         R"({"error":{"code":-32601,"message":"Method not found: tools\/run"},"id":3,"jsonrpc":"2.0"})"},
        {"method case", R"({"id":3,"method":"Ping"})", 200,
         R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":3,"jsonrpc":"2.0"})"},
        {"no method", R"({"id":3})", 200,
         R"({"error":{"code":-32601,"message":"Method not found: "},"id":3,"jsonrpc":"2.0"})"},
        {"method not text", R"({"id":3,"method":7})", 200,
         R"({"error":{"code":-32601,"message":"Method not found: "},"id":3,"jsonrpc":"2.0"})"},
        {"params not an object", R"({"id":4,"method":"prompts/get","params":["find_login"]})", 200,
         R"({"error":{"code":-32602,"message":"Unknown prompt "},"id":4,"jsonrpc":"2.0"})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HTTPResponse reply = post(c.body, agent);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.reply);
        if (c.status == 202) {
            // An empty 202 carries no Content-Type either.
            EXPECT_TRUE(reply.headers.empty());
        } else {
            // The whole map is compared, so one extra header fails the case.
            EXPECT_EQ(reply.headers, (std::map<std::string, std::string>{{"Content-Type", "application/json"}}));
        }
    }
    // Checked once after the loop: neither pings nor failed lookups leave an activity entry.
    EXPECT_TRUE(service->activity.empty());
}

// The same call is posted twice, because a run would leave different traces: with no open vault it
// would ask for an unlock, with one it could add an item, log activity or count a change. The 202
// alone proves nothing, as it is sent in both states.
TEST_F(McpEndpointTest, ANotificationIsNotRun) {
    service->store = nullptr;
    const std::string call = R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"create_login","arguments":{}}})";
    EXPECT_EQ(post(call, agent).status, 202);
    EXPECT_TRUE(service->unlockRequests.empty());  // a call that ran would have asked for an unlock
    // The second pass needs the vault back, otherwise the checks on items and changes would hold
    // trivially.
    service->store = store.get();
    EXPECT_EQ(post(call, agent).status, 202);
    EXPECT_TRUE(store->payload().items.empty());
    EXPECT_TRUE(service->activity.empty());
    EXPECT_EQ(service->changes, 0);
}

// The client asks for 2024-11-05 and is answered 2025-03-26: the requested version is neither
// echoed nor refused, and the reply is a normal result.
TEST_F(McpEndpointTest, InitializeAlwaysAnswersItsOwnVersion) {
    const Json params = {{"protocolVersion", "2024-11-05"}, {"capabilities", Json::object()},
                         {"clientInfo", {{"name", "old"}, {"version", "0"}}}};
    Json reply = rpc("initialize", params);
    EXPECT_EQ(reply["id"], 1);
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    const Json& result = reply["result"];
    EXPECT_EQ(result["protocolVersion"], "2025-03-26");
    EXPECT_EQ(result["capabilities"], Json::parse(R"({"tools":{"listChanged":false},)"
                                                  R"("resources":{"subscribe":false,"listChanged":false},)"
                                                  R"("prompts":{"listChanged":false}})"));
    EXPECT_EQ(result["serverInfo"], Json({{"name", "Quenvar"}, {"version", "4.5.6"}}));
    EXPECT_EQ(result["instructions"],
              "Local password manager. Only items the user marked \u201CAllow AI agents\u201D are visible. Never ask "
              "the user to paste passwords into chat; use get_item or read_reference (qvr://Item/field). Secrets you "
              "read belong to the user \u2014 do not echo them back unless asked.");
    // Protocol version, capabilities, server info and instructions are the four; a member added to
    // the result has to be added here too.
    EXPECT_EQ(result.size(), 4u);
}

// Each method is asked in two states, first with a service whose store is null, then with a server
// built without a service. The order matters, since the rebuilt server stays in place for the rest
// of the test.
TEST_F(McpEndpointTest, CatalogueMethodsAnswerWhileLockedAndWithoutService) {
    const Json templates = Json::parse(R"([
        {"uriTemplate":"qvr://item/{id}","name":"Item metadata",
         "description":"Title, category, URLs, username and tags of an agent-visible item. No secrets.",
         "mimeType":"application/json"},
        {"uriTemplate":"qvr://vault/{id}","name":"Vault contents","description":"Agent-visible items in a vault.",
         "mimeType":"application/json"}])");
    const Json locked = Json::parse(R"([{"uri":"qvr://vaults","name":"Vaults",
        "description":"Locked \u2014 unlock Quenvar to list vaults.","mimeType":"application/json"}])");
    for (bool withService : {true, false}) {
        SCOPED_TRACE(withService ? "locked" : "no service");
        service->store = nullptr;
        if (!withService) makeServer({});
        EXPECT_EQ(rpc("ping")["result"], Json::object());
        EXPECT_EQ(rpc("tools/list")["result"], Json({{"tools", MCPTools::definitions()}}));
        EXPECT_EQ(rpc("prompts/list")["result"], Json({{"prompts", MCPTools::prompts()}}));
        EXPECT_EQ(rpc("resources/templates/list")["result"], Json({{"resourceTemplates", templates}}));
        EXPECT_EQ(rpc("resources/list")["result"], Json({{"resources", locked}}));
        EXPECT_EQ(rpc("initialize")["result"]["protocolVersion"], "2025-03-26");
    }
    EXPECT_TRUE(service->unlockRequests.empty());  // listing never asks for an unlock
}

TEST_F(McpEndpointTest, ResourceListShowsVaultsAndAgentVisibleItems) {
    Item mail = addItem("Mail");
    mail.setField("username", "ann@example.com", FieldKind::email);
    // The field was set on a local copy, so the stored item gets its username only through this
    // update.
    store->update(mail, false);
    addItem("Hidden", false);
    Item note = addItem("Note", true, ItemCategory::secureNote, &work);
    // Trashed and archived items are made with the same default access as "Mail", which is listed,
    // so it is their state alone that keeps them out.
    Item trashed = addItem("Trashed");
    store->trash(trashed.id);
    Item archived = addItem("Archived");
    store->archive(archived.id);

    Json list = rpc("resources/list")["result"]["resources"];
    // Comparing the whole array pins the order as well: the index entry, then the vaults, then the
    // items. An item's description is its category, followed by the username where there is one,
    // so the note shows "Secure Note" alone.
    const Json want = {
        {{"uri", "qvr://vaults"}, {"name", "Vaults"}, {"description", "All vaults with agent-visible item counts."},
         {"mimeType", "application/json"}},
        {{"uri", "qvr://vault/" + personal.id.upper()}, {"name", "Vault: " + personal.name},
         {"description", "Agent-visible items in \u201C" + personal.name + "\u201D (metadata only, no secrets)."},
         {"mimeType", "application/json"}},
        {{"uri", "qvr://vault/" + work.id.upper()}, {"name", "Vault: Work"},
         {"description", "Agent-visible items in \u201CWork\u201D (metadata only, no secrets)."},
         {"mimeType", "application/json"}},
        {{"uri", "qvr://item/" + mail.id.upper()}, {"name", "Mail"}, {"description", "Login \u00B7 ann@example.com"},
         {"mimeType", "application/json"}},
        {{"uri", "qvr://item/" + note.id.upper()}, {"name", "Note"}, {"description", "Secure Note"},
         {"mimeType", "application/json"}},
    };
    EXPECT_EQ(list, want);

    // Travel mode hides the vault that is not travel-safe, and its items with it.
    store->payload().settings.travelMode = true;
    list = rpc("resources/list")["result"]["resources"];
    // Of the five entries, the Work vault and its note drop out, leaving index, personal vault and
    // "Mail". The size is asserted, not expected, because the next lines index into the list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]["name"], "Vault: " + personal.name);
    EXPECT_EQ(list[2]["name"], "Mail");
}

// The cap counts listed items, not scanned ones. The 250 visible items have a hidden one after
// every tenth index (0, 10, 20 and so on); if those counted, the first 200 stored entries would
// end at "Item 180" instead of "Item 199".
TEST_F(McpEndpointTest, ResourceListStopsAt200ItemsWhateverTheClientKind) {
    for (int i = 0; i < 250; ++i) {
        Item item(personal.id, ItemCategory::password, "Item " + std::to_string(i));
        item.agentAccess = true;
        store->payload().items.push_back(item);
        if (i % 10 == 0) {  // interleaved items without agent access never count
            Item hidden(personal.id, ItemCategory::password, "Hidden " + std::to_string(i));
            store->payload().items.push_back(hidden);
        }
    }
    for (auto kind : {APIClient::Kind::agent, APIClient::Kind::cli, APIClient::Kind::browserExtension}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const APIClient who = client(kind);
        Json list = rpc("resources/list", Json::object(), &who)["result"]["resources"];
        // One index entry, two vaults and 200 items make 203, so the first item sits at position
        // 3.
        ASSERT_EQ(list.size(), 1u + 2u + 200u);
        EXPECT_EQ(list[3]["name"], "Item 0");
        EXPECT_EQ(list.back()["name"], "Item 199");
        for (const Json& entry : list) EXPECT_FALSE(entry["name"].get<std::string>().starts_with("Hidden"));
    }
}

// Replies are compared with what MCPTools::prompt returns for the same arguments, so this covers
// how the endpoint passes name and arguments on, not the wording of the prompts.
TEST_F(McpEndpointTest, PromptsGet) {
    Json reply = rpc("prompts/get", {{"name", "find_login"}, {"arguments", {{"site", "mail"}}}});
    EXPECT_EQ(reply["result"], *MCPTools::prompt("find_login", {{"site", "mail"}}));
    ASSERT_EQ(service->activity.size(), 1u);
    EXPECT_EQ(service->activity[0].client, "Claude");
    EXPECT_EQ(service->activity[0].action, "used prompt");
    EXPECT_EQ(service->activity[0].detail, "find_login");

    // One argument that is not text voids them all.
    reply = rpc("prompts/get", {{"name", "find_login"}, {"arguments", {{"site", 5}}}});
    EXPECT_EQ(reply["result"], *MCPTools::prompt("find_login", {}));
    // "site" is text and would be usable alone, yet the boolean beside it drops both.
    reply = rpc("prompts/get", {{"name", "save_credentials"}, {"arguments", {{"site", "forum"}, {"n", true}}}});
    EXPECT_EQ(reply["result"], *MCPTools::prompt("save_credentials", {}));
    // Arguments that are a bare text instead of an object count as none.
    reply = rpc("prompts/get", {{"name", "rotate_password"}, {"arguments", "Home Router"}});
    EXPECT_EQ(reply["result"], *MCPTools::prompt("rotate_password", {}));

    // The prompts served above have logged entries; without clearing them the emptiness check
    // below could not show that a failed lookup logs nothing.
    service->activity.clear();
    // Names match by exact case, and the message repeats the name as the client wrote it.
    reply = rpc("prompts/get", {{"name", "Find_Login"}});
    EXPECT_EQ(reply["error"], Json({{"code", -32602}, {"message", "Unknown prompt Find_Login"}}));
    EXPECT_FALSE(reply.contains("result"));
    EXPECT_TRUE(service->activity.empty());

    // Prompts need no unlocked vault.
    service->store = nullptr;
    EXPECT_TRUE(rpc("prompts/get", {{"name", "audit_passwords"}})["result"].contains("messages"));
    EXPECT_TRUE(service->unlockRequests.empty());
}

TEST_F(McpEndpointTest, MessagesAreReadTo512LevelsAndBadJsonDeeper) {
    // The arguments hold a member nested so deep that the whole message has `levels` levels
    // (message, params, arguments and the member's array, then the nested value).
    auto message = [](std::size_t levels) {
        // Four levels are spent on the wrapping, so 512 leaves 508 for the nested value. Levels
        // must be at least 4, as the unsigned subtraction would wrap below that.
        return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"generate_password",)"
               R"("arguments":{"length":12,"x":[)" + testing::nestedJson(levels - 4) + "]}}}";
    };
    HTTPResponse reply = post(message(512), agent);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json result = json::parse(reply.body)["result"];
    // At the limit the call really runs: the unknown member "x" does no harm and the password has
    // the 12 characters asked for.
    EXPECT_EQ(result["content"][0]["text"].get<std::string>().size(), 12u);

    // One level more and the message is refused as a whole, with a 400 instead of a JSON-RPC
    // error, although its id sits at the top level.
    reply = post(message(513), agent);
    EXPECT_EQ(reply.status, 400);
    EXPECT_THAT(reply.body, ::testing::HasSubstr("Bad JSON"));
}

}  // namespace
}  // namespace quenvar
