// MCP resource reads: read-only, secret-free views of the vault by URI, for every client kind
// limited to the items marked for agent access.

#include <string>
#include <vector>

#include "api/ItemJson.h"
#include "api/ItemLookup.h"
#include "mcp/AgentView.h"
#include "mcp/McpEndpoint.h"
#include "store/VaultStore.h"
#include "text/Split.h"

namespace quenvar {
namespace {

constexpr const char* kLocked = "Quenvar is locked. Ask the user to unlock the app.";
constexpr const char* kUnknownVault = "Unknown vault";
constexpr const char* kItemNotShared = "Item not found or not shared with agents.";
constexpr std::string_view kScheme = "qvr://";

// Every "qvr://" goes, wherever it stands; the rest splits at "/" with empty pieces dropped, so
// "qvr://vaults/", "qvr:///vaults" and "vaults" all read the vault list.
std::vector<std::string> pathPieces(std::string_view given) {
    std::string uri;  // one pass, left to right, as a text replacement does it
    for (std::size_t at; (at = given.find(kScheme)) != std::string_view::npos;) {
        uri += given.substr(0, at);
        given.remove_prefix(at + kScheme.size());
    }
    uri += given;
    std::vector<std::string> pieces;
    for (const std::string_view piece : text::splitDroppingEmpty(uri, '/')) pieces.emplace_back(piece);
    return pieces;
}

}  // namespace

std::variant<json::Json, McpEndpoint::APIError> McpEndpoint::readResource(const std::string& uri,
                                                                          const APIClient& client) {
    auto svc = service();
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client.name);
        return APIError(423, kLocked);
    }
    svc.reset();

    const std::vector<std::string> pieces = pathPieces(uri);
    if (pieces.size() == 1 && pieces[0] == "vaults") {
        record(client.name, "read resource", "vaults");
        return mcp::vaultEntries(*store, mcp::agentView(client));
    }
    if (pieces.size() == 2 && pieces[0] == "vault") {
        Vault vault;
        try {
            vault = api::findVault(*store, pieces[1]);
        } catch (const APIError&) {
            return APIError(404, kUnknownVault);  // no match and several matches alike
        }
        json::Json items = json::Json::array();
        for (const Item* item : api::candidates(*store, mcp::agentView(client))) {
            if (item->vaultId == vault.id) items.push_back(api::summary(*store, *item));
        }
        record(client.name, "read resource", "vault " + vault.name);
        return json::Json{{"id", vault.id.upper()}, {"name", vault.name}, {"items", std::move(items)}};
    }
    if (pieces.size() == 2 && pieces[0] == "item") {
        // Ids only, in any letter case: a resource URI names one item, it does not search.
        if (const auto id = Uuid::parse(pieces[1])) {
            for (const Item* item : api::candidates(*store, mcp::agentView(client))) {
                if (item->id != *id) continue;
                record(client.name, "read resource", item->title);
                return api::summary(*store, *item);
            }
        }
        return APIError(404, kItemNotShared);
    }
    return APIError(404, "Unknown resource " + uri);
}

}  // namespace quenvar
