// Reads back the system's own JSON export into one target vault.

#include <unordered_map>

#include "model/VaultPayload.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {

ImportResult quenvarJSON(std::string_view bytes, const Uuid& vaultId) {
    return quenvarJSON(bytes, vaultId, UnpackBudget());
}

ImportResult quenvarJSON(std::string_view bytes, const Uuid& vaultId, UnpackBudget copies) {
    // The driver has bounded the size; the vault coder's reader bounds the nesting.
    VaultPayload payload = decodePayload(bytes);
    ImportResult result;
    result.source = ImportSource::quenvarJSON;
    const bool severalVaults = payload.vaults.size() >= 2;
    // Of two vaults listed with one id, the first names it.
    std::unordered_map<Uuid, std::string> names;
    for (const Vault& v : payload.vaults) names.emplace(v.id, v.name);
    if (severalVaults) {
        for (const Vault& v : payload.vaults) result.groups.push_back(v.name);
    }
    result.items.reserve(payload.items.size());
    for (Item& item : payload.items) {
        if (item.trashedAt) continue;
        item.id = Uuid::random();
        if (severalVaults) {
            if (auto it = names.find(item.vaultId); it != names.end()) {
                // Copied into every item: one long name above many small items would grow without bound.
                copies.spendOnCopies(it->second.size(), "its vault names, repeated for every item,");
                item.tags.push_back(it->second);
            }
        }
        item.vaultId = vaultId;
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
