// Reads a Bitwarden CSV export: "note" rows become secure notes, every other row a login; folders
// (or an organisation's collections) become groups and tags; the "fields" cell becomes text fields.

#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"
#include "text/Unicode.h"

namespace quenvar::Importer {
namespace {

// Pieces between the separator, empty ones dropped, not trimmed.
std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One "name: value" per line. Bitwarden writes the lines with LF; a file that went through Windows
// has CR LF, which ends a line too, so no value keeps a CR or swallows the next line.
void addFieldLines(Item& item, std::string_view cell) {
    for (std::string_view line : splitDroppingEmpty(cell, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Leading colons form no empty name; a line ending at its colon has no value.
        while (line.starts_with(':')) line.remove_prefix(1);
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos || colon + 1 == line.size()) continue;
        const std::string name = text::trimWhitespace(line.substr(0, colon));
        std::string value = text::trimWhitespace(line.substr(colon + 1));
        // Beside a field of the same name rather than over it; an empty value is kept as a field.
        keepField(item, name, std::move(value), FieldKind::text, /*keepEmpty=*/true);
    }
}

}  // namespace

ImportResult bitwardenCSV(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::bitwardenCSV;
    warnAboutRowShapes(t, result.warnings);
    // An organisation's export names its collections where a personal one names the folder.
    const bool byCollections = !t.hasColumn("folder") && t.hasColumn("collections");

    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        std::vector<std::string> tags;
        if (byCollections) {
            const std::string collections = row.value("collections");
            tags = cleanTags(collections);
            std::size_t before = result.groups.size();
            for (const std::string& name : splitDroppingEmpty(collections, ',')) {
                if (std::string trimmed = text::trimWhitespace(name); !trimmed.empty()) {
                    result.groups.push_back(std::move(trimmed));
                }
            }
            if (result.groups.size() == before) result.groups.emplace_back();
        } else {
            tags = groupTags(result, row.value("folder"));
        }
        const bool favorite = row.value("favorite") == "1";

        Item item;
        if (row.value("type") == "note") {
            const std::string title = row.has("name") ? row.value("name") : std::string("Note");
            item = make(vaultId, ItemCategory::secureNote, title, {}, {}, row.value("notes"), std::move(tags), favorite);
        } else {
            const std::vector<std::string> pieces = splitDroppingEmpty(row.value("login_uri"), ',');
            item = login(vaultId, row.value("name"), pieces.empty() ? std::string() : pieces.front(),
                         row.value("login_username"), row.value("login_password"), row.value("login_totp"),
                         row.value("notes"), std::move(tags), favorite);
            item.urls.clear();
            for (const std::string& piece : pieces) item.urls.push_back(text::trimWhitespace(piece));
        }
        // Bitwarden writes the custom fields of notes in the same cell as those of logins.
        addFieldLines(item, row.value("fields"));
        keepUnreadColumns(item, t, row,
                          {"folder", "collections", "favorite", "type", "name", "notes", "fields", "reprompt",
                           "login_uri", "login_username", "login_password", "login_totp"});
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
