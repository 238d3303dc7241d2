// Reads one CSV file of a Dashlane export. Dashlane writes one file per kind of data (credentials,
// payments, IDs, personal info, secure notes); the header says which one this is.

#include <algorithm>
#include <array>

#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

// Chosen once per file from the header, never per row; it picks both the function that maps a row
// and the list of columns that function accounts for.
enum class FileKind { payments, ids, personalInfo, secureNotes, credentials };

// The tests run from the most telling columns to the least, and their order matters: a header with
// "cc_number" and "note" but no "password" would also pass the secure-note test, so payments must
// be ruled out first. In the same way a header with both "issue_date" and "first_name" counts as
// IDs.
FileKind kindOf(const CsvTable& t) {
    if (t.hasColumn("cc_number") || (t.hasColumn("account_number") && t.hasColumn("routing_number"))) {
        return FileKind::payments;
    }
    if (t.hasColumn("issue_date") || t.hasColumn("place_of_issue")) return FileKind::ids;
    if (t.hasColumn("first_name") || t.hasColumn("date_of_birth") || t.hasColumn("phone_number") ||
        (t.hasColumn("address") && t.hasColumn("zip"))) {
        return FileKind::personalInfo;
    }
    // Credentials have a "note" column too, so it is the absence of "password" that marks a notes
    // file.
    if (t.header == std::vector<std::string>{"title", "note"} || (t.hasColumn("note") && !t.hasColumn("password"))) {
        return FileKind::secureNotes;
    }
    // The fallback for any header with a known column but no telling one, for example just
    // "username" and "url".
    return FileKind::credentials;
}

// Every column name any of the five files has: a header with none of them is no header at all.
constexpr std::array<std::string_view, 40> kKnownColumns = {
    "username", "username2", "username3", "title", "password", "note", "url", "category", "otpsecret", "otpurl",
    "type", "account_name", "account_holder", "cc_number", "code", "expiration_month", "expiration_year",
    "routing_number", "account_number", "country", "issuing_bank", "number", "name", "issue_date",
    "expiration_date", "place_of_issue", "state", "first_name", "middle_name", "last_name", "login",
    "date_of_birth", "place_of_birth", "email", "item_name", "phone_number", "address", "city", "zip", "job_title",
};

// One match is enough, so unfamiliar extra columns do not make a file headerless. The comparison
// is exact, which works because header cells are already lower-cased and trimmed; names in
// kKnownColumns must therefore be lower case.
bool hasKnownColumn(const CsvTable& t) {
    return std::any_of(t.header.begin(), t.header.end(), [](const std::string& name) {
        return std::find(kKnownColumns.begin(), kKnownColumns.end(), name) != kKnownColumns.end();
    });
}

Item paymentsItem(const CsvRow& row, const Uuid& vaultId) {
    const std::string type = text::lowercased(row.value("type"));
    const std::string expiry = joinNonEmpty({row.value("expiration_month"), row.value("expiration_year")}, "/");
    // The file has the columns of both kinds for every row: a row of one kind that carries the
    // other kind's values keeps them as fields rather than dropping them.
    const bool bank = type.find("bank") != std::string::npos ||
                      (!row.value("account_number").empty() && row.value("cc_number").empty());
    // The type text decides first; the numbers serve when it does not mention a bank. An empty
    // type with an account number and no card number gives a bank account, while an empty type
    // with both numbers gives a card that also carries the account number.
    if (bank) {
        // The default applies only when the row has no such cell at all, because the column is
        // missing or the row is too short. A cell that is present but empty is passed on as an
        // empty title.
        const std::string title = row.has("account_name") ? row.value("account_name") : std::string("Bank account");
        return make(vaultId, ItemCategory::bankAccount, title,
                    {{"bank name", row.value("issuing_bank"), FieldKind::text},
                     {"name on account", row.value("account_holder"), FieldKind::text},
                     {"routing number", row.value("routing_number"), FieldKind::text},
                     {"account number", row.value("account_number"), FieldKind::concealed},
                     {"country", row.value("country"), FieldKind::text},
                     {"card number", row.value("cc_number"), FieldKind::concealed},
                     {"verification number", row.value("code"), FieldKind::concealed},
                     {"expiry date", expiry, FieldKind::monthYear}},
                    {}, row.value("note"), {}, false);
    }
    const std::string title = row.has("account_name") ? row.value("account_name") : std::string("Card");
    return make(vaultId, ItemCategory::creditCard, title,
                {{"cardholder name", row.value("account_holder"), FieldKind::text},
                 {"number", row.value("cc_number"), FieldKind::concealed},
                 {"expiry date", expiry, FieldKind::monthYear},
                 {"verification number", row.value("code"), FieldKind::concealed},
                 {"type", row.value("type"), FieldKind::text},
                 {"issuing bank", row.value("issuing_bank"), FieldKind::text},
                 {"country", row.value("country"), FieldKind::text},
                 {"routing number", row.value("routing_number"), FieldKind::text},
                 {"account number", row.value("account_number"), FieldKind::concealed}},
                {}, row.value("note"), {}, false);
}

