/*
 * Finds items, vaults and attached files from what a caller typed, and turns a failed search into
 * an APIError with a status and a readable message. Looking up one item starts from the candidates
 * the client may see, narrows them by vault and then matches the reference, so an item closed to
 * an agent cannot make that agent's reference ambiguous. Resolving a secret reference adds the
 * field lookup to this. Lists work with pointers obtained from the store, while a single item or
 * vault is returned as a copy.
 */
#include "api/ItemLookup.h"

#include <array>
#include <unordered_set>

#include "api/FieldLookup.h"
#include "api/ItemJson.h"
#include "model/ItemCategory.h"
#include "store/TextMatch.h"
#include "store/VaultStore.h"
#include "text/Split.h"
#include "text/Unicode.h"

namespace quenvar {
namespace ItemLookup::detail {

std::string trimmedQuery(std::string_view query) { return text::trimWhitespaceAndNewlines(query); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Two ASCII texts are compared byte by byte without allocating, and unequal lengths settle the
    // matter at once. Beyond ASCII a change of case can alter the byte length, so the Unicode
    // comparison has to decide.
    if (text::isAscii(a) && text::isAscii(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (textmatch::asciiLower(a[i]) != textmatch::asciiLower(b[i])) return false;
        }
        return true;
    }
    return text::equalsIgnoringCase(a, b);
}

std::string lowercased(std::string_view text) { return text::lowercased(text); }

// `lowerPrefix` must be in lower case already, because only `text` is folded: "git" matches
// "GitHub", but "Git" does not.
bool lowercasedStartsWith(std::string_view text, std::string_view lowerPrefix) {
    // Lowering ASCII keeps one byte per character, so the bytes can be compared in place, stopping
    // at the first difference. Other text is lowered as a whole first.
    if (text::isAscii(text)) {
        if (text.size() < lowerPrefix.size()) return false;
        for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
            if (textmatch::asciiLower(text[i]) != lowerPrefix[i]) return false;
        }
        return true;
    }
    return text::lowercased(text).starts_with(lowerPrefix);
}

}  // namespace ItemLookup::detail

namespace api {
namespace {

using ItemMatch = ItemLookup::Match<const Item*>;
using VaultMatch = ItemLookup::Match<Vault>;

std::string inQuotes(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

bool isAgent(const APIClient& client) { return client.kind == APIClient::Kind::agent; }

// An id's upper-case text formatted on the stack: a lookup compares it for every candidate, and
// ten thousand heap strings per request are most of a lookup's time.
struct IdText {
    std::array<char, 36> chars;
    explicit IdText(const Uuid& id) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::size_t at = 0;
        // Hyphens go in before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits; 32
        // digits and 4 hyphens fill the 36 characters exactly. A byte 0xAF is written as "A" from
        // its high half, then "F" from its low half.
        for (std::size_t i = 0; i < id.bytes.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) chars[at++] = '-';
            chars[at++] = kHex[id.bytes[i] >> 4];
            chars[at++] = kHex[id.bytes[i] & 15];
        }
    }
    // The view points into this object, so the IdText must stay alive for as long as the view is
    // used.
    operator std::string_view() const { return {chars.data(), chars.size()}; }
};

ItemMatch pickItem(const std::vector<const Item*>& items, std::string_view reference) {
    // The title function names its return type because a plain lambda would return a copy of the
    // title for each call.
    return ItemLookup::pick(
        items, reference, [](const Item* item) { return IdText(item->id); },
        [](const Item* item) -> const std::string& { return item->title; });
}

// `keep` states what stays; it is negated because erase_if wants what goes. The remaining items
// keep their order.
void keepIf(std::vector<const Item*>& items, auto keep) { std::erase_if(items, [&](const Item* i) { return !keep(*i); }); }

}  // namespace

std::vector<const Item*> candidates(const VaultStore& store, const APIClient& client) {
    std::vector<const Item*> items = store.activeItemPointers();
    if (isAgent(client)) keepIf(items, [](const Item& item) { return item.agentAccess; });
    return items;
}

Vault findVault(const VaultStore& store, std::string_view reference) {
    // Only the vaults the store reports as visible are compared, so a hidden vault gets the same
    // 404 as one that does not exist.
    const VaultMatch match = ItemLookup::pick(
        store.visibleVaults(), reference, [](const Vault& vault) { return vault.id.upper(); },
        [](const Vault& vault) -> const std::string& { return vault.name; });
    switch (match.kind) {
        case VaultMatch::Kind::one:
            return match.elements.front();
        case VaultMatch::Kind::ambiguous: {
            std::string names;
            for (const Vault& vault : match.elements) names += (names.empty() ? "" : ", ") + vault.name;
            throw APIError(409, "Several vaults match " + inQuotes(reference) + ": " + names);
        }
        case VaultMatch::Kind::none:
            break;
    }
    throw APIError(404, "No vault matches " + inQuotes(reference) + ".");
}

