// Tool execution: the common frame, each tool's result and activity, and agent gating.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/McpFixture.h"
#include "mcp/MCPTools.h"
#include "tools/Vudududuza.h"

namespace quenvar {
namespace {

using json::Json;
using testing::McpTest;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class McpToolCallsTest : public McpTest {
protected:
    LocalServer::ToolResult call(const std::string& name, const Json& arguments = Json::object(),
                                 const APIClient* who = nullptr) {
        return server->callTool(name, arguments, who ? *who : agent);
    }
    /// The text of a successful call, parsed.
    Json data(const std::string& name, const Json& arguments = Json::object(), const APIClient* who = nullptr) {
        auto result = call(name, arguments, who);
        EXPECT_FALSE(result.isError) << result.text;
        return json::parse(result.text);
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& entry : service->activity) out.push_back(entry.action + ": " + entry.detail);
        return out;
    }
};

std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const Json& tool : MCPTools::definitions()) names.push_back(tool["name"]);
    return names;
}

TEST_F(McpToolCallsTest, LockedVaultAnswersEveryNameAndAsksForUnlockOncePerCall) {
    service->store = nullptr;
    std::vector<std::string> names = catalogueNames();
    names.insert(names.end(), {"create_item", "no_such_tool", ""});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        service->unlockRequests.clear();
        auto result = call(name, {{"id", "x"}});
        EXPECT_EQ(result, (LocalServer::ToolResult{"Quenvar is locked. Ask the user to unlock the app, then try again.", true}));
        EXPECT_THAT(service->unlockRequests, ElementsAre("Claude"));
    }
    EXPECT_TRUE(service->activity.empty());
    EXPECT_EQ(service->changes, 0);

    server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir.path()), {}, "4.5.6");
    EXPECT_TRUE(call("generate_password").isError);
}

TEST_F(McpToolCallsTest, NamesOutsideTheCatalogueAreUnknown) {
    for (const char* name : {"Search_Items", "search_items ", "create", "", "tools/call"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name), (LocalServer::ToolResult{std::string("Unknown tool ") + name, true}));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpToolCallsTest, ToolsCallWrapsTheOutcomeAsTextContent) {
    Json reply = rpc("tools/call", {{"name", "nope"}});
    EXPECT_EQ(reply["result"], Json::parse(R"({"content":[{"type":"text","text":"Unknown tool nope"}],"isError":true})"));
    reply = rpc("tools/call", {{"name", "generate_password"}, {"arguments", {{"length", 24}}}});
    EXPECT_EQ(reply["result"]["isError"], false);
    EXPECT_EQ(reply["result"]["content"][0]["text"].get<std::string>().size(), 24u);
    // Arguments that are not an object count as none.
    reply = rpc("tools/call", {{"name", "generate_password"}, {"arguments", Json::array({1})}});
    EXPECT_EQ(reply["result"]["content"][0]["text"].get<std::string>().size(), 20u);
}

TEST_F(McpToolCallsTest, GeneratePassword) {
    const std::string fiveWords = "[A-Z][a-z]*[0-9]{0,2}(-[A-Z][a-z]*[0-9]{0,2}){4}";
    struct Case {
        std::string name;
        Json arguments;
        std::size_t length;  // 0: a passphrase
    };
    const Case kCases[] = {
        {"defaults", Json::object(), 20},
        {"words 0 stays random", {{"words", 0}}, 20},
        {"negative words stay random", {{"words", -3}}, 20},
        {"five words", {{"words", 5}}, 0},
        {"length as text is ignored", {{"length", "32"}}, 20},
        {"length", {{"length", 40}, {"symbols", false}, {"digits", false}}, 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = call("generate_password", c.arguments);
        EXPECT_FALSE(result.isError);
        if (c.length == 0) {
            EXPECT_THAT(result.text, MatchesRegex(fiveWords));
        } else {
            EXPECT_EQ(result.text.size(), c.length);
            EXPECT_THAT(result.text, ::testing::Not(MatchesRegex(fiveWords)));
        }
    }
    EXPECT_THAT(call("generate_password", {{"length", 40}, {"symbols", false}, {"digits", false}}).text,
                MatchesRegex("[A-Za-z]{40}"));
    EXPECT_EQ(service->activity.size(), std::size(kCases) + 1);
    EXPECT_EQ(service->activity.at(0).action, "generated password");
    EXPECT_EQ(service->activity.at(0).detail, "");
    EXPECT_EQ(service->activity.at(0).client, "Claude");
}

TEST_F(McpToolCallsTest, ListVaultsCountsAgentVisibleActiveItemsOfVisibleVaults) {
    addItem("a");
    addItem("b");
    addItem("hidden", false);
    Item trashed = addItem("trashed");
    store->trash(trashed.id);
    addItem("w", true, ItemCategory::login, &work);
    const APIClient cli = client(APIClient::Kind::cli, "qvr");
    EXPECT_EQ(data("list_vaults", Json::object(), &cli),
              Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 2}},
                           {{"id", work.id.upper()}, {"name", "Work"}, {"items", 1}}}));
    EXPECT_THAT(actions(), ElementsAre("listed vaults: "));
    EXPECT_EQ(service->activity[0].client, "qvr");

    store->payload().settings.travelMode = true;  // Work is not travel-safe
    EXPECT_EQ(data("list_vaults"), Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 2}}}));
}

TEST_F(McpToolCallsTest, VudududuzaSummaryOfNoAgentVisibleItems) {
    Item hidden = addItem("weak but hidden", false);
    hidden.setField("password", "1234", FieldKind::concealed);
    store->update(hidden, false);
    Json summary = data("vudududuza_summary");
    EXPECT_EQ(summary["counts"], Json::object());
    EXPECT_EQ(summary["findings"], Json::array());
    EXPECT_EQ(summary["score"], Vudududuza::offlineReport(std::vector<Item>{}).score);
    EXPECT_THAT(actions(), ElementsAre("vudududuza summary: "));
}

TEST_F(McpToolCallsTest, VudududuzaSummaryCountsEveryFindingAndListsTheFirst100) {
    for (int i = 0; i < 150; ++i) {
        Item item(personal.id, ItemCategory::login, "Weak " + std::to_string(i));
        item.agentAccess = true;
        item.setField("password", "pw" + std::to_string(i), FieldKind::concealed);
        store->payload().items.push_back(item);
        Item hidden(personal.id, ItemCategory::login, "Hidden " + std::to_string(i));
        hidden.setField("password", "pw" + std::to_string(i), FieldKind::concealed);  // would be reused
        store->payload().items.push_back(hidden);
    }
    Json summary = data("vudududuza_summary");
    EXPECT_EQ(summary["counts"], Json({{"weak", 150}}));
    ASSERT_EQ(summary["findings"].size(), 100u);
    const Json& first = summary["findings"][0];
    EXPECT_EQ(first["kind"], "weak");
    EXPECT_EQ(first["itemId"], store->payload().items[0].id.upper());
    EXPECT_EQ(first["title"], "Weak 0");
    EXPECT_TRUE(first["detail"].is_string());
    EXPECT_EQ(first.size(), 4u);
    EXPECT_LT(summary["score"].get<int>(), 100);
}

}  // namespace
}  // namespace quenvar
