// Built against the server library alone, without the MCP endpoint or any other area on top of it:
// that it links at all is the check that the server needs nothing of MCP. Its requests go through
// real sockets, and an endpoint of its own stands in for a mounted protocol.

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "server/Endpoint.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"

namespace quenvar {
namespace {

using testing::exchange;
using testing::requestText;
using testing::ServerHarness;

class EchoEndpoint : public Endpoint {
public:
    HTTPResponse handle(const HTTPRequest& request, const APIClient& client) override {
        return HTTPResponse::json({{"client", client.name}, {"body", request.body}});
    }
};

TEST(ServerAloneTest, AnswersRestWithoutMcp) {
    ServerHarness h;
    auto status = exchange(h.port(), {requestText("GET", "/v1/status")});
    EXPECT_EQ(status.status, 200) << status.raw;
    EXPECT_EQ(status.body, R"({"app":"Quenvar","autofill":{},"locked":true,"vault":null,"version":"1.2.3"})");

    // Nothing is mounted at /mcp, so it is one more vault route, which wants the vault unlocked.
    const std::string token = h.pairDirectly(APIClient::Kind::agent);
    auto mcp = exchange(h.port(), {requestText("POST", "/mcp", {"Authorization: Bearer " + token}, "{}")});
    EXPECT_EQ(mcp.status, 423) << mcp.raw;
}

TEST(ServerAloneTest, MountedEndpointGetsAuthenticatedPosts) {
    ServerHarness h;
    h.onMain([&] { h.server->router().mount("/echo", std::make_shared<EchoEndpoint>()); });
    const std::string token = h.pairDirectly(APIClient::Kind::cli, "tester");
    const std::string auth = "Authorization: Bearer " + token;

    auto echoed = exchange(h.port(), {requestText("POST", "/echo", {auth}, "hello")});
    EXPECT_EQ(echoed.status, 200) << echoed.raw;
    EXPECT_EQ(echoed.body, R"({"body":"hello","client":"tester"})");
    EXPECT_EQ(exchange(h.port(), {requestText("GET", "/echo", {auth})}).status, 405);
    EXPECT_EQ(exchange(h.port(), {requestText("POST", "/echo", {}, "hello")}).status, 401);
}

}  // namespace
}  // namespace quenvar