Item locate(const VaultStore& store, std::string_view reference, std::optional<std::string_view> vault,
            const APIClient& client) {
    std::vector<const Item*> items = candidates(store, client);
    // An empty vault name means no restriction. Otherwise findVault may throw its own 404 or 409,
    // so a mistyped vault is reported as such and not as a missing item.
    if (vault && !vault->empty()) {
        const Uuid vaultId = findVault(store, *vault).id;
        keepIf(items, [&](const Item& item) { return item.vaultId == vaultId; });
    }
    const ItemMatch match = pickItem(items, reference);
    switch (match.kind) {
        case ItemMatch::Kind::one:
            // Copied out of the list, so the caller's item does not depend on the store's pointer
            // afterwards.
            return *match.elements.front();
        case ItemMatch::Kind::ambiguous: {
            std::string listed;
            // Ids stand beside the titles because the titles may be identical, and an id lets the
            // caller repeat the request without ambiguity. The list stops at kMaxListedMatches.
            for (std::size_t i = 0; i < match.elements.size() && i < kMaxListedMatches; ++i) {
                const Item& item = *match.elements[i];
                listed += (i == 0 ? "" : ", ") + item.title + " (" + item.id.upper() + ")";
            }
            throw APIError(409, "Several items match " + inQuotes(reference) + ": " + listed);
        }
        case ItemMatch::Kind::none:
            break;
    }
    // An agent that knows the id of an item it may not see is told why, so it can ask the user.
    if (isAgent(client)) {
        // Only a reference that parses as an id gets the explanation; the title of an item closed
        // to agents ends in the plain 404 below, and so does the id of a trashed item.
        if (auto id = Uuid::parse(reference)) {
            if (auto hidden = store.item(*id); hidden && !hidden->isTrashed()) {
                throw APIError(403, "AI agent access is off for " + inQuotes(hidden->title) +
                                        ". Ask the user to turn on \u201CAllow AI agents\u201D for it in Quenvar.");
            }
        }
    }
    throw APIError(404, "No item matches " + inQuotes(reference) + ".");
}

std::string noFieldMessage(std::string_view field, std::optional<std::string_view> section, std::string_view title,
                           bool withPeriod) {
    // Section "Login" and field "PIN" are shown as "Login/PIN", whichever joiners the lookup
    // tried.
    const std::string name = section ? std::string(*section) + "/" + std::string(field) : std::string(field);
    return "No field " + inQuotes(name) + " on " + inQuotes(title) + (withPeriod ? "." : "");
}

Resolved resolve(const SecretReference& reference, const VaultStore& store, const APIClient& client) {
    // These views point into `reference`, which outlives the call, so no text is copied.
    const std::optional<std::string_view> vault =
        reference.vault ? std::optional<std::string_view>(*reference.vault) : std::nullopt;
    const std::optional<std::string_view> section =
        reference.section ? std::optional<std::string_view>(*reference.section) : std::nullopt;
    Item item = locate(store, reference.item, vault, client);
    auto value = FieldLookup::value(item, reference.field, section);
    if (!value) throw APIError(404, noFieldMessage(reference.field, section, item.title, true));
    // The value is a string of its own, so moving the item does not disturb it.
    return {std::move(item), std::move(*value)};
}

std::vector<const Item*> listItems(const VaultStore& store, const APIClient& client, const ItemFilter& filter) {
    // A url takes precedence: when both are given, the query is ignored. With neither, the search
    // runs on the empty text.
    std::vector<const Item*> items =
        filter.url ? store.loginPointers(*filter.url) : store.searchPointers(filter.query.value_or(""));
    if (isAgent(client)) keepIf(items, [](const Item& item) { return item.agentAccess; });
    // Each filter narrows what the one before left, so an item must pass all that are given. An
    // empty filter text counts as not given.
    if (filter.vault && !filter.vault->empty()) {
        const Uuid vaultId = findVault(store, *filter.vault).id;
        keepIf(items, [&](const Item& item) { return item.vaultId == vaultId; });
    }
    if (filter.categories && !filter.categories->empty()) {
        std::unordered_set<int> wanted;
        // Unknown names are skipped. If none is known, `wanted` stays empty and no item passes, so
        // a mistyped category gives an empty list and not every item.
        for (std::string_view piece : text::splitDroppingEmpty(*filter.categories, ',')) {
            if (auto category = parseItemCategory(piece)) wanted.insert(static_cast<int>(*category));
        }
        keepIf(items, [&](const Item& item) { return wanted.contains(static_cast<int>(item.category)); });
    }
    if (filter.tags && !filter.tags->empty()) {
        std::unordered_set<std::string> wanted;
        for (std::string_view piece : text::splitDroppingEmpty(*filter.tags, ',')) {
            // Both sides are lowered, so "Work, home" finds an item tagged "WORK". One shared tag
            // is enough.
            std::string tag = text::lowercased(text::trimWhitespace(piece));
            if (!tag.empty()) wanted.insert(std::move(tag));
        }
        keepIf(items, [&](const Item& item) {
            for (const std::string& tag : item.tags) {
                if (wanted.contains(text::lowercased(tag))) return true;
            }
            return false;
        });
    }
    return items;
}

// The result refers to a field inside `item`, so the item must outlive it and its fields must not
// change meanwhile.
const Field& document(const Item& item, std::optional<std::string_view> label) {
    if (label && !label->empty()) {
        // The label may be the field's label or its file name; the first document in field order
        // that matches either one wins.
        for (const Field& field : item.fields) {
            if (!isPresentDocument(field)) continue;
            if (text::equalsIgnoringCase(field.label, *label) ||
                text::equalsIgnoringCase(field.fileName.value_or(""), *label)) {
                return field;
            }
        }
        throw APIError(404, "No file " + inQuotes(*label) + " on " + inQuotes(item.title) + ".");
    }
    // Without a label the first attached file is taken, even when the item has several.
    for (const Field& field : item.fields) {
        if (isPresentDocument(field)) return field;
    }
    throw APIError(404, inQuotes(item.title) + " has no attached file.");
}

}  // namespace api
}  // namespace quenvar
