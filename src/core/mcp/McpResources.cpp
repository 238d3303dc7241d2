// MCP resource reads: read-only, secret-free views of the vault by URI, for every client kind
// limited to the items marked for agent access.

#include <string>

#include "server/LocalServer.h"
#include "store/VaultStore.h"

namespace quenvar {
namespace {

constexpr const char* kLocked = "Quenvar is locked. Ask the user to unlock the app.";

}  // namespace

std::variant<json::Json, LocalServer::APIError> LocalServer::readResource(const std::string& uri,
                                                                          const APIClient& client) {
    auto svc = service();
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client.name);
        return APIError(423, kLocked);
    }
    return APIError(404, "Unknown resource " + uri);
}

}  // namespace quenvar
