#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"
#include "model/Field.h"
#include "model/FieldKind.h"
#include "model/ItemCategory.h"
#include "model/ItemVersion.h"
#include "model/VaultJson.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar {

/// One earlier password of an item, with the `savedAt` of the newest version that held it.
struct PasswordHistoryEntry {
    Timestamp savedAt{};
    std::string password;

    friend bool operator==(const PasswordHistoryEntry&, const PasswordHistoryEntry&) = default;
};

/// One vault entry. A plain value: copying copies everything; its only identity is `id`.
/// Label lookups ignore letter case (full Unicode case folding) and stop at the first match.
struct Item {
    /// How many earlier versions recordVersion() keeps.
    static constexpr std::size_t kMaxHistory = 20;

    Uuid id;
    Uuid vaultId;
    ItemCategory category = ItemCategory::custom;
    std::string title;
    bool favorite = false;
    std::vector<std::string> tags;
    std::vector<Field> fields;
    /// Websites as entered; the first non-empty one is the primary website.
    std::vector<std::string> urls;
    std::string notes;
    Timestamp createdAt{};
    Timestamp updatedAt{};
    std::optional<Timestamp> trashedAt;
    std::optional<Timestamp> lastUsedAt;
    /// Newest first.
    std::vector<ItemVersion> history;
    bool agentAccess = false;
    bool archived = false;
    /// Stored, copied and compared; the engine never acts on it.
    bool requireBiometric = false;
    std::vector<std::string> dismissedFindings;

    /// An empty item with nil ids and zero time stamps, to be filled member by member.
    Item() = default;
    /// A new item: fresh id, the category's template fields, createdAt = updatedAt = now().
    Item(Uuid vaultId, ItemCategory category, std::string title);

    /// Replaces the value of the first field whose label matches (its label, kind, id and file
    /// name stay; `kind` is then unused), or appends a new field with a fresh id.
    void setField(std::string_view label, std::string value, FieldKind kind);
    /// A copy of the first field whose label matches, or none.
    std::optional<Field> field(std::string_view label) const;
    /// A copy of the first field of exactly that kind, or none.
    std::optional<Field> field(FieldKind kind) const;

    /// The "password" field's value, or (only when no field has that label) the first concealed
    /// field's; none when that value is empty.
    std::optional<std::string> password() const;
    /// The "username" field's, else the "email" field's, else the first email-kind field's value;
    /// the first lookup that finds a field decides; none when that value is empty.
    std::optional<std::string> username() const;
    /// The first non-empty website text (not trimmed).
    std::optional<std::string> primaryURL() const;
    /// The first totp field's value when non-empty (an otpauth URI or a bare base32 secret).
    std::optional<std::string> totpSecret() const;

    bool isTrashed() const { return trashedAt.has_value(); }
    /// Not trashed and not archived.
    bool isActive() const { return !trashedAt && !archived; }

    /// For a login whose primary website has a non-empty host: "https://<host>/.well-known/change-password".
    std::optional<std::string> changePasswordURL() const;
    /// Earlier passwords, newest first, each once, never the current one.
    std::vector<PasswordHistoryEntry> passwordHistory() const;
    /// Puts the current title, fields and notes (savedAt = updatedAt) first in `history`, keeping at
    /// most kMaxHistory versions.
    void recordVersion();

    friend bool operator==(const Item&, const Item&) = default;
};

/// The item object: 16 keys, plus trashedAt and lastUsedAt when set.
json::Json toJson(const Item& item);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const Item& item);
/// Reads an item object: id and vaultId required; an unreadable category becomes custom; every
/// other key defaults when missing or null (createdAt to now(), updatedAt to createdAt) and fails
/// when present with the wrong type or form. Throws json::JsonError.
Item itemFromJson(const json::Json& value, const VaultJson::Path& at = {});
/// Reads an item object from JSON text in one pass, by the rules of itemFromJson. Throws
/// json::JsonError.
Item decodeItem(std::string_view text);

}  // namespace quenvar
