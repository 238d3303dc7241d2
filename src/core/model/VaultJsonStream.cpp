/*
 * Decodes a payload straight into records while the document is being parsed, without building a
 * JSON tree. payload hands each element to item or vault and the settings object to settings; item
 * in turn uses fields and itemVersion for its nested parts. The object readers share one pattern:
 * forEachMember matches keys against a sorted table and passes the index of the match to a switch,
 * and where members are mandatory the returned set goes to requireAll. Bad values end in
 * json::unsure(), which gives no location, as the tree reader does the explaining.
 */
#include "model/VaultJsonStream.h"

#include "platform/Clock.h"

namespace quenvar::VaultJsonStream {

using json::StreamObject;
using json::StreamValue;
using json::stream::mask;

Uuid uuid(StreamValue value) {
    // The scratch string is declared outside the call so that it outlives the view that textView
    // returns.
    std::string scratch;
    const auto id = Uuid::parse(json::stream::textView(value, scratch));
    // json::unsure() must not return, since the dereference below relies on it.
    if (!id) json::unsure();
    return *id;
}

Timestamp date(StreamValue value) {
    std::string scratch;
    const auto t = parseISO8601(json::stream::textView(value, scratch));
    if (!t) json::unsure();
    return *t;
}

std::vector<std::string> strings(StreamValue value) {
    std::vector<std::string> out;
    json::stream::forEachElement(value, [&](StreamValue e) { out.push_back(json::stream::text(e)); });
    return out;
}

// Key lists in the order the writers put them (code-point order).
namespace {
constexpr std::array<std::string_view, 5> kFieldKeys = {"fileName", "id", "kind", "label", "value"};
// The enumerators are indices into the table above: "kind" is entry 2 and fKind is 2. A key added
// to one must be added at the same place in the other, or values land in the wrong members.
enum FieldKey { fFileName, fId, fKind, fLabel, fValue };

constexpr std::array<std::string_view, 4> kVersionKeys = {"fields", "notes", "savedAt", "title"};
enum VersionKey { vFields, vNotes, vSavedAt, vTitle };

constexpr std::array<std::string_view, 18> kItemKeys = {
    "agentAccess", "archived", "category", "createdAt", "dismissedFindings", "favorite",
    "fields",      "history",  "id",       "lastUsedAt", "notes",           "requireBiometric",
    "tags",        "title",    "trashedAt", "updatedAt", "urls",            "vaultId"};
// Must keep step with kItemKeys, from iAgentAccess at 0 to iVaultId at 17.
enum ItemKey {
    iAgentAccess, iArchived, iCategory, iCreatedAt, iDismissed, iFavorite, iFields, iHistory, iId,
    iLastUsedAt, iNotes, iRequireBiometric, iTags, iTitle, iTrashedAt, iUpdatedAt, iUrls, iVaultId
};

// This table and the two below have no enum; the switches in vault, settings and payload use the
// bare positions, so inserting a key renumbers the cases after it.
constexpr std::array<std::string_view, 4> kVaultKeys = {"id", "name", "symbol", "travelSafe"};

constexpr std::array<std::string_view, 5> kSettingsKeys = {"autoLockMinutes", "clipboardClearSeconds",
                                                           "lockOnSleep", "travelMode", "vudududuzaOnline"};

constexpr std::array<std::string_view, 3> kPayloadKeys = {"items", "settings", "vaults"};

std::vector<Field> fields(StreamValue value) {
    std::vector<Field> out;
    json::stream::forEachElement(value, [&](StreamValue e) { out.push_back(field(e)); });
    return out;
}
}  // namespace

Field field(StreamValue value) {
    Field f;
    const auto read = json::stream::forEachMember(json::stream::object(value), kFieldKeys, [&](std::size_t key, StreamValue v) {
        switch (key) {
            case fFileName: f.fileName = json::stream::text(v); break;
            case fId: f.id = uuid(v); break;
            case fKind: {
                std::string scratch;
                const auto kind = fieldKindFromRaw(json::stream::textView(v, scratch));
                // An unknown kind gives up the one-pass read, unlike an unknown item category,
                // which has a fallback.
                if (!kind) json::unsure();
                f.kind = *kind;
                break;
            }
            case fLabel: f.label = json::stream::text(v); break;
            case fValue: f.value = json::stream::text(v); break;
        }
    });
    // fileName is left out of the mask because it is optional; without it the field keeps its
    // default.
    json::stream::requireAll(read, mask(fId, fKind, fLabel, fValue));
    return f;
}

ItemVersion itemVersion(StreamValue value) {
    ItemVersion version;
    const auto read =
        json::stream::forEachMember(json::stream::object(value), kVersionKeys, [&](std::size_t key, StreamValue v) {
            switch (key) {
                case vFields: version.fields = fields(v); break;
                case vNotes: version.notes = json::stream::text(v); break;
                case vSavedAt: version.savedAt = date(v); break;
                case vTitle: version.title = json::stream::text(v); break;
            }
        });
    json::stream::requireAll(read, mask(vFields, vNotes, vSavedAt, vTitle));
    return version;
}

Item item(StreamObject object) {
    Item item;
    // Kept apart from the item so that a missing date can be told from a stored one once all
    // members have been read.
    std::optional<Timestamp> createdAt, updatedAt;
    const auto read = json::stream::forEachMember(object, kItemKeys, [&](std::size_t key, StreamValue v) {
        switch (key) {
            case iAgentAccess: item.agentAccess = json::stream::boolean(v); break;
            case iArchived: item.archived = json::stream::boolean(v); break;
            case iCategory:
                // An unknown or unreadable category must not cost the user the item.
                if (json::stream::isText(v)) {
                    std::string scratch;
                    // Text that names no known category becomes custom; a value that is not text
                    // is skipped and leaves the category an Item starts with.
                    item.category =
                        itemCategoryFromRaw(json::stream::textView(v, scratch)).value_or(ItemCategory::custom);
                } else {
                    json::stream::skip(v);
                }
                break;
            case iCreatedAt: createdAt = date(v); break;
            case iDismissed: item.dismissedFindings = strings(v); break;
            case iFavorite: item.favorite = json::stream::boolean(v); break;
            case iFields: item.fields = fields(v); break;
            case iHistory:
                json::stream::forEachElement(v, [&](StreamValue e) { item.history.push_back(itemVersion(e)); });
                break;
            case iId: item.id = uuid(v); break;
            case iLastUsedAt: item.lastUsedAt = date(v); break;
            case iNotes: item.notes = json::stream::text(v); break;
            case iRequireBiometric: item.requireBiometric = json::stream::boolean(v); break;
            case iTags: item.tags = strings(v); break;
            case iTitle: item.title = json::stream::text(v); break;
            case iTrashedAt: item.trashedAt = date(v); break;
            case iUpdatedAt: updatedAt = date(v); break;
            case iUrls: item.urls = strings(v); break;
            case iVaultId: item.vaultId = uuid(v); break;
        }
    });
    // Only the two ids are mandatory. Other members that are absent keep the defaults of Item,
    // apart from the two dates settled below.
    json::stream::requireAll(read, mask(iId, iVaultId));
    // createdAt is settled first because updatedAt falls back on it. With both missing they get
    // the same instant from a single now(); an item stored without createdAt therefore gets a new
    // one at each decoding.
    item.createdAt = createdAt ? *createdAt : now();
    item.updatedAt = updatedAt ? *updatedAt : item.createdAt;
    return item;
}

Vault vault(StreamValue value) {
    Vault vault;
    const auto read = json::stream::forEachMember(json::stream::object(value), kVaultKeys, [&](std::size_t key, StreamValue v) {
        switch (key) {
            case 0: vault.id = uuid(v); break;
            case 1: vault.name = json::stream::text(v); break;
            case 2: vault.symbol = json::stream::text(v); break;
            case 3: vault.travelSafe = json::stream::boolean(v); break;
        }
    });
    json::stream::requireAll(read, mask(0, 1, 2, 3));
    return vault;
}

VaultSettings settings(StreamValue value) {
    VaultSettings s;
    // The set of keys read is ignored on purpose of the format: no setting is mandatory, and an
    // absent one keeps its default, so an empty object gives default settings.
    json::stream::forEachMember(json::stream::object(value), kSettingsKeys, [&](std::size_t key, StreamValue v) {
        switch (key) {
            case 0: s.autoLockMinutes = json::stream::int64(v); break;
            case 1: s.clipboardClearSeconds = json::stream::int64(v); break;
            case 2: s.lockOnSleep = json::stream::boolean(v); break;
            case 3: s.travelMode = json::stream::boolean(v); break;
            case 4: s.vudududuzaOnline = json::stream::boolean(v); break;
        }
    });
    return s;
}

VaultPayload payload(StreamObject object) {
    VaultPayload p;
    const auto read = json::stream::forEachMember(object, kPayloadKeys, [&](std::size_t key, StreamValue v) {
        switch (key) {
            case 0:
                // Items come first because "items" sorts before "vaults", so an item's vaultId
                // cannot be looked up among the vaults at this point.
                json::stream::forEachElement(v, [&](StreamValue e) { p.items.push_back(item(json::stream::object(e))); });
                break;
            case 1: p.settings = settings(v); break;
            case 2: json::stream::forEachElement(v, [&](StreamValue e) { p.vaults.push_back(vault(e)); }); break;
        }
    });
    // The three keys must be present, but the arrays may be empty. When a nested reader gives up,
    // its exception leaves this function and the partly filled payload is discarded.
    json::stream::requireAll(read, mask(0, 1, 2));
    return p;
}

}  // namespace quenvar::VaultJsonStream
