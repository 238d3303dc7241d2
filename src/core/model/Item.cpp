/*
 * Creates items, looks up their fields, keeps their past versions and converts them to and from
 * JSON. The password, username and TOTP getters first choose one field by label or kind and only
 * then look at its value, so a blank chosen field ends the search. passwordHistory applies the
 * same password rule to the versions that recordVersion has stored. Neither setField nor
 * recordVersion changes updatedAt, so a caller that edits an item records the version first, makes
 * the change and then sets the time stamp itself.
 */
#include "model/Item.h"

#include <algorithm>
#include <unordered_set>

#include "model/DomainMatcher.h"
#include "model/UrlAuthority.h"
#include "model/VaultJsonStream.h"
#include "platform/Clock.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

// The pointer leads into the vector and is good only until that vector changes, so the getters
// copy the field or its value before they return.
const Field* findByLabel(const std::vector<Field>& fields, std::string_view label) {
    for (const auto& f : fields) {
        if (text::equalsIgnoringCase(f.label, label)) return &f;
    }
    return nullptr;
}

const Field* findByKind(const std::vector<Field>& fields, FieldKind kind) {
    for (const auto& f : fields) {
        if (f.kind == kind) return &f;
    }
    return nullptr;
}

// A field labelled "password" decides even when empty; the concealed fallback is only for items
// that have no such label.
const Field* passwordField(const std::vector<Field>& fields) {
    if (const Field* f = findByLabel(fields, "password")) return f;
    return findByKind(fields, FieldKind::concealed);
}

// Merges "no such field" and "field left blank" into one answer, so a caller of the getters cannot
// tell the two apart.
std::optional<std::string> nonEmptyValue(const Field* f) {
    if (!f || f->value.empty()) return std::nullopt;
    return f->value;
}

}  // namespace

// Members are initialised in the order of their declaration, and createdAt is declared before
// updatedAt, so both hold the same single reading of the clock.
Item::Item(Uuid vaultId_, ItemCategory category_, std::string title_)
    : id(Uuid::random()),
      vaultId(vaultId_),
      category(category_),
      title(std::move(title_)),
      fields(templateFields(category_)),
      createdAt(now()),
      updatedAt(createdAt) {}

// When two fields share a label, only the first one changes. The old value is overwritten here, so
// it survives only if recordVersion ran before this call.
void Item::setField(std::string_view label, std::string value, FieldKind kind) {
    for (auto& f : fields) {
        if (text::equalsIgnoringCase(f.label, label)) {
            f.value = std::move(value);
            return;
        }
    }
    fields.push_back(Field::make(std::string(label), std::move(value), kind));
}

std::optional<Field> Item::field(std::string_view label) const {
    if (const Field* f = findByLabel(fields, label)) return *f;
    return std::nullopt;
}

std::optional<Field> Item::field(FieldKind kind) const {
    if (const Field* f = findByKind(fields, kind)) return *f;
    return std::nullopt;
}

std::optional<std::string> Item::password() const { return nonEmptyValue(passwordField(fields)); }

std::optional<std::string> Item::username() const {
    const Field* f = findByLabel(fields, "username");
    // The later lookups run only while no field has been found: a blank "username" field hides a
    // filled "email" field, and the result is then none.
    if (!f) f = findByLabel(fields, "email");
    if (!f) f = findByKind(fields, FieldKind::email);
    return nonEmptyValue(f);
}

std::optional<std::string> Item::primaryURL() const {
    for (const auto& u : urls) {
        if (!u.empty()) return u;
    }
    return std::nullopt;
}

std::optional<std::string> Item::totpSecret() const { return nonEmptyValue(findByKind(fields, FieldKind::totp)); }

std::optional<std::string> Item::changePasswordURL() const {
    // Only the first non-empty website is tried. If its host is unusable the answer is none, even
    // when a later website has a good one.
    if (category != ItemCategory::login) return std::nullopt;
    const auto url = primaryURL();
    if (!url) return std::nullopt;
    const auto host = DomainMatcher::host(*url);
    // An empty host (the website "www.") would give "https:///.well-known/…", which names no site.
    if (!host || !isValidUrlHost(*host)) return std::nullopt;
    return "https://" + *host + "/.well-known/change-password";
}

std::vector<PasswordHistoryEntry> Item::passwordHistory() const {
    std::unordered_set<std::string> seen;
    // Seeding the set with the current password keeps it out of the result. Without a current
    // password the seed is the empty string, which the loop skips in any case.
    seen.insert(password().value_or(std::string()));
    std::vector<PasswordHistoryEntry> out;
    for (const auto& version : history) {
        const Field* f = passwordField(version.fields);
        // insert reports false for a value already met, and history runs newest first, so a
        // repeated password keeps its latest entry. With current password "c" and versions "b",
        // "c", "a", "b", the result is the first "b" and then "a".
        if (!f || f->value.empty() || !seen.insert(f->value).second) continue;
        out.push_back({version.savedAt, f->value});
    }
    return out;
}

// Must run before the item is changed, because it copies the present values and the time stamp
// that belongs to them. Tags, websites and flags are not part of a version. With 20 versions
// stored, the insertion makes 21 and the resize drops the last, which is the oldest.
void Item::recordVersion() {
    history.insert(history.begin(), ItemVersion{updatedAt, title, fields, notes});
    if (history.size() > kMaxHistory) history.resize(kMaxHistory);
}

