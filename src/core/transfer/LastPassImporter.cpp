// Reads a LastPass CSV export: every row a login or a secure note; a structured note becomes an
// item of its note type's category with one field per "Key:value" line.

#include "transfer/LastPassImporter.h"

#include <utility>
#include <vector>

#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

// What parseNote splits an extra text into: the last NoteType value, the free text with each line
// closed by a newline, and the remaining key and value lines.
struct ParsedNote {
    std::string type;
    std::string notes;
    // A vector rather than a map, so repeated keys survive and the fields follow the order of the
    // note.
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Walks the text once, line by line, sorting each line by its first colon. The result owns copies
// of what it takes, so it doesn't depend on the lifetime of extra.
ParsedNote parseNote(std::string_view extra) {
    ParsedNote out;
    bool notesMode = false;
    std::size_t start = 0;
    // The bound is inclusive so that an empty text, or the empty piece after a final newline,
    // still gets a pass. That pass adds a bare newline to the notes.
    while (start <= extra.size()) {
        // The min turns npos into the text's length, so the last line needs no newline. For
        // "a:1\nb" (length 5) the line ends are 3 and 5, and start moves 0, 4, 6, which ends the
        // loop.
        const std::size_t lf = std::min(extra.find('\n', start), extra.size());
        std::string_view line = extra.substr(start, lf - start);
        start = lf + 1;
        // A note saved on Windows ends its lines in CR LF; the CR belongs to no value.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        // Once in notes mode a line is kept whole even if it holds a colon, so "see: below" isn't
        // mistaken for a field.
        if (notesMode || colon == std::string_view::npos) {
            out.notes.append(line).push_back('\n');
            continue;
        }
        // Only the first colon splits: "Hostname:db:5432" gives the key "Hostname" and the value
        // "db:5432". Neither side is trimmed, and keys are compared exactly.
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (key == "NoteType") {
            out.type = value;
        } else if (key == "Notes") {
            out.notes.assign(value).push_back('\n');
            // Stays set to the end of the text, so a NoteType or Language line further down counts
            // as notes too.
            notesMode = true;
        } else if (key != "Language") {
            out.pairs.emplace_back(key, value);
        }
    }
    return out;
}

}  // namespace

// Matching is on the whole string, so the order of the rows carries no meaning: "Health Insurance"
// can't be caught by "Insurance".
ItemCategory lastPassCategory(std::string_view noteType) {
    struct Entry {
        std::string_view type;
        ItemCategory category;
    };
    static constexpr Entry kTypes[] = {
        {"Credit Card", ItemCategory::creditCard},
        {"Bank Account", ItemCategory::bankAccount},
        {"Address", ItemCategory::identity},
        {"Driver's License", ItemCategory::driverLicense},
        {"Passport", ItemCategory::passport},
        {"Software License", ItemCategory::softwareLicense},
        {"Server", ItemCategory::server},
        {"Database", ItemCategory::database},
        {"SSH Key", ItemCategory::sshKey},
        {"Email Account", ItemCategory::email},
        {"Wireless Router", ItemCategory::wifi},
        {"Membership", ItemCategory::membership},
        {"Health Insurance", ItemCategory::medical},
        {"Insurance", ItemCategory::medical},
        {"", ItemCategory::secureNote},
    };
    for (const Entry& e : kTypes) {
        if (e.type == noteType) return e.category;
    }
    return ItemCategory::custom;  // also "Social Security" and "Instant Messenger"
}

// The note type isn't passed in, so a key gets the same label in every kind of note.
std::string lastPassLabel(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"Name on Card", "cardholder name"},
        {"Number", "number"},
        {"Security Code", "verification number"},
        {"Expiration Date", "expiry date"},
        {"Type", "type"},
        {"Bank Name", "bank name"},
        {"Account Type", "account type"},
        {"Routing Number", "routing number"},
        {"Account Number", "account number"},
        {"SWIFT Code", "SWIFT"},
        {"IBAN Number", "IBAN"},
        {"Pin", "PIN"},
        {"Private Key", "private key"},
        {"Public Key", "public key"},
        {"Hostname", "URL"},
        {"Username", "username"},
        {"Password", "password"},
        {"SSID", "network name"},
        {"License Key", "license key"},
        {"Licensee", "licensed to"},
    };
    for (const auto& [k, label] : kLabels) {
        if (k == key) return std::string(label);
    }
    return text::lowercased(key);
}

// Looks up the original note key, not the label lastPassLabel gives it; renaming a label there
// leaves the kind unchanged. A new secret key must be listed here, or its field becomes plain
// text.
FieldKind lastPassKind(std::string_view key) {
    static constexpr std::pair<std::string_view, FieldKind> kKinds[] = {
        {"Number", FieldKind::concealed},          {"Security Code", FieldKind::concealed},
        {"Account Number", FieldKind::concealed},  {"Pin", FieldKind::concealed},
        {"Password", FieldKind::concealed},        {"Private Key", FieldKind::concealed},
        {"License Key", FieldKind::concealed},     {"Passphrase", FieldKind::concealed},
        {"Expiration Date", FieldKind::monthYear}, {"Start Date", FieldKind::monthYear},
        {"Email", FieldKind::email},               {"Hostname", FieldKind::url},
        {"URL", FieldKind::url},
    };
    for (const auto& [k, kind] : kKinds) {
        if (k == key) return kind;
    }
    return FieldKind::text;
}

// Turns each row into exactly one item, in table order, choosing between a note and a login by its
// url and password.
ImportResult lastPass(std::string_view text, const Uuid& vaultId) {
    const CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = ImportSource::lastPassCSV;
    warnAboutRowShapes(t, result.warnings);

    result.items.reserve(t.rows.size());
    for (const CsvRow& row : t.rows) {
        std::vector<std::string> tags = groupTags(result, row.value("grouping"));
        const bool favorite = row.value("fav") == "1";
        const std::string name = row.value("name");
        // Not const, because whichever branch keeps the text whole moves it out; nothing may read
        // it after that.
        std::string extra = row.value("extra");
        const std::string url = row.value("url");
        const std::string password = row.value("password");

        Item item;
        if (url == "http://sn" || (url.empty() && password.empty())) {
            ParsedNote note = parseNote(extra);
            // Must follow parseNote, since extra may be moved from here. An untyped note keeps its
            // text exactly; a typed one keeps only the gathered notes, trimmed of the newlines
            // parseNote appends.
            std::string notes = note.type.empty() ? std::move(extra) : text::trimWhitespaceAndNewlines(note.notes);
            item = make(vaultId, lastPassCategory(note.type), name, {}, {}, std::move(notes), std::move(tags), favorite);
            // A repeated key, or "Hostname" beside "URL", keeps both values.
            for (auto& [key, value] : note.pairs) keepField(item, lastPassLabel(key), std::move(value), lastPassKind(key));
            // A row without a website or password may still carry a user name or one-time secret.
            keepField(item, "username", row.value("username"), FieldKind::email);
            keepField(item, "one-time password", text::trimWhitespace(row.value("totp")), FieldKind::totp);
        } else {
            item = login(vaultId, name, url, row.value("username"), password, row.value("totp"), std::move(extra),
                         std::move(tags), favorite);
        }
        // The list names the columns read above, for both branches; a column newly read in this
        // loop belongs in it as well.
        keepUnreadColumns(item, t, row, {"url", "username", "password", "totp", "extra", "name", "grouping", "fav"});
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