// The type is compared in lower case, and "passport" is looked for before "driver". "license" must
// be the whole type, so "Fishing license" becomes a custom item while "Driver license" still
// matches through "driver".
Item idItem(const CsvRow& row, const Uuid& vaultId) {
    const std::string type = text::lowercased(row.value("type"));
    // Dashlane's IDs file calls a driver's licence just "license".
    const ItemCategory category = type.find("passport") != std::string::npos ? ItemCategory::passport
                                  : type.find("driver") != std::string::npos || type == "license"
                                      ? ItemCategory::driverLicense
                                      : ItemCategory::custom;
    // The separator is an en dash between blanks, spelled as UTF-8 bytes. The title uses the type
    // as the file wrote it, not the lower-cased copy.
    return make(vaultId, category, joinNonEmpty({row.value("type"), row.value("name")}, " \xE2\x80\x93 "),
                {{"number", row.value("number"), FieldKind::concealed},
                 {"full name", row.value("name"), FieldKind::text},
                 {"issued on", row.value("issue_date"), FieldKind::date},
                 {"expiry date", row.value("expiration_date"), FieldKind::date},
                 {"issuing country", row.value("place_of_issue"), FieldKind::text},
                 {"state", row.value("state"), FieldKind::text}},
                {}, "", {}, false);
}

Item personalInfoItem(const CsvRow& row, const Uuid& vaultId) {
    const std::string fullName =
        joinNonEmpty({row.value("first_name"), row.value("middle_name"), row.value("last_name")}, " ");
    std::string title = row.value("item_name");
    // Here an empty cell counts the same as a missing one, since value() returns empty text for
    // both: the title falls back from "item_name" to the full name and then to "Identity".
    if (title.empty()) title = fullName.empty() ? std::string("Identity") : fullName;
    const std::string address = joinNonEmpty(
        {row.value("address"), row.value("city"), row.value("state"), row.value("zip"), row.value("country")}, ", ");
    // A "website" row holds nothing but its address: it goes among the item's websites.
    return make(vaultId, ItemCategory::identity, title,
                {{"first name", row.value("first_name"), FieldKind::text},
                 {"last name", row.value("last_name"), FieldKind::text},
                 {"birth date", row.value("date_of_birth"), FieldKind::date},
                 {"occupation", row.value("job_title"), FieldKind::text},
                 {"address", address, FieldKind::address},
                 {"phone", row.value("phone_number"), FieldKind::phone},
                 {"email", row.value("email"), FieldKind::email},
                 {"username", row.value("login"), FieldKind::text}},
                {row.value("url")}, "", {}, false);
}

Item credentialsItem(const CsvRow& row, const Uuid& vaultId) {
    std::string user;
    // The first non-empty column becomes the login's username, so a row that fills only
    // "username2" still gets one.
    for (std::string_view column : {"username", "username2", "username3"}) {
        if (const std::string* v = row.find(column); v && !v->empty()) {
            user = *v;
            break;
        }
    }
    // Newer exports name the one-time secret's column "otpUrl".
    std::string totp = row.value("otpsecret");
    // "otpsecret" wins when both are filled. The name is in lower case because the table
    // lower-cases its header.
    if (totp.empty()) totp = row.value("otpurl");
    Item item = login(vaultId, row.value("title"), row.value("url"), std::move(user), row.value("password"), totp,
                      row.value("note"), cleanTags(row.value("category")), false);
    const struct {
        std::string_view column, label;
    } kMore[] = {{"username2", "second username"}, {"username3", "third username"}};
    // Keeps the further usernames as fields, except one equal to the username the item already
    // has. With "username" empty, "username2" = "ann" and "username3" = "bob", the loop above has
    // made "ann" the username, so only "bob" is added, as "third username".
    for (const auto& more : kMore) {
        const std::string* v = row.find(more.column);
        if (!v || v->empty()) continue;
        const std::optional<std::string> current = item.username();
        if (!current || *current != *v) item.setField(more.label, *v, FieldKind::text);
    }
    return item;
}

