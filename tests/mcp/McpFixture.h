#pragma once
// MCP tests without sockets: a server that is built but not started with the MCP endpoint mounted,
// a fake hosting service, a quick vault with a second vault, and clients of every kind. Messages go
// through handleMCP.

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json/Json.h"
#include "mcp/McpEndpoint.h"
#include "model/Item.h"
#include "server/LocalServer.h"
#include "store/VaultStore.h"
#include "support/FakeVaultService.h"
#include "support/TempDir.h"

namespace quenvar {
inline void PrintTo(const McpEndpoint::ToolResult& result, std::ostream* os) {
    *os << (result.isError ? "error: " : "ok: ") << result.text;
}
}  // namespace quenvar

namespace quenvar::testing {

class McpTest : public ::testing::Test {
protected:
    using Json = json::Json;

    void SetUp() override {
        makeServer(service);
        store = VaultStore::create(dir / "vault.json", "Family", "correct horse", kSecretKey, 2);
        work = Vault::make("Work", "briefcase", false);
        store->payload().vaults.push_back(work);
        store->payload().items.clear();  // no starter items: each test says what it holds
        store->save();
        personal = store->payload().vaults.front();
        service->store = store.get();
    }

    /// A new server over `svc` (none: no hosting service) with a new endpoint mounted.
    void makeServer(std::weak_ptr<VaultService> svc) {
        server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir.path()), std::move(svc), "4.5.6");
        endpoint = McpEndpoint::attach(server->router());
    }

    static APIClient client(APIClient::Kind kind, std::string name = "Claude") {
        APIClient c;
        c.id = Uuid::random();
        c.name = std::move(name);
        c.kind = kind;
        c.tokenHash = "00";
        return c;
    }

    /// An item added to the payload (saved at once), agent-visible unless told otherwise.
    Item addItem(std::string title, bool agentAccess = true, ItemCategory category = ItemCategory::login,
                  const Vault* in = nullptr) {
        Item item((in ? *in : personal).id, category, std::move(title));
        item.agentAccess = agentAccess;
        store->payload().items.push_back(std::move(item));
        store->save();
        return store->payload().items.back();
    }

    /// The HTTP reply to one raw body.
    HTTPResponse post(const std::string& body, const APIClient& who) {
        HTTPRequest r{"POST", "/mcp", {}, {{"host", "127.0.0.1"}}, body};
        return endpoint->handleMCP(r, who);
    }

    /// The JSON-RPC envelope answering one message with id 1.
    Json rpc(const std::string& method, const Json& params = Json::object(), const APIClient* who = nullptr) {
        Json message = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
        HTTPResponse reply = post(json::writeSorted(message), who ? *who : agent);
        EXPECT_EQ(reply.status, 200);
        return json::parse(reply.body);
    }

    static constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

    TempDir dir;
    MainQueue main;
    std::shared_ptr<FakeVaultService> service = std::make_shared<FakeVaultService>();
    std::shared_ptr<LocalServer> server;
    std::shared_ptr<McpEndpoint> endpoint;
    std::unique_ptr<VaultStore> store;
    Vault personal;
    Vault work;
    APIClient agent = client(APIClient::Kind::agent);
};

}  // namespace quenvar::testing
