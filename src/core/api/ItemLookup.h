#pragma once
// How free text from a client names one item, vault or attached file, and which items a client
// may reach at all. Every REST route and MCP tool that names something goes through here, so the
// agent rule and the wording of "no match" and "several match" are the same everywhere. Failures
// are APIError (404 no match, 409 several, 403 an agent naming a hidden item by id); nothing here
// changes the store.
//
//   ItemLookup::pick  the one matching rule (id, exact title, unique title prefix, unique id prefix)
//   candidates        what a client sees: active items, for agents only those marked for agents
//   findVault         a vault by id or name among the visible vaults
//   locate            an item by reference among the candidates, optionally within one vault
//   resolve           a secret reference to its item and value
//   listItems         the filtered list of GET /v1/items and the list_items tool (no limit)
//   document          an item's attached file by label or file name

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/APIClient.h"
#include "api/APIError.h"
#include "model/Field.h"
#include "model/Item.h"
#include "model/Vault.h"
#include "refs/SecretReference.h"

namespace quenvar {
class VaultStore;
}

namespace quenvar::ItemLookup {

/// What a query names among a list: one element, several equally good ones (in list order), or none.
template <class T>
struct Match {
    enum class Kind { one, ambiguous, none };
    Kind kind = Kind::none;
    /// The element for `one`; every match for `ambiguous`; empty for `none`.
    std::vector<T> elements;
};

namespace detail {
/// The query trimmed of white space and line breaks.
std::string trimmedQuery(std::string_view query);
/// Equal ignoring letter case (full case folding; ASCII compared in place).
bool equalIgnoringCase(std::string_view a, std::string_view b);
/// Default lower-casing.
std::string lowercased(std::string_view text);
/// True when the lower-cased `text` begins with `lowerPrefix` (already lower-cased).
bool lowercasedStartsWith(std::string_view text, std::string_view lowerPrefix);
}  // namespace detail

/// Picks what `query` names among `elements`: after trimming (an empty query names nothing), the
/// first element whose id text equals it ignoring case; else the elements whose title equals it
/// ignoring case; else those whose lower-cased title begins with the lower-cased query, and only
/// when no title does, those whose lower-cased id text begins with it. `idText` and `titleText`
/// map an element to its texts.
template <class T, class IdText, class TitleText>
Match<T> pick(const std::vector<T>& elements, std::string_view query, IdText idText, TitleText titleText) {
    using Kind = typename Match<T>::Kind;
    const std::string q = detail::trimmedQuery(query);
    if (q.empty()) return {};
    for (const T& element : elements) {
        if (detail::equalIgnoringCase(idText(element), q)) return {Kind::one, {element}};
    }
    auto decide = [](std::vector<T> found) -> Match<T> {
        if (found.empty()) return {};
        return {found.size() == 1 ? Kind::one : Kind::ambiguous, std::move(found)};
    };
    std::vector<T> found;
    for (const T& element : elements) {
        if (detail::equalIgnoringCase(titleText(element), q)) found.push_back(element);
    }
    if (!found.empty()) return decide(std::move(found));
    // A title prefix beats an id prefix, so a short query never turns ambiguous merely because
    // some id happens to start with the same letters.
    const std::string lower = detail::lowercased(q);
    for (const T& element : elements) {
        if (detail::lowercasedStartsWith(titleText(element), lower)) found.push_back(element);
    }
    if (!found.empty()) return decide(std::move(found));
    for (const T& element : elements) {
        if (detail::lowercasedStartsWith(idText(element), lower)) found.push_back(element);
    }
    return decide(std::move(found));
}

}  // namespace quenvar::ItemLookup

namespace quenvar::api {

/// At most this many matches are named in a "Several items match" message.
inline constexpr std::size_t kMaxListedMatches = 10;

/// The client's candidate items, in store order: the active items, and for an agent only those
/// marked for agent access. Pointers into the store, valid until it next changes.
std::vector<const Item*> candidates(const VaultStore& store, const APIClient& client);

/// The visible vault that `reference` names. Throws APIError 409 (every match named) or 404.
Vault findVault(const VaultStore& store, std::string_view reference);

/// The candidate item that `reference` names, within the vault `vault` names when that is given
/// and not empty. Throws findVault's errors, APIError 409 (first ten matches named), 403 for an
/// agent naming by id an untrashed item it may not see, else 404.
Item locate(const VaultStore& store, std::string_view reference, std::optional<std::string_view> vault,
            const APIClient& client);

/// A reference's item and the value of its field.
struct Resolved {
    Item item;
    std::string value;
};
/// Locates the reference's item (in its vault, if it names one) and reads its field. Throws
/// locate's errors, or APIError 404 when the item has no such field.
Resolved resolve(const SecretReference& reference, const VaultStore& store, const APIClient& client);

/// The filters of an item list; each absent one filters nothing.
struct ItemFilter {
    /// Free-text search; ignored when `url` is given.
    std::optional<std::string> query;
    /// The login items of this site (even the empty text, which matches none).
    std::optional<std::string> url;
    /// A vault id or name; the empty text filters nothing.
    std::optional<std::string> vault;
    /// Comma-separated category names read leniently; none recognised keeps no item.
    std::optional<std::string> categories;
    /// Comma-separated tags, compared ignoring case; an item with any of them stays.
    std::optional<std::string> tags;
};
/// The client's items that pass the filters, in the order of the store's search or site list;
/// not cut to any limit. Pointers into the store, valid until it next changes. Throws findVault's
/// errors.
std::vector<const Item*> listItems(const VaultStore& store, const APIClient& client, const ItemFilter& filter);

/// The attached file (a file field with content) whose label or file name equals `label` ignoring
/// case, or the first one when no label is given or it is empty. Throws APIError 404.
const Field& document(const Item& item, std::optional<std::string_view> label);

/// The message of a field that is not on an item: No field “[section/]field” on “title” (the
/// reference form ends with a period, the field route's does not).
std::string noFieldMessage(std::string_view field, std::optional<std::string_view> section, std::string_view title,
                           bool withPeriod);

}  // namespace quenvar::api
