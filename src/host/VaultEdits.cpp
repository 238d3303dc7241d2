/*
 * Lists and changes agent access and vaults in an open VaultStore, and words the outcome for the
 * user. The operations take the store and return small structs with copies of ids, titles and
 * names; the text functions work from those structs alone and never touch the store. A change is
 * checked in full first and reaches the store in a single call at the end, so a refused request
 * leaves the store as it was.
 */
#include "VaultEdits.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "Transfer.h"
#include "api/ItemLookup.h"
#include "text/Unicode.h"

namespace quenvar::host {
namespace {

// The titles and vault names in the messages below go through shown() here; text added without
// this helper would reach the terminal raw.
std::string inQuotes(std::string_view text) { return "“" + shown(text) + "”"; }

APIClient clientOfKind(APIClient::Kind kind) {
    APIClient client;
    client.kind = kind;
    return client;
}

// Looks through the whole payload, so the vault of an item is named even when travel mode hides
// it. An id that no vault has gives an empty name.
std::string vaultName(const VaultStore& store, const Uuid& vaultId) {
    for (const Vault& v : store.payload().vaults) {
        if (v.id == vaultId) return v.name;
    }
    return {};
}

ListedItem listed(const VaultStore& store, const Item& item) { return {item.id, item.title, vaultName(store, item.vaultId)}; }

std::string itemLine(const ListedItem& item) {
    return "  " + inQuotes(item.title) + " in " + inQuotes(item.vault) + "  " + item.id.upper();
}

// Joins the titles as a sentence does: one gives “A”, two give “A” and “B”, three give “A”, “B”
// and “C”.
std::string titles(const std::vector<ListedItem>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + inQuotes(items[i].title);
    }
    return text;
}

}  // namespace

std::vector<ListedItem> agentItems(const VaultStore& store) {
    std::vector<ListedItem> out;
    // Asks the API lookup for an agent's candidates instead of testing the flag here, so the list
    // follows the same rule that the lookup applies to agents.
    for (const Item* item : api::candidates(store, clientOfKind(APIClient::Kind::agent))) out.push_back(listed(store, *item));
    return out;
}

AccessChange setAgentAccess(VaultStore& store, const std::vector<std::string>& references, bool on) {
    // The user names items as qvr does; the agent rule of the lookup does not apply to the owner.
    const APIClient owner = clientOfKind(APIClient::Kind::cli);
    std::vector<Item> named;
    std::unordered_set<Uuid> seen;
    for (const std::string& reference : references) {
        Item item = api::locate(store, reference, std::nullopt, owner);
        // Two references may name one item, say by its title and by its id. It is kept once, at
        // its first place, so it is neither changed nor reported twice.
        if (seen.insert(item.id).second) named.push_back(std::move(item));
    }
    AccessChange change;
    std::vector<Uuid> changing;
    for (const Item& item : named) {
        // Items that already have the wanted setting are reported but left out of the save.
        if (item.agentAccess == on) {
            change.already.push_back(listed(store, item));
            continue;
        }
        changing.push_back(item.id);
        change.changed.push_back(listed(store, item));
    }
    // One save for the whole command: a failed save leaves none of the named items changed on disk.
    if (!changing.empty()) store.setAgentAccess(changing, on);
    return change;
}

std::vector<ListedVault> listVaults(const VaultStore& store) {
    std::vector<ListedVault> out;
    for (const Vault& v : store.visibleVaults()) out.push_back({v, 0});
    for (const Item* item : store.activeItemPointers()) {
        auto it = std::find_if(out.begin(), out.end(), [&](const ListedVault& l) { return l.vault.id == item->vaultId; });
        // An item whose vault is not among the visible ones finds no entry and is not counted.
        if (it != out.end()) ++it->items;
    }
    return out;
}

Vault addVault(VaultStore& store, std::string_view name) {
    // Trimmed before the comparison, so “ work ” clashes with an existing “Work”.
    const std::string trimmed = text::trimWhitespaceAndNewlines(name);
    if (trimmed.empty()) throw std::runtime_error("A vault needs a name, as in “vault new Work”.");
    // Every vault counts, also one travel mode hides: --vault-name picks vaults by name.
    for (const Vault& v : store.payload().vaults) {
        if (text::equalsIgnoringCase(v.name, trimmed)) {
            throw std::runtime_error("There is a vault named " + inQuotes(v.name) + " already; choose another name.");
        }
    }
    Vault vault = Vault::make(trimmed, "folder", false);
    store.addVault(vault);
    return vault;
}

std::string agentItemsText(const std::vector<ListedItem>& items) {
    if (items.empty()) return "AI agents see no item. Type “agents on ITEM” to let them see one.";
    std::string text = items.size() == 1 ? "AI agents may see 1 item:" : "AI agents may see " + std::to_string(items.size()) + " items:";
    for (const ListedItem& item : items) text += "\n" + itemLine(item);
    return text;
}

// Either list may be empty, and with both filled the sentences follow each other: “AI agents may
// now see “Mail”. Agents could already see “Bank”.” Two empty lists give an empty text.
std::string accessChangeText(const AccessChange& change, bool on) {
    std::string text;
    if (!change.changed.empty()) {
        text = (on ? "AI agents may now see " : "AI agents no longer see ") + titles(change.changed) + ".";
    }
    if (!change.already.empty()) {
        text += std::string(text.empty() ? "" : " ") + (on ? "Agents could already see " : "Agents could not see ") +
                titles(change.already) + (on ? "." : " anyway.");
    }
    return text;
}

std::string vaultsText(const std::vector<ListedVault>& vaults) {
    std::string text = "Vaults:";
    for (const ListedVault& v : vaults) {
        text += "\n  " + inQuotes(v.vault.name) + "  " + std::to_string(v.items) + (v.items == 1 ? " item" : " items") +
                "  " + v.vault.id.upper();
    }
    return vaults.empty() ? "No vault is shown (travel mode hides every vault)." : text;
}

std::string vaultAddedText(const Vault& vault) {
    return "Added the vault " + inQuotes(vault.name) + ".";
}

}  // namespace quenvar::host
