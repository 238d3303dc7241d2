// Reads a RoboForm CSV export: every row a login, or a secure note when it has neither a login
// name nor a password; folders become groups and tags; the extra form fields RoboForm lists after
// the folder come along as fields.

#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::string joinFrom(const std::vector<std::string_view>& parts, std::size_t first, char separator) {
    std::string out;
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (i > first) out.push_back(separator);
        out += parts[i];
    }
    return out;
}

struct FormField {
    std::string name;
    std::string type;
    std::string value;
};

// The newer column's cell is itself a CSV record: a part holding a comma or a quote stands in
// quotes, its quotes doubled. A part that is not quoted that way is taken as written.
std::string unquoted(std::string value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '"') {
            if (i + 2 >= value.size() || value[i + 1] != '"') return value;
            ++i;
        }
        out.push_back(value[i]);
    }
    return out;
}

// The older column holds "name:type:value" per cell ("name:value:rck:…" for a check box); the newer
// one "name,…,…,type,value". A value may itself hold the separator, so it runs to the cell's end.
std::optional<FormField> parseFormField(std::string_view cell, bool newer) {
    const std::vector<std::string_view> parts = split(cell, newer ? ',' : ':');
    if (newer) {
        if (parts.size() < 5) return std::nullopt;
        return FormField{unquoted(std::string(parts[0])), std::string(parts[3]), unquoted(joinFrom(parts, 4, ','))};
    }
    if (parts.size() < 3) return std::nullopt;
    if (parts.size() == 4 && parts[2] == "rck") return FormField{std::string(parts[0]), "rck", std::string(parts[1])};
    return FormField{std::string(parts[0]), std::string(parts[1]), joinFrom(parts, 2, ':')};
}

// RoboForm marks the login's own fields with a trailing "$"; those repeat the Login and Pwd
// columns and add nothing unless they differ.
void addFormField(Item& item, const FormField& f, const std::string& login, const std::string& password) {
    std::string name = f.name == "-no-name-" ? std::string() : f.name;
    if (name == "TOTP KEY$") {
        keepField(item, "one-time password", text::trimWhitespace(f.value), FieldKind::totp);
        return;
    }
    if (name == "User ID$") {
        if (f.value != login) keepField(item, "alternate user ID", f.value, FieldKind::text);
        return;
    }
    if (name == "Password$") {
        if (f.value != password) keepField(item, "alternate password", f.value, FieldKind::concealed);
        return;
    }
    if (name.ends_with('$')) name.pop_back();
    if (name.empty()) name = "field";
    keepField(item, name, f.value, f.type == "pwd" ? FieldKind::concealed : FieldKind::text);
}

bool isKeptUrl(const std::string& url) { return !url.empty() && url != "http://" && url != "http://sn"; }

}  // namespace

ImportResult roboForm(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::roboFormCSV;
    const bool newerFields = t.hasColumn("rffieldsv2");
    const bool hasFormFields = newerFields || t.hasColumn("rf_fields");
    // The form fields spill over into the cells past the header: those are read, not lost.
    warnAboutRowShapes(t, result.warnings, /*readsCellsPastHeader=*/hasFormFields);

    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        std::vector<std::string> tags = groupTags(result, row.value("folder"));
        const std::string url = row.has("url") ? row.value("url") : row.value("matchurl");
        const std::string login = row.value("login");
        const std::string password = row.value("pwd");

        Item item = Importer::login(vaultId, row.value("name"), url, login, password, "", row.value("note"),
                                    std::move(tags), false);
        if (!item.password() && !item.username()) {
            item.category = ItemCategory::secureNote;
            item.fields.clear();
        }
        // The match URL, when it differs from the start URL, is a second website of the login.
        if (row.has("url")) {
            const std::string match = text::trimWhitespace(row.value("matchurl"));
            if (isKeptUrl(match)) addUrl(item, match);
        }
        if (hasFormFields) {
            std::vector<std::string_view> cells;
            if (const std::string* first = row.find(newerFields ? "rffieldsv2" : "rf_fields")) cells.push_back(*first);
            for (std::size_t i = t.header.size(); i < row.cells().size(); ++i) cells.push_back(row.cells()[i]);
            for (std::string_view cell : cells) {
                if (auto f = parseFormField(cell, newerFields)) {
                    addFormField(item, *f, login, password);
                } else {
                    keepField(item, "form field", std::string(cell), FieldKind::text);  // a form not read here, kept as written
                }
            }
        }
        keepUnreadColumns(item, t, row, {"folder", "name", "url", "matchurl", "login", "pwd", "note", "rf_fields", "rffieldsv2"});
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
