#pragma once
// What agents, vaults and vault new do to an open vault: the user's part of agent access and of
// vault management, shared by the offline commands and the commands typed into serve.

#include <string>
#include <string_view>
#include <vector>

#include "model/Item.h"
#include "model/Vault.h"
#include "store/VaultStore.h"

namespace quenvar::host {

/// An item as the host lists it: its title, the name of its vault and its id.
struct ListedItem {
    Uuid id;
    std::string title;
    std::string vault;
};

/// The items agents may see, in store order.
std::vector<ListedItem> agentItems(const VaultStore& store);

struct AccessChange {
    std::vector<ListedItem> changed;  ///< items whose flag this turned over, in the order named
    std::vector<ListedItem> already;  ///< items that had the flag already
};
/// Sets agent access of every item a reference names, each as the local API names an item for
/// the command-line tool (id, exact title, unique start of a title or id). Every reference is
/// resolved before anything changes: an unknown or ambiguous one throws APIError with the
/// lookup's message and changes nothing. Each changed item is saved; throws VaultError (io,
/// crypto) when a save fails.
AccessChange setAgentAccess(VaultStore& store, const std::vector<std::string>& references, bool on);

/// The vaults shown to the user (travel mode hides some), with how many active items each holds.
struct ListedVault {
    Vault vault;
    std::size_t items = 0;
};
std::vector<ListedVault> listVaults(const VaultStore& store);

/// Adds a vault with the name trimmed of blanks and saves it. Throws std::runtime_error for an
/// empty name or one a vault has already (ignoring case), VaultError when saving fails.
Vault addVault(VaultStore& store, std::string_view name);

// The user's lines about an outcome; titles and names are shown defused.
std::string agentItemsText(const std::vector<ListedItem>& items);
std::string accessChangeText(const AccessChange& change, bool on);
std::string vaultsText(const std::vector<ListedVault>& vaults);
std::string vaultAddedText(const Vault& vault);

}  // namespace quenvar::host
