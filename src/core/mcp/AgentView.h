#pragma once
// What every MCP tool and resource sees, whatever kind of client asks: the client as an AI agent,
// and so only the items marked for agent access.

#include <string>

#include "json/Json.h"
#include "server/APIClient.h"

namespace quenvar {

class VaultStore;

namespace mcp {

/// The client with its kind set to agent and no token digest: the caller every tool passes on.
APIClient agentView(const APIClient& client);

/// One {id, name, items} map per visible vault, in order; `items` counts the vault's items that
/// `agent` (an agent view) may see. The list_vaults tool and the qvr://vaults resource.
json::Json vaultEntries(const VaultStore& store, const APIClient& agent);

}  // namespace mcp
}  // namespace quenvar
