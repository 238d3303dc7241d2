// Reads a Proton Pass CSV export: the row's type makes a login, a secure note, a credit card or an
// identity; the Proton Pass vault it came from becomes a group and a tag.

#include <algorithm>
#include <span>

#include "json/Json.h"
#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using json::Json;

// The first of the columns the row has, even when its cell is empty.
std::string firstPresent(const CsvRow& row, std::string_view a, std::string_view b = {}) {
    if (const std::string* v = row.find(a)) return *v;
    if (!b.empty()) return row.value(b);
    return {};
}

// Proton Pass writes a card's or an identity's details as a JSON object in the "note" cell, the
// note itself under "note" inside it.
std::optional<Json> detailsIn(const std::string& note) {
    if (!text::trimWhitespaceAndNewlines(note).starts_with('{')) return std::nullopt;
    std::optional<Json> details = parseCellJson(note);
    if (!details || !details->is_object()) return std::nullopt;
    return details;
}

struct Mapped {
    std::string_view key, label;
    FieldKind kind;
};

// Keys mapped like the columns of the same meaning, then the details that have no column.
constexpr Mapped kCardKeys[] = {
    {"cardholderName", "cardholder name", FieldKind::text},
    {"number", "number", FieldKind::concealed},
    {"verificationNumber", "verification number", FieldKind::concealed},
    {"expirationDate", "expiry date", FieldKind::monthYear},
    {"pin", "PIN", FieldKind::concealed},
};
constexpr Mapped kIdentityKeys[] = {
    {"fullName", "full name", FieldKind::text},
    {"email", "email", FieldKind::email},
    {"phoneNumber", "phone", FieldKind::phone},
    {"socialSecurityNumber", "social security number", FieldKind::concealed},
    {"passportNumber", "passport number", FieldKind::concealed},
    {"licenseNumber", "license number", FieldKind::concealed},
};

FieldKind extraFieldKind(const Json& field) {
    const std::string type = textOf(field, "type");
    return type == "hidden" ? FieldKind::concealed : type == "totp" ? FieldKind::totp : FieldKind::text;
}

bool holdsSomething(const Json& object) {
    return std::any_of(object.begin(), object.end(), [](const Json& v) { return !v.is_null(); });
}

// Extra fields are {fieldName, type, data: {content}} ({totpUri} for a one-time secret); sections
// hold them under "sectionFields". False when the list holds something of another shape.
bool addExtraFields(Item& item, const Json& list) {
    bool placed = true;
    for (const Json& e : list) {
        if (const Json* fields = jsonMember(e, "sectionFields"); fields && fields->is_array()) {
            placed = addExtraFields(item, *fields) && placed;
        } else if (const Json* name = jsonMember(e, "fieldName"); name && name->is_string()) {
            const Json& data = objectOf(e, "data");
            const Json* value = jsonMember(data, "content");
            if (!value) value = jsonMember(data, "totpUri");
            if (value && value->is_string()) {
                keepField(item, name->get<std::string>(), value->get<std::string>(), extraFieldKind(e));
            } else if (holdsSomething(data)) {
                placed = false;  // a date, say
            }
        } else {
            placed = false;
        }
    }
    return placed;
}

// The details as fields; the item's notes become the note inside them. Should a detail have a
// shape not read here, the notes keep the whole text as exported, so nothing is lost.
void addDetails(Item& item, const Json& details, std::span<const Mapped> mapped, const std::string& noteCell) {
    bool placed = true;
    for (const Mapped& m : mapped) keepField(item, m.label, textOf(details, m.key), m.kind);
    for (const auto& entry : details.items()) {
        const std::string& key = entry.key();
        const Json& value = entry.value();
        const bool isMapped =
            std::any_of(mapped.begin(), mapped.end(), [&](const Mapped& m) { return m.key == key; });
        // The card type is a number Proton Pass derives from the card number.
        if (key == "cardType" || value.is_null()) continue;
        if (isMapped || key == "note") {
            if (!value.is_string()) placed = false;  // read as text above, so not read at all
        } else if (value.is_string()) {
            keepField(item, labelFromName(key), value.get<std::string>(), FieldKind::text);
        } else if (value.is_array()) {
            placed = addExtraFields(item, value) && placed;
        } else {
            placed = false;
        }
    }
    item.notes = placed ? textOf(details, "note") : noteCell;
}