// Exports from before Dashlane wrote a header: title, website, username, password, note.
void readHeaderless(std::string_view text, const Uuid& vaultId, ImportResult& result) {
    // The text is parsed again because the table took the first row for a header and lower-cased
    // its cells; here that row is data and must keep its original case.
    const std::vector<CsvRowCells> rows = parseCSV(text);
    result.items.reserve(rows.size());
    for (const CsvRowCells& cells : rows) {
        // Rows may differ in length, so a missing cell reads as empty text: a row of two cells
        // gives a title and a website and leaves the rest empty.
        auto cell = [&](std::size_t i) { return i < cells.size() ? cells[i] : std::string(); };
        Item item = login(vaultId, cell(0), cell(1), cell(2), cell(3), "", cell(4), {}, false);
        // Cells past the five known positions are kept under their one-based position: index 5
        // becomes "column 6".
        for (std::size_t i = 5; i < cells.size(); ++i) {
            keepField(item, "column " + std::to_string(i + 1), cells[i], FieldKind::text);
        }
        result.items.push_back(std::move(item));
    }
    result.warnings.push_back(
        "The file has no header row; its columns were read as title, website, username, password and note.");
}

}  // namespace

// The result is built in file order, one item per data row. The source is set before the first
// return, so even an empty result names it.
ImportResult dashlane(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::dashlaneCSV;
    // The header is empty only when the text has no rows, so there is nothing to import.
    if (t.header.empty()) return result;
    // Must come before the test for empty rows: a headerless file of a single line has that line
    // in t.header and no data rows, and would otherwise be returned as empty.
    if (!hasKnownColumn(t)) {
        readHeaderless(text, vaultId, result);
        return result;
    }
    if (t.rows.empty()) return result;
    warnAboutRowShapes(t, result.warnings);

    const FileKind kind = kindOf(t);
    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        Item item;
        switch (kind) {
            case FileKind::payments:
                item = paymentsItem(row, vaultId);
                // The list names the columns paymentsItem has dealt with. It must change together
                // with that function, as must the lists of the other cases with theirs; a column
                // name missing here is treated as unread.
                keepUnreadColumns(
                    item, t, row,
                    {"type", "account_name", "account_holder", "cc_number", "code", "expiration_month",
                     "expiration_year", "routing_number", "account_number", "country", "issuing_bank", "note"});
                break;
            case FileKind::ids:
                item = idItem(row, vaultId);
                keepUnreadColumns(item, t, row,
                                  {"type", "number", "name", "issue_date", "expiration_date", "place_of_issue", "state"});
                break;
            case FileKind::personalInfo:
                item = personalInfoItem(row, vaultId);
                keepUnreadColumns(item, t, row,
                                  {"type", "first_name", "middle_name", "last_name", "item_name", "date_of_birth",
                                   "job_title", "address", "city", "state", "zip", "country", "phone_number", "email",
                                   "login", "url"});
                break;
            case FileKind::secureNotes:
                // As with payments, "Note" stands in only for an absent title cell, not for an
                // empty one.
                item = make(vaultId, ItemCategory::secureNote, row.has("title") ? row.value("title") : std::string("Note"),
                            {}, {}, row.value("note"), {}, false);
                keepUnreadColumns(item, t, row, {"title", "note"});
                break;
            case FileKind::credentials:
                item = credentialsItem(row, vaultId);
                // Only credentials files fill the groups, with one entry per row, empty categories
                // included, so groups and items stay in step. The category is stored whole here,
                // while the tags come from cleanTags: "Work/Mail" is one group but two tags,
                // "Work" and "Mail".
                result.groups.push_back(row.value("category"));
                keepUnreadColumns(item, t, row,
                                  {"username", "username2", "username3", "title", "password", "note", "url",
                                   "category", "otpsecret", "otpurl"});
                break;
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
