#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"
#include "model/Item.h"
#include "model/Vault.h"
#include "model/VaultJson.h"
#include "model/VaultSettings.h"

namespace quenvar {

/// The decrypted content of a vault file: its vaults, the items of all vaults in one list (both in
/// stored order), and its settings. Ids are neither checked for uniqueness nor cross-checked.
struct VaultPayload {
    std::vector<Vault> vaults;
    std::vector<Item> items;
    VaultSettings settings;

    friend bool operator==(const VaultPayload&, const VaultPayload&) = default;
};

/// The payload object; all three keys always.
json::Json toJson(const VaultPayload& payload);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const VaultPayload& payload);
/// Reads a payload object: vaults, items and settings required; one unreadable vault or item fails
/// the whole payload. Throws json::JsonError.
VaultPayload vaultPayloadFromJson(const json::Json& value, const VaultJson::Path& at = {});

/// The payload as the vault file seals it: compact, keys sorted.
std::string encodePayload(const VaultPayload& payload);
/// The payload pretty-printed with sorted keys (the JSON export).
std::string encodePayloadPretty(const VaultPayload& payload);
/// Reads a payload from JSON text, whole or not at all. Throws json::JsonError.
VaultPayload decodePayload(std::string_view text);
/// As decodePayload, for a text followed by json::kReadPadding readable bytes (a payload just
/// decrypted): read where it lies, without a copy of the secrets.
VaultPayload decodePaddedPayload(std::string_view text);

}  // namespace quenvar
