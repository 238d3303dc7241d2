// Resource reads: the URI forms, agent gating whatever the client's kind, and the reply envelope.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/McpFixture.h"

namespace quenvar {
namespace {

using json::Json;
using testing::McpTest;
using ::testing::ElementsAre;

class McpResourcesTest : public McpTest {
protected:
    /// The content of a successful read, or a test failure.
    Json read(const std::string& uri, const APIClient* who = nullptr) {
        auto result = server->readResource(uri, who ? *who : agent);
        if (auto* error = std::get_if<LocalServer::APIError>(&result)) {
            ADD_FAILURE() << uri << ": " << error->message();
            return nullptr;
        }
        return std::get<Json>(result);
    }
    /// The status and message of a failed read.
    std::pair<int, std::string> failure(const std::string& uri) {
        auto result = server->readResource(uri, agent);
        if (auto* error = std::get_if<LocalServer::APIError>(&result)) return {error->status(), error->message()};
        ADD_FAILURE() << uri << " was served";
        return {0, ""};
    }
};

TEST_F(McpResourcesTest, VaultListCountsAgentVisibleItemsAndReadsUnderEveryTolerantSpelling) {
    for (int i = 0; i < 3; ++i) addItem("visible " + std::to_string(i));
    addItem("hidden 1", false);
    addItem("hidden 2", false);
    const Json want = Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 3}},
                                   {{"id", work.id.upper()}, {"name", "Work"}, {"items", 0}}});
    for (const char* uri : {"qvr://vaults", "qvr://vaults/", "qvr:////vaults//", "vaults", "qvr://qvr://vaults",
                            "vaultsqvr://"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(read(uri), want);
    }
    const APIClient cli = client(APIClient::Kind::cli);
    EXPECT_EQ(read("qvr://vaults", &cli), want);
    ASSERT_FALSE(service->activity.empty());
    EXPECT_EQ(service->activity[0].action, "read resource");
    EXPECT_EQ(service->activity[0].detail, "vaults");
}

TEST_F(McpResourcesTest, UnservedURIsAreQuotedAsReceived) {
    for (const std::string uri : {"QVR://vaults", "qvr://Vaults", "qvr://vault", "qvr://vault/", "qvr://item",
                                  "qvr://vaults/extra", "", "https://example.com/vaults", "qvr://items/x"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(failure(uri), std::make_pair(404, "Unknown resource " + uri));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpResourcesTest, LockedReadsFailAndAskForUnlockOncePerRead) {
    service->store = nullptr;
    for (const char* uri : {"qvr://vaults", "qvr://nothing"}) {
        SCOPED_TRACE(uri);
        service->unlockRequests.clear();
        EXPECT_EQ(failure(uri), std::make_pair(423, std::string("Quenvar is locked. Ask the user to unlock the app.")));
        EXPECT_THAT(service->unlockRequests, ElementsAre("Claude"));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpResourcesTest, ReadReplyAndError) {
    addItem("one");
    Json reply = rpc("resources/read", {{"uri", "qvr://vaults/"}});
    ASSERT_EQ(reply["result"]["contents"].size(), 1u);
    const Json& content = reply["result"]["contents"][0];
    EXPECT_EQ(content["uri"], "qvr://vaults/");  // as requested
    EXPECT_EQ(content["mimeType"], "application/json");
    EXPECT_EQ(content["text"], json::writePretty(read("qvr://vaults")));
    EXPECT_NE(content["text"].get<std::string>().find("\n  {"), std::string::npos);  // pretty

    reply = rpc("resources/read", Json::object());
    EXPECT_EQ(reply["error"], Json({{"code", -32002}, {"message", "Unknown resource "}}));
    reply = rpc("resources/read", {{"uri", 7}});
    EXPECT_EQ(reply["error"]["message"], "Unknown resource ");
    service->store = nullptr;
    reply = rpc("resources/read", {{"uri", "qvr://vaults"}});
    EXPECT_EQ(reply["error"], Json({{"code", -32002}, {"message", "Quenvar is locked. Ask the user to unlock the app."}}));
}

}  // namespace
}  // namespace quenvar
