/*
 * Applies an edit body to an item key by key; a usable key overwrites what the item held and an
 * absent one leaves it alone. The order matters because later steps work on the results of earlier
 * ones: urls replaces what url set, an entry in fields can set the password again, and
 * removeFields can delete a field the same body has just added.
 */
#include "api/ItemEdits.h"

#include <algorithm>

#include "api/BodyMembers.h"
#include "model/FieldKind.h"
#include "model/ItemCategory.h"
#include "text/Split.h"
#include "text/Unicode.h"

namespace quenvar::api {
namespace {

using json::Json;

// The comma-separated pieces of a tags text, each trimmed of blanks and tabs, empty ones dropped.
std::vector<std::string> tagsFromText(std::string_view text) {
    std::vector<std::string> tags;
    // For "work, , home" the middle piece is a lone blank: it survives the split and is dropped
    // only after trimming.
    for (const std::string_view piece : text::splitDroppingEmpty(text, ',')) {
        std::string tag = text::trimWhitespace(piece);
        if (!tag.empty()) tags.push_back(std::move(tag));
    }
    return tags;
}

void applyFieldEntry(const Json& entry, Item& item) {
    const std::string* label = textMember(entry, "label");
    if (!label) return;
    const std::string* kindText = textMember(entry, "kind");
    // A kind that parses wins; otherwise the label decides: "Password" in any letter case gives
    // concealed, another label gives text.
    const FieldKind kind = parseFieldKind(kindText ? std::optional<std::string_view>(*kindText) : std::nullopt)
                               .value_or(text::lowercased(*label) == "password" ? FieldKind::concealed : FieldKind::text);
    const std::string* valueText = textMember(entry, "value");
    std::string value = valueText ? *valueText : std::string();
    const std::string* fileName = textMember(entry, "fileName");
    // The setField call below passes no file name, so a file that comes with one is handled here.
    // The first field with the same label, ignoring case, is overwritten in place and keeps its
    // own spelling of the label; without a match a new field is appended.
    if (fileName && kind == FieldKind::file) {
        for (Field& field : item.fields) {
            if (text::equalsIgnoringCase(field.label, *label)) {
                field.value = std::move(value);
                field.fileName = *fileName;
                field.kind = FieldKind::file;
                return;
            }
        }
        item.fields.push_back(Field::make(*label, std::move(value), FieldKind::file, *fileName));
        return;
    }
    item.setField(*label, std::move(value), kind);
}

// The member when it is an array whose every element is an object.
const Json* objectArrayMember(const Json& body, std::string_view key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return nullptr;
    for (const Json& element : *it) {
        if (!element.is_object()) return nullptr;
    }
    return &*it;
}

}  // namespace

void apply(const json::Json& body, Item& item) {
    if (!body.is_object()) return;
    if (const std::string* title = textMember(body, "title")) item.title = *title;
    if (const std::string* username = textMember(body, "username")) item.setField("username", *username, FieldKind::email);
    if (const std::string* password = textMember(body, "password")) {
        item.setField("password", *password, FieldKind::concealed);
    }
    if (const std::string* totp = textMember(body, "totp")) item.setField("one-time password", *totp, FieldKind::totp);
    if (const std::string* notes = textMember(body, "notes")) item.notes = *notes;
    // An empty url changes nothing; an empty urls array is what clears the list.
    if (const std::string* url = textMember(body, "url"); url && !url->empty()) item.urls = {*url};
    if (auto urls = textArrayMember(body, "urls")) item.urls = std::move(*urls);
    // At most one of the two tags steps acts, since the member is either an array or a text.
    if (auto tags = textArrayMember(body, "tags")) item.tags = std::move(*tags);
    if (const std::string* tags = textMember(body, "tags")) item.tags = tagsFromText(*tags);
    if (auto favorite = booleanMember(body, "favorite")) item.favorite = *favorite;
    if (const std::string* category = textMember(body, "category")) {
        // An unknown category leaves the present one in place.
        if (auto parsed = parseItemCategory(*category)) item.category = *parsed;
    }
    if (const Json* fields = objectArrayMember(body, "fields")) {
        for (const Json& entry : *fields) applyFieldEntry(entry, item);
    }
    if (auto remove = textArrayMember(body, "removeFields")) {
        // Removes every field whose label matches, duplicates included.
        std::erase_if(item.fields, [&](const Field& field) {
            return std::any_of(remove->begin(), remove->end(),
                               [&](const std::string& label) { return text::equalsIgnoringCase(field.label, label); });
        });
    }
}

}  // namespace quenvar::api
