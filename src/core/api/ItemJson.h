#pragma once
// Every JSON shape in which items, attached files, vaults and the results of item operations
// leave the server, over REST and MCP alike, so that a client meets one item in one form
// everywhere. Ids are upper-case UUID text, dates whole-second ISO 8601 UTC, kinds and categories
// their raw values; secrets are in clear (masking is the client's business). None of these throws.
//
//   summary      14 keys: id title category urls username hasTotp favorite tags agentAccess vaultId
//                vault hasDocument createdAt updatedAt           (lists, search results)
//   full         the summary + password notes fields documents, and totp (the current code) when
//                the one-time secret parses                        (one item)
//   vaultJSON    id name symbol travelSafe items (active items the client may see in it)
//   documentJSON itemId label fileName contentBase64 size
//   findingJSON  kind itemId title detail                          (audit findings)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/APIClient.h"
#include "json/Json.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/Vault.h"
#include "tools/Vudududuza.h"
#include "util/Time.h"

namespace quenvar {
class VaultStore;
}

namespace quenvar::api {

/// The item summary object. Reads the store only for the vault's name (hidden vaults included).
json::Json summary(const VaultStore& store, const Item& item);
/// The full item object; the one-time code is the one for now().
json::Json full(const VaultStore& store, const Item& item);
/// The vault object for the calling client (agents count only items marked for agent access).
json::Json vaultJSON(const VaultStore& store, const Vault& vault, const APIClient& client);
/// The document object of an item's file field.
json::Json documentJSON(const Uuid& itemId, const Field& file);
/// The byte count of a file field's content read as strict standard base64; 0 when it is not.
std::int64_t documentSize(const Field& file);
/// The file name shown for a file field: its own, or its label when it has none.
const std::string& shownFileName(const Field& file);
/// True for a field of kind file with content: the fields offered as documents.
bool isPresentDocument(const Field& field);
/// One audit finding with the title of its item (the empty text when the item is gone).
json::Json findingJSON(const VaultStore& store, const VudududuzaReport::Finding& finding);

/// {id, title, trashed: true}.
json::Json trashReply(const Item& item);
/// {code, secondsRemaining}.
json::Json totpReply(std::string code, std::int64_t secondsRemaining);
/// {label, value, kind, itemId}.
json::Json fieldReply(std::string_view label, std::string_view value, FieldKind kind, const Uuid& itemId);
/// {value, itemId, title, field}.
json::Json readReply(std::string_view value, const Item& item, std::string_view field);
/// {fileName, contentBase64, passphrase, expiresAt (null without expiry)}.
json::Json shareReply(std::string_view fileName, std::string_view fileBytes, std::string_view passphrase,
                      const std::optional<Timestamp>& expiresAt);

}  // namespace quenvar::api
