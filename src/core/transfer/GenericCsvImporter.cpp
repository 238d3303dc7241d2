// The generic CSV reader: any CSV whose columns can be recognised by name, for the plain login
// lists (browsers, 1Password, KeePass, Apple, the own CSV export), and the two older entry points.

#include <algorithm>
#include <array>

#include "model/DomainMatcher.h"
#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/Importer.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using Names = std::initializer_list<std::string_view>;

// The values index kSynonyms, column and at, so the rows of kSynonyms must stand in this order.
// kRoleCount stays last, as it gives the size of all three.
enum Role { kTitle, kUrl, kUser, kPassword, kNotes, kTotp, kTags, kFavorite, kRoleCount };

// No name may appear under two roles: a column claimed twice would have its cell moved out by the
// first role and be read again by the second. The order of names within a row has no effect.
const std::array<Names, kRoleCount> kSynonyms = {{
    {"title", "name", "account", "item name"},
    {"url", "website", "web site", "login url", "urls", "login_uri"},
    {"username", "user", "login name", "login", "user name", "email", "login_username"},
    {"password", "pass", "pwd", "login_password"},
    {"notes", "note", "comments", "extra", "comment"},
    {"otpauth", "totp", "one-time password", "onetimepassword", "totp seed", "login_totp"},
    {"tags", "folder", "group", "grouping", "category"},
    {"favorite", "favourite", "fav"},
}};

// Columns with these names are dropped instead of becoming fields of the item. The comparison is
// exact, so the names must be spelled as headerName returns them.
constexpr std::array<std::string_view, 10> kNeverFields = {
    "httprealm", "formactionorigin", "guid", "timecreated", "timelastused", "timepasswordchanged",
    "icon", "last modified", "created", "archived",
};

bool contains(Names names, std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); }

// Any other value, an empty cell included, means no.
bool isYes(const std::string& value) {
    const std::string v = text::lowercased(value);
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

// The leftmost header column whose name is one of `names`: the header's order decides.
std::optional<std::string> leftmost(const std::vector<std::string>& header, Names names) {
    // With the header "name,title", the title role takes "name", and "title" is left over to
    // become an ordinary field.
    for (const std::string& column : header) {
        if (contains(names, column)) return column;
    }
    return std::nullopt;
}

// KeePassXC and KeePassX write each entry's group path from the root ("Root/Recycle Bin"): a
// deleted entry, or the entries of a deleted group, stand in the recycle bin directly under it.
bool inRecycleBin(std::string_view groupPath) {
    constexpr std::string_view kRecycleBin = "Recycle Bin";
    const std::size_t slash = groupPath.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view below = groupPath.substr(slash + 1);
    return below.starts_with(kRecycleBin) && (below.size() == kRecycleBin.size() || below[kRecycleBin.size()] == '/');
}

}  // namespace

ImportResult genericCSV(std::string_view text, const Uuid& vaultId, ImportSource source) {
    CsvTable t = checkedTable(text);
    ImportResult result;
    result.source = source;

    std::array<std::optional<std::string>, kRoleCount> column;
    std::array<const CsvRow::Positions*, kRoleCount> at{};
    for (std::size_t r = 0; r < kRoleCount; ++r) {
        column[r] = leftmost(t.header, kSynonyms[r]);
        if (column[r]) at[r] = t.positions(*column[r]);
    }
    const CsvRow::Positions* categoryAt = source == ImportSource::quenvarCSV ? t.positions("category") : nullptr;
    const CsvRow::Positions* groupAt = source == ImportSource::keePassCSV ? t.positions("group") : nullptr;
    std::size_t recycled = 0;

    // Columns no role claims become fields, each name once (a repeated name reads the same cell).
    struct Extra {
        std::string name;
        FieldKind kind;
        const CsvRow::Positions* at;
    };
    std::vector<Extra> extras;
    for (const std::string& name : t.header) {
        const bool claimed = std::any_of(column.begin(), column.end(), [&](const auto& c) { return c == name; });
        if (claimed || name == "category" ||
            std::find(kNeverFields.begin(), kNeverFields.end(), name) != kNeverFields.end() ||
            std::any_of(extras.begin(), extras.end(), [&](const Extra& e) { return e.name == name; })) {
            continue;
        }
        const bool secret = name.find("pin") != std::string::npos || name.find("secret") != std::string::npos;
        extras.push_back({name, secret ? FieldKind::concealed : FieldKind::text, t.positions(name)});
    }

    result.items.reserve(t.rows.size());
    for (CsvRow& row : t.rows) {
        // Deleted entries stay deleted, as the XML reader leaves its recycle bin out.
        if (const std::string* group = row.find(groupAt); group && inRecycleBin(*group)) {
            ++recycled;
            continue;
        }
        // The category cell first: it may also be the tags column, whose cell is taken below.
        std::optional<ItemCategory> category;
        if (const std::string* cell = row.find(categoryAt)) category = itemCategoryFromRaw(*cell);
        std::vector<std::string> tags = cleanTags(row.take(at[kTags]));
        result.groups.insert(result.groups.end(), tags.begin(), tags.end());
        const std::string* favorite = row.find(at[kFavorite]);

        // Each role has a column of its own, so the cells can be moved out in any order.
        Item item = login(vaultId, row.take(at[kTitle]), row.take(at[kUrl]), row.take(at[kUser]),
                          row.take(at[kPassword]), row.take(at[kTotp]), row.take(at[kNotes]), std::move(tags),
                          favorite && isYes(*favorite));

        if (category) {
            item.category = *category;
        } else if (!item.password() && !item.username()) {
            // Without a login the row is a secure note, and it keeps its one-time password and its
            // other columns (a card's number, a PIN): only a row holding nothing but a title is skipped.
            const bool hasExtras = std::any_of(extras.begin(), extras.end(), [&](const Extra& e) {
                const std::string* cell = row.find(e.at);
                return cell && !cell->empty();
            });
            if (item.notes.empty() && item.urls.empty() && item.fields.empty() && !hasExtras) continue;
            item.category = ItemCategory::secureNote;
        }
        // A column named like a login field that another column already fills ("username" beside
        // "login") sits beside it instead of overwriting the value.
        for (const Extra& e : extras) {
            if (const std::string* cell = row.find(e.at)) keepField(item, e.name, *cell, e.kind);
        }
        result.items.push_back(std::move(item));
    }
    if (recycled > 0) {
        result.warnings.push_back(counted(recycled, "entry", "entries") + " in the recycle bin " +
                                  (recycled == 1 ? "was" : "were") + " not imported.");
    }
    return result;
}

