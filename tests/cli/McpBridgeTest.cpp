/*
 * Feeds lines to `qvr mcp` on standard input and checks what it posts to /mcp and what it prints.
 * The bridge works line by line: a line holding a JSON object goes out as one POST, and a usable
 * reply comes back as one line of output. When a request fails, a message with an id gets a
 * JSON-RPC error and a notification gets nothing. The bridge then carries on with the next line,
 * and failed requests leave the exit status at 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The endpoint: answers requests with a result echoing the id and notifications with 202.
Reply endpoint(const StubApi::Request& r) {
    const json::Json message = json::parse(r.body);
    // The presence of "id" decides, not its value: a message with "id":null is still a request and
    // gets a result.
    if (!message.contains("id")) return {202, ""};
    // Sorted members come out as id, jsonrpc, result, the order in which the tests compare the
    // lines as text.
    return {200, json::writeSorted(json::Json{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", json::Json::object()}})};
}

class McpBridgeTest : public CliTest {};

TEST_F(McpBridgeTest, PostsEachMessageLineUnchangedAndPrintsTheReply) {
    StubApi api(endpoint);
    // Seven lines in all. The empty one, the one of blanks, the text that is not JSON and the
    // array are dropped without a request or any output. The three objects are posted, the last
    // one even though no newline ends it.
    const std::string input = "\n   \t\n"
                              "not json\n"
                              "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n"
                              "  {\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n"
                              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\r\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}";
    const QvrResult r = run(api, {"mcp", "ignored"}, {}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    // Three posts but two lines: the 202 with an empty body, sent for the notification, prints
    // nothing.
    EXPECT_EQ(r.out, lines({R"({"id":7,"jsonrpc":"2.0","result":{}})", R"({"id":null,"jsonrpc":"2.0","result":{}})"}));
    EXPECT_THAT(api.lines(), ElementsAre("POST /mcp", "POST /mcp", "POST /mcp"));
    const auto sent = api.requests();
    EXPECT_EQ(sent[0].body, "  {\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}");  // leading blanks kept
    // The carriage return before the newline belongs to the line ending and is not sent.
    EXPECT_EQ(sent[1].body, "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer test-token");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
}

TEST_F(McpBridgeTest, AnOverlongLineIsDroppedAndTheNextOneAnswered) {
    StubApi api(endpoint);
    // Apart from its length this is a valid request with id 1, so if it were posted, the endpoint
    // would answer it and the extra reply would show.
    const std::string overlong =
        R"({"jsonrpc":"2.0","id":1,"method":"ping","x":")" + std::string(65 * 1024 * 1024, 'a') + R"("})";
    QvrResult r = run(api, {"mcp"}, {}, overlong + "\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping"})" + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
    // Unended, at the end of the input.
    r = run(api, {"mcp"}, {}, overlong);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The stub has recorded both runs, and the one POST is that of id 2 in the first.
    EXPECT_THAT(api.lines(), ElementsAre("POST /mcp"));
}

TEST_F(McpBridgeTest, FailedRequestsGetJsonRpcErrorsAndTheBridgeGoesOn) {
    struct Case {
        std::string name;
        Reply reply;
        std::string message;
    };
    // The text after the status number is the "error" member of a JSON reply, or the body itself
    // when it is plain text. An empty body, or one that is not UTF-8, leaves it empty, and counts
    // as a failure even with status 200. A 401 gets the advice to pair instead.
    const Case kCases[] = {
        {"not paired", {401, R"({"error":"Not paired. Pair this client first."})"},
         "The qvr CLI is not paired. Ask the user to run `qvr pair <code>`."},
        {"forbidden host", {403, R"({"error":"Forbidden host"})"}, "Quenvar error 403: Forbidden host"},
        {"empty 200", {200, ""}, "Quenvar error 200: "},
        {"not UTF-8", {200, "\xFF"}, "Quenvar error 200: "},
        {"plain text error", {500, "boom"}, "Quenvar error 500: boom"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both messages are posted, so two replies are needed, but only the one with the id "a"
        // may lead to a line of output.
        StubApi api({c.reply, c.reply});
        const QvrResult r = run(api, {"mcp"}, {},
                                "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"tools/list\"}\n"
                                "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/x\"}\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(json::parse(r.out), (json::Json{{"jsonrpc", "2.0"}, {"id", "a"},
                                                   {"error", {{"code", -32000}, {"message", c.message}}}}));
        EXPECT_EQ(api.requests().size(), 2u);
    }
}

TEST_F(McpBridgeTest, AppNotRunningAndNoToken) {
    {
        StubApi api;
        const QvrResult r = run(api, {"mcp"}, {{"QVR_URL", deadBase()}},
                                "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n"
                                "{\"jsonrpc\":\"2.0\",\"method\":\"n\"}\n"
                                "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"ping\"}\n");
        EXPECT_EQ(r.status, 0);
        // Compared as text, so the member order jsonrpc, id, error matters here. The notification
        // between the two requests fails as well but leaves no line.
        EXPECT_EQ(r.out, lines({R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Quenvar app is not running. Ask the user to open it."}})",
                                R"({"jsonrpc":"2.0","id":8,"error":{"code":-32000,"message":"Quenvar app is not running. Ask the user to open it."}})"}));
    }
    {
        // Without a token the request still goes out; the server's 401 becomes the not-paired error.
        StubApi api([](const StubApi::Request& r) -> Reply {
            // Only an Authorization header without a token, with or without the trailing blank,
            // gets the 401. Anything else gets 500, whose message would fail the check below.
            return {r.header("authorization") == "Bearer" || r.header("authorization") == "Bearer " ? 401 : 500, "{}"};
        });
        const QvrResult r = run(api, {"mcp"}, {{"QVR_TOKEN", std::nullopt}},
                                "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
        EXPECT_EQ(json::parse(r.out)["error"]["message"], "The qvr CLI is not paired. Ask the user to run `qvr pair <code>`.");
        EXPECT_EQ(api.requests().size(), 1u);
    }
}

}  // namespace
}  // namespace quenvar::testing
