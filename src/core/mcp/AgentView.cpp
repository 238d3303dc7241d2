/*
 * Reduces a client to its agent form, and counts for each visible vault the items that form may
 * see.
 */
#include "mcp/AgentView.h"

#include <unordered_map>

#include "api/ItemLookup.h"
#include "store/VaultStore.h"

namespace quenvar::mcp {

APIClient agentView(const APIClient& client) {
    APIClient agent = client;
    agent.kind = APIClient::Kind::agent;
    agent.tokenHash.clear();
    return agent;
}

json::Json vaultEntries(const VaultStore& store, const APIClient& agent) {
    std::unordered_map<Uuid, std::int64_t> counts;
    for (const Item* item : api::candidates(store, agent)) ++counts[item->vaultId];
    json::Json list = json::Json::array();
    for (const Vault& vault : store.visibleVaults()) {
        // operator[] yields 0 for a vault with no candidates, so an empty vault is still listed.
        list.push_back({{"id", vault.id.upper()}, {"name", vault.name}, {"items", counts[vault.id]}});
    }
    return list;
}

}  // namespace quenvar::mcp