json::Json toJson(const Item& item) {
    auto texts = [](const std::vector<std::string>& list) {
        // Starting from array() keeps an empty list as [] in the output.
        json::Json out = json::Json::array();
        for (const auto& s : list) out.push_back(s);
        return out;
    };
    json::Json fields = json::Json::array();
    for (const auto& f : item.fields) fields.push_back(toJson(f));
    json::Json history = json::Json::array();
    for (const auto& v : item.history) history.push_back(toJson(v));

    json::Json out = json::Json::object();
    out["id"] = VaultJson::uuidValue(item.id);
    out["vaultId"] = VaultJson::uuidValue(item.vaultId);
    out["category"] = std::string(rawValue(item.category));
    out["title"] = item.title;
    out["favorite"] = item.favorite;
    out["tags"] = texts(item.tags);
    out["fields"] = std::move(fields);
    out["urls"] = texts(item.urls);
    out["notes"] = item.notes;
    out["createdAt"] = VaultJson::dateValue(item.createdAt);
    out["updatedAt"] = VaultJson::dateValue(item.updatedAt);
    if (item.trashedAt) out["trashedAt"] = VaultJson::dateValue(*item.trashedAt);
    if (item.lastUsedAt) out["lastUsedAt"] = VaultJson::dateValue(*item.lastUsedAt);
    out["history"] = std::move(history);
    out["agentAccess"] = item.agentAccess;
    out["archived"] = item.archived;
    out["requireBiometric"] = item.requireBiometric;
    out["dismissedFindings"] = texts(item.dismissedFindings);
    return out;
}

// Keys go out in alphabetical order, unlike the assignments in toJson. A new member has to be
// added to both functions, and here at its alphabetical place, so that the two outputs stay equal.
void write(json::Writer& out, const Item& item) {
    using namespace VaultJson;
    out.beginObject();
    out.key("agentAccess");
    out.boolean(item.agentAccess);
    out.key("archived");
    out.boolean(item.archived);
    out.key("category");
    out.string(rawValue(item.category));
    writeDate(out, "createdAt", item.createdAt);
    writeStrings(out, "dismissedFindings", item.dismissedFindings);
    out.key("favorite");
    out.boolean(item.favorite);
    writeArray(out, "fields", item.fields, [](json::Writer& w, const Field& f) { write(w, f); });
    writeArray(out, "history", item.history, [](json::Writer& w, const ItemVersion& v) { write(w, v); });
    writeUuid(out, "id", item.id);
    if (item.lastUsedAt) writeDate(out, "lastUsedAt", *item.lastUsedAt);
    out.key("notes");
    out.string(item.notes);
    out.key("requireBiometric");
    out.boolean(item.requireBiometric);
    writeStrings(out, "tags", item.tags);
    out.key("title");
    out.string(item.title);
    if (item.trashedAt) writeDate(out, "trashedAt", *item.trashedAt);
    writeDate(out, "updatedAt", item.updatedAt);
    writeStrings(out, "urls", item.urls);
    writeUuid(out, "vaultId", item.vaultId);
    out.endObject();
}

// Fills a local item, so an exception part-way leaves the caller with no half-read result.
Item itemFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    Item item;
    auto readFields = [](const json::Json& v, const Path& p) {
        return readArray(v, p, [](const json::Json& e, const Path& ep) { return fieldFromJson(e, ep); });
    };
    auto readHistory = [](const json::Json& v, const Path& p) {
        return readArray(v, p, [](const json::Json& e, const Path& ep) { return itemVersionFromJson(e, ep); });
    };

    item.id = readMember(obj, "id", at, readUuid);
    item.vaultId = readMember(obj, "vaultId", at, readUuid);
    // An unknown or unreadable category must not cost the user the item.
    item.category = ItemCategory::custom;
    // A missing key, a value that is not a string and an unknown word all leave custom. So does
    // "Login", since the raw value is matched with its letter case.
    if (const json::Json* c = member(obj, "category"); c && c->is_string()) {
        item.category = itemCategoryFromRaw(c->get_ref<const std::string&>()).value_or(ItemCategory::custom);
    }
    // Every key but the two identities may be missing or null and then takes its default.
    readOptionalMember(obj, "title", at, item.title, readString);
    readOptionalMember(obj, "favorite", at, item.favorite, readBool);
    readOptionalMember(obj, "tags", at, item.tags, readStringArray);
    readOptionalMember(obj, "fields", at, item.fields, readFields);
    readOptionalMember(obj, "urls", at, item.urls, readStringArray);
    readOptionalMember(obj, "notes", at, item.notes, readString);

    if (const json::Json* v = member(obj, "createdAt")) {
        item.createdAt = readDate(*v, at.key("createdAt"));
    } else {
        item.createdAt = now();
    }
    // Has to stand between the two reads: createdAt must be settled already, and a stored
    // updatedAt must still be able to replace this default. An object with neither date gets one
    // clock reading for both.
    item.updatedAt = item.createdAt;
    readOptionalMember(obj, "updatedAt", at, item.updatedAt, readDate);
    readOptionalMember(obj, "trashedAt", at, item.trashedAt, readDate);
    readOptionalMember(obj, "lastUsedAt", at, item.lastUsedAt, readDate);

    // A missing history is accepted, but a version inside it that lacks one of its own members
    // fails the whole item.
    readOptionalMember(obj, "history", at, item.history, readHistory);
    readOptionalMember(obj, "agentAccess", at, item.agentAccess, readBool);
    readOptionalMember(obj, "archived", at, item.archived, readBool);
    readOptionalMember(obj, "requireBiometric", at, item.requireBiometric, readBool);
    readOptionalMember(obj, "dismissedFindings", at, item.dismissedFindings, readStringArray);
    return item;
}

// Tries the streaming reader first. When that gives no item, the text is parsed into a tree and
// itemFromJson supplies the result or the exception, so the two readers must accept the same
// members and defaults.
Item decodeItem(std::string_view text) {
    if (auto item = json::readDocument(text, VaultJsonStream::item)) return std::move(*item);
    return itemFromJson(VaultJson::parse(text));
}

}  // namespace quenvar
