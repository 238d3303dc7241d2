// Integer arguments of MCP tools and REST bodies, through real sockets: a JSON number with an
// integral value is that integer however it is written (clients whose numbers are all floating
// point send 7.0); a fraction, a number past 64 bits or a text counts as no integer at all.

#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/Json.h"
#include "mcp/McpEndpoint.h"
#include "store/VaultStore.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"

namespace quenvar {
namespace {

using json::Json;

constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

// How a number N is written, and whether it reads as the integer N.
struct NumberForm {
    std::string pattern;  // "N" stands for the digits of the number
    bool integral;
};
const NumberForm kForms[] = {
    {"N", true},     {"N.0", true},   {"Ne0", true},      {"N.000e0", true}, {"N0e-1", true},
    {"N.5", false},  {"\"N\"", false}, {"1e300", false},  {"[N]", false},    {"true", false},
    {"null", false},
};

std::string written(const std::string& pattern, int n) {
    std::string out = pattern;
    for (std::size_t at; (at = out.find('N')) != std::string::npos;) out.replace(at, 1, std::to_string(n));
    return out;
}

// One integer argument of a tool or route: the body around it, and what the reply shows of it.
struct Argument {
    std::string name;
    int value;
    std::string bodyBefore;  // the rest of the body, then `"name":` and the number
    // True when the reply shows the argument as read (false: as absent).
    bool (*read)(const Json& reply);
};

bool lengthRead(const Json& reply) { return reply["password"].get<std::string>().size() == 12; }
bool wordsRead(const Json& reply) {
    const std::string password = reply["password"].get<std::string>();
    return std::count(password.begin(), password.end(), '-') == 4;  // five words; the random mode has no symbols here
}
bool expiryRead(const Json& reply) { return reply["expiresAt"].is_string(); }

class IntegerArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = VaultStore::create(h.dir / "vault.qvr", "Home", "pw", kSecretKey, 2);
        itemId = h.onMain([&] {
            store->payload().items.clear();
            Item item(store->payload().vaults.front().id, ItemCategory::login, "Mail");
            item.agentAccess = true;
            store->add(item);
            h.service->store = store.get();
            McpEndpoint::attach(h.server->router());  // as serve mounts it
            return item.id.upper();
        });
        cli = h.pairDirectly(APIClient::Kind::cli, "cli");
        agent = h.pairDirectly(APIClient::Kind::agent, "agent");
    }

    testing::RawReply post(const std::string& target, const std::string& token, const std::string& body) {
        return testing::exchange(h.port(), {testing::requestText("POST", target,
                                                                 {"Authorization: Bearer " + token,
                                                                  "Content-Type: application/json"},
                                                                 body)});
    }
    // The REST reply to a body.
    Json rest(const std::string& target, const std::string& body) {
        const auto reply = post(target, cli, body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body);
    }
    // The tool's text read as JSON (generate_password answers with the bare password).
    Json tool(const std::string& name, const std::string& arguments) {
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name +
                                 R"(","arguments":{)" + arguments + "}}}";
        const auto reply = post("/mcp", agent, body);
        EXPECT_EQ(reply.status, 200);
        const Json result = json::parse(reply.body)["result"];
        EXPECT_FALSE(result.value("isError", true)) << reply.body;
        const std::string text = result["content"][0]["text"].get<std::string>();
        if (name == "generate_password") return Json{{"password", text}};
        return json::parse(text);
    }

    std::unique_ptr<VaultStore> store;  // outlives the harness's main thread
    testing::ServerHarness h;
    std::string itemId;
    std::string cli, agent;
};

TEST_F(IntegerArgumentsTest, IntegralNumbersAreIntegersInToolsAndBodies) {
    const Argument kRest[] = {
        {"length", 12, R"("symbols":false,)", lengthRead},
        {"words", 5, R"("symbols":false,)", wordsRead},
        {"expiresDays", 7, R"("passphrase":"a b c d",)", expiryRead},
    };
    const Argument kTools[] = {
        {"length", 12, R"("symbols":false,)", lengthRead},
        {"words", 5, R"("symbols":false,)", wordsRead},
        {"expires_days", 7, R"("passphrase":"a b c d","id":")" + itemId + R"(",)", expiryRead},
        {"expiresDays", 7, R"("passphrase":"a b c d","id":")" + itemId + R"(",)", expiryRead},
    };
    for (const NumberForm& form : kForms) {
        for (const Argument& a : kRest) {
            const std::string body = "{" + a.bodyBefore + "\"" + a.name + "\":" + written(form.pattern, a.value) + "}";
            SCOPED_TRACE("REST " + body);
            const std::string target = a.name == "expiresDays" ? "/v1/items/" + itemId + "/share" : "/v1/generate";
            EXPECT_EQ(a.read(rest(target, body)), form.integral);
        }
        for (const Argument& a : kTools) {
            const std::string arguments = a.bodyBefore + "\"" + a.name + "\":" + written(form.pattern, a.value);
            SCOPED_TRACE("MCP " + arguments);
            const std::string name = a.name.starts_with("expires") ? "share_item" : "generate_password";
            EXPECT_EQ(a.read(tool(name, arguments)), form.integral);
        }
    }
}

TEST_F(IntegerArgumentsTest, ANumberNoDoubleHoldsMakesTheBodyUnreadable) {
    // REST reads an unreadable body as empty: the share is made, without expiry.
    EXPECT_FALSE(expiryRead(rest("/v1/items/" + itemId + "/share", R"({"expiresDays":1e400})")));
    EXPECT_EQ(rest("/v1/generate", R"({"length":1e400})")["password"].get<std::string>().size(), 20u);
    const auto reply = post("/mcp", agent,
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"generate_password",)"
                            R"("arguments":{"length":1e400}}})");
    EXPECT_EQ(reply.status, 400);
    EXPECT_THAT(reply.body, ::testing::HasSubstr("Bad JSON"));
}

}  // namespace
}  // namespace quenvar