// Returns the items alone, without groups or a source. It has its own synonym lists, shorter than
// kSynonyms: "login name", "pwd" and "group" are not recognised here, so a change to one set does
// not reach the other.
std::vector<Item> importGenericCSV(std::string_view text, const Uuid& into) {
    requireClosedQuotes(text);
    const std::vector<CsvRowCells> rows = parseCSV(text);
    // A header without rows, or an empty text, gives an empty list rather than an error.
    if (rows.size() < 2) return {};
    std::vector<std::string> header;
    for (const std::string& cell : rows[0]) header.push_back(headerName(cell));

    // Gives the leftmost matching column, as leftmost() does, but as an index into the row.
    auto position = [&](Names names) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (contains(names, header[i])) return i;
        }
        return std::nullopt;
    };
    const auto title = position({"title", "name", "account", "item name"});
    const auto url = position({"url", "website", "login_uri", "urls", "web site", "login url"});
    const auto user = position({"username", "user", "login_username", "login", "email", "user name"});
    const auto pass = position({"password", "login_password", "pass"});
    const auto notes = position({"notes", "note", "extra", "comments"});
    const auto totp = position({"otpauth", "login_totp", "totp", "one-time password", "onetimepassword"});
    const auto tags = position({"tags", "folder", "grouping"});

    std::vector<Item> items;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRowCells& row = rows[r];
        // A missing column and a row shorter than the header both read as empty text, so no index
        // runs past the row.
        auto cell = [&](const std::optional<std::size_t>& at) -> std::string {
            return at && *at < row.size() ? row[*at] : std::string();
        };
        Item item(into, ItemCategory::login, "");
        item.title = cell(title);
        // A row without a title is named after the host of its web address, or gets a fixed title
        // when there is no host.
        if (item.title.empty()) {
            const auto host = DomainMatcher::host(cell(url));
            item.title = host ? *host : "Imported login";
        }
        if (std::string u = cell(url); !u.empty()) item.urls.push_back(std::move(u));
        item.setField("username", cell(user), FieldKind::email);
        item.setField("password", cell(pass), FieldKind::concealed);
        item.setField("one-time password", cell(totp), FieldKind::totp);
        item.notes = cell(notes);
        if (const std::string t = cell(tags); !t.empty()) {
            std::size_t start = 0;
            // Splits at commas and slashes and skips empty pieces. For "a,,b" the pieces start at
            // 0, 2 and 3, the middle one is empty, and the tags are a and b. The last piece ends
            // at the text's size, so start then moves past it and the loop stops.
            while (start <= t.size()) {
                const std::size_t end = std::min(t.find_first_of(",/", start), t.size());
                if (end > start) item.tags.push_back(text::trimWhitespace(t.substr(start, end - start)));
                start = end + 1;
            }
        }
        // Stricter than genericCSV: without a login only notes keep the row, as a secure note with
        // its fields cleared. A row with just a title or a web address is skipped.
        if (!item.password() && !item.username()) {
            if (item.notes.empty()) continue;
            item.category = ItemCategory::secureNote;
            item.fields.clear();
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace quenvar::Importer