std::vector<std::string> splitUrls(const std::string& cell) {
    std::vector<std::string> urls;
    std::size_t start = 0;
    while (start <= cell.size()) {
        const std::size_t end = std::min(cell.find(',', start), cell.size());
        if (std::string url = text::trimWhitespace(std::string_view(cell).substr(start, end - start)); !url.empty()) {
            urls.push_back(std::move(url));
        }
        start = end + 1;
    }
    return urls;
}

// Newer exports also list every website as JSON in "autofillUrls": texts, or objects with a "url".
void addAutofillUrls(Item& item, const std::string& cell) {
    if (cell.empty()) return;
    const std::optional<Json> list = parseCellJson(cell);
    if (!list || !list->is_array()) {
        keepField(item, "autofill urls", cell, FieldKind::text);  // a form not read here, kept as written
        return;
    }
    for (const Json& e : *list) {
        if (e.is_string()) {
            addUrl(item, e.get<std::string>());
        } else if (const Json* url = jsonMember(e, "url"); url && url->is_string()) {
            addUrl(item, url->get<std::string>());
        }
    }
}

}  // namespace

ImportResult protonPass(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::protonPassCSV;
    warnAboutRowShapes(t, result.warnings);

    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        std::vector<std::string> tags = groupTags(result, row.value("vault"));
        const std::string name = row.value("name");
        const std::string type = row.has("type") ? text::lowercased(row.value("type")) : std::string("login");
        const std::string note = row.value("note");

        Item item;
        if (type == "note") {
            item = make(vaultId, ItemCategory::secureNote, name, {}, {}, note, std::move(tags), false);
        } else if (type == "creditcard" || type == "credit_card") {
            item = make(vaultId, ItemCategory::creditCard, name,
                        {{"cardholder name", firstPresent(row, "cardholdername", "cardholder"), FieldKind::text},
                         {"number", firstPresent(row, "number", "cardnumber"), FieldKind::concealed},
                         {"verification number", firstPresent(row, "verificationnumber", "cvv"), FieldKind::concealed},
                         {"expiry date", row.value("expirationdate"), FieldKind::monthYear},
                         {"PIN", row.value("pin"), FieldKind::concealed}},
                        {}, note, std::move(tags), false);
            if (const std::optional<Json> details = detailsIn(note)) addDetails(item, *details, kCardKeys, note);
        } else if (type == "identity") {
            item = make(vaultId, ItemCategory::identity, name,
                        {{"full name", row.value("fullname"), FieldKind::text},
                         {"email", row.value("email"), FieldKind::email},
                         {"phone", row.value("phonenumber"), FieldKind::phone}},
                        {}, note, std::move(tags), false);
            if (const std::optional<Json> details = detailsIn(note)) addDetails(item, *details, kIdentityKeys, note);
        } else {
            // Several websites share the cell, separated by commas.
            const std::vector<std::string> urls = splitUrls(row.value("url"));
            const std::string email = row.value("email");
            std::string user = row.value("username");
            if (user.empty()) user = email;
            item = login(vaultId, name, urls.empty() ? std::string() : urls.front(), std::move(user),
                         row.value("password"), row.value("totp"), note, std::move(tags), false);
            for (std::size_t i = 1; i < urls.size(); ++i) addUrl(item, urls[i]);
            addAutofillUrls(item, row.value("autofillurls"));
            if (!email.empty()) {
                const std::optional<std::string> username = item.username();
                if (!username || *username != email) item.setField("email", email, FieldKind::email);
            }
        }
        keepUnreadColumns(item, t, row,
                          {"vault", "name", "type", "url", "username", "email", "password", "totp", "note",
                           "cardholdername", "cardholder", "number", "cardnumber", "verificationnumber", "cvv",
                           "expirationdate", "pin", "fullname", "phonenumber", "createtime", "modifytime",
                           "autofillurls"});
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
