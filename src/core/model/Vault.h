#pragma once

#include <string>

#include "json/Json.h"
#include "model/VaultJson.h"
#include "util/Uuid.h"

namespace quenvar {

/// A named collection of items within the vault file; items point to it through Item::vaultId.
struct Vault {
    Uuid id;
    std::string name;
    /// The name of the vault's icon in the symbol image set ("house").
    std::string symbol;
    /// Stays visible while travel mode is on.
    bool travelSafe = false;

    /// A vault with a fresh random id.
    static Vault make(std::string name, std::string symbol, bool travelSafe);

    friend bool operator==(const Vault&, const Vault&) = default;
};

/// The vault object; all four keys always.
json::Json toJson(const Vault& vault);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const Vault& vault);
/// Reads a vault object: all four keys required. Throws json::JsonError.
Vault vaultFromJson(const json::Json& value, const VaultJson::Path& at = {});

}  // namespace quenvar
