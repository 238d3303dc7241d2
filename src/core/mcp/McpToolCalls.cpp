// MCP tool execution. Every tool acts as an AI agent whatever kind of client asks, so it sees and
// changes only items marked for agent access; every outcome, failures included, is a text.

#include <exception>
#include <string>

#include "server/LocalServer.h"
#include "store/VaultStore.h"

namespace quenvar {
namespace {

constexpr const char* kLocked = "Quenvar is locked. Ask the user to unlock the app, then try again.";

}  // namespace

LocalServer::ToolResult LocalServer::callTool(const std::string& name, const json::Json&, const APIClient& client) {
    auto svc = service();
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client.name);
        return {kLocked, true};
    }
    return {"Unknown tool " + name, true};
}

}  // namespace quenvar
