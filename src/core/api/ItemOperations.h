#pragma once
// The item operations behind both the REST routes and the MCP tools, so that each rule is written
// once: create, update, trash and share. They change the store (each change saves the vault) and
// return what the caller shows; recording activity and telling the host that the vault changed
// stay with the caller, after the operation succeeded. Refusals are APIError; store and sealing
// errors pass through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/APIClient.h"
#include "api/APIError.h"
#include "json/Json.h"
#include "model/Item.h"
#include "util/Eventually.h"
#include "util/Time.h"

namespace quenvar {
class VaultStore;
}

namespace quenvar::api {

struct CreateOptions {
    /// A login that ends up without a password gets a generated one (the MCP create tool).
    bool generateLoginPassword = false;
    /// The refusal (status 400) when the body names no vault and no vault is visible.
    std::string noVaultMessage = "No vault";
};

/// Makes a new item and adds it to the store: in the vault the body's `vault` text names
/// (findVault), else the first visible vault; of the body's `category` read leniently, else login;
/// starting from the category's template fields, then the whole body applied by the item-update
/// rules; an empty title becomes the primary website's host, else "New <category title>"; an
/// agent's item is marked for agent access. Returns the item as added. Throws findVault's errors,
/// APIError 400 when there is no vault, and the store's errors.
Item createItem(VaultStore& store, const json::Json& body, const APIClient& client, const CreateOptions& options = {});

/// Applies `body` to a copy of `item` and stores it with history kept (the store stamps the
/// update time). Returns the stored item. Throws the store's errors.
Item updateItem(VaultStore& store, const Item& item, const json::Json& body);

/// A sealed share file of one item.
struct SealedShare {
    std::string fileBytes;
    std::string passphrase;
    /// The expiry sealed into the file, read back from it, so a reply shows exactly that instant.
    std::optional<Timestamp> expiresAt;
};

/// A share days count must keep the expiry within the years 1 to 9999.
inline constexpr std::int64_t kMaxShareDays = 4'000'000;

/// Seals `item` under `passphrase` when it is given and not empty, else under a new four-word
/// passphrase, expiring `expiresInDays` days from now when given. Throws APIError 400 for a days
/// count whose expiry leaves the years 1 to 9999 (before any key is derived), and sealing errors.
SealedShare shareItem(const Item& item, const std::string* passphrase, std::optional<std::int64_t> expiresInDays);
/// The same, with the sealing (its key derivation) as slow work on a copy of the item, so that a
/// server can run it beside its main queue. The days count is checked at once.
Eventually<SealedShare> sealShare(const Item& item, const std::string* passphrase,
                                  std::optional<std::int64_t> expiresInDays);

/// The file name the REST share route offers: the title with "/" turned into "-", trimmed of
/// blanks, "item" when nothing is left, then ".qvrshare".
std::string shareFileName(std::string_view title);

}  // namespace quenvar::api
