// Reads a NordPass CSV export: one file whose rows carry the columns of every kind side by side;
// the row's type picks a login, a credit card, an identity or a secure note.

#include <algorithm>
#include <unordered_set>

#include "json/Json.h"
#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

// "additional_urls" holds a JSON list of the login's further websites.
void addMoreUrls(Item& item, const std::string& cell) {
    if (cell.empty()) return;
    const std::optional<json::Json> list = parseCellJson(cell);
    if (!list || !list->is_array() || !std::all_of(list->begin(), list->end(), [](const json::Json& e) { return e.is_string(); })) {
        keepField(item, "additional urls", cell, FieldKind::text);  // a form not read here, kept as written
        return;
    }
    for (const json::Json& e : *list) addUrl(item, e.get<std::string>());
}

// "custom_fields" holds a JSON list of {label, type, value}; "hidden" ones are secret.
void addCustomFields(Item& item, const std::string& cell) {
    if (cell.empty()) return;
    const std::optional<json::Json> list = parseCellJson(cell);
    // Each a {label, type, value} whose value is text (or none): anything else is kept as written.
    const auto readable = [](const json::Json& e) {
        const json::Json* value = jsonMember(e, "value");
        return e.is_object() && (!value || value->is_string() || value->is_null());
    };
    if (!list || !list->is_array() || !std::all_of(list->begin(), list->end(), readable)) {
        keepField(item, "custom fields", cell, FieldKind::text);
        return;
    }
    for (const json::Json& field : *list) {
        std::string label = textOf(field, "label");
        if (label.empty()) label = "field";
        keepField(item, label, textOf(field, "value"),
                  textOf(field, "type") == "hidden" ? FieldKind::concealed : FieldKind::text);
    }
}

// Older exports list each folder as a row holding nothing but its name.
bool isFolderRow(const CsvTable& t, const CsvRow& row, const std::unordered_set<std::string>& folderNames) {
    const std::string name = row.value("name");
    if (name.empty() || !folderNames.contains(name)) return false;
    for (const std::string& column : t.header) {
        if (column != "name" && !row.value(column).empty()) return false;
    }
    return true;
}

}  // namespace

ImportResult nordPass(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::nordPassCSV;
    warnAboutRowShapes(t, result.warnings);
    const bool typed = t.hasColumn("type");
    std::unordered_set<std::string> folderNames;
    if (!typed) {
        for (const CsvRow& row : t.rows) {
            if (std::string f = row.value("folder"); !f.empty()) folderNames.insert(std::move(f));
        }
    }

    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        const std::string type = text::lowercased(row.value("type"));
        // A folder is no item: its name is a group.
        if (type == "folder" || (!typed && isFolderRow(t, row, folderNames))) {
            result.groups.push_back(row.value("name"));
            continue;
        }
        std::vector<std::string> tags = groupTags(result, row.value("folder"));
        const std::string name = row.value("name");

        Item item;
        if (type == "credit_card" || type == "card") {
            item = make(vaultId, ItemCategory::creditCard, name,
                        {{"cardholder name", row.value("cardholdername"), FieldKind::text},
                         {"number", row.value("cardnumber"), FieldKind::concealed},
                         {"verification number", row.value("cvc"), FieldKind::concealed},
                         {"expiry date", row.value("expirydate"), FieldKind::monthYear},
                         {"zip code", row.value("zipcode"), FieldKind::text}},
                        {}, row.value("note"), std::move(tags), false);
        } else if (type == "identity") {
            std::string title = name;
            if (title.empty()) title = row.has("full_name") ? row.value("full_name") : std::string("Identity");
            const std::string address =
                joinNonEmpty({row.value("address1"), row.value("address2"), row.value("city"), row.value("state"),
                              row.value("zipcode"), row.value("country")},
                             ", ");
            item = make(vaultId, ItemCategory::identity, title,
                        {{"full name", row.value("full_name"), FieldKind::text},
                         {"phone", row.value("phone_number"), FieldKind::phone},
                         {"email", row.value("email"), FieldKind::email},
                         {"address", address, FieldKind::address}},
                        {}, row.value("note"), std::move(tags), false);
        } else if (type == "note") {
            item = make(vaultId, ItemCategory::secureNote, name, {}, {}, row.value("note"), std::move(tags), false);
        } else {
            item = login(vaultId, name, row.value("url"), row.value("username"), row.value("password"), "",
                         row.value("note"), std::move(tags), false);
            addMoreUrls(item, row.value("additional_urls"));
        }
        addCustomFields(item, row.value("custom_fields"));
        keepUnreadColumns(item, t, row,
                          {"folder", "name", "type", "url", "additional_urls", "username", "password", "note",
                           "cardholdername", "cardnumber", "cvc", "expirydate", "zipcode", "full_name", "phone_number",
                           "email", "address1", "address2", "city", "state", "country", "custom_fields"});
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
