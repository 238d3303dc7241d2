/*
 * Lookups into parsed JSON go through jsonMember, which answers a missing key with null, so
 * textOf, integerOf and their siblings can fall back to an empty result instead of failing. CSV
 * text passes through checkedTable, which tests the quotes before the table is built;
 * warnAboutRowShapes and keepUnreadColumns then work on that table. Leftover values reach an item
 * through keepField, which compares them with the fields already there, so the item's own fields
 * have to be set first. No mutable state is shared: what changes is the item, result or warning
 * list passed in.
 */
#include "transfer/ReaderSupport.h"

#include <algorithm>
#include <cmath>

#include "text/Unicode.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/TextDecoding.h"

namespace quenvar::Importer {
namespace {

// Rows named in one warning before the rest are only counted.
constexpr std::size_t kRowsNamedInWarning = 10;

// "Row 5" / "Rows 5, 9 and 12" / "Rows 5, 6, … and 3 more"; rows count the header as row 1, as a
// spreadsheet shows them.
std::string rowList(const std::vector<std::size_t>& rows) {
    std::string out = rows.size() == 1 ? "Row " : "Rows ";
    const std::size_t named = std::min(rows.size(), kRowsNamedInWarning);
    for (std::size_t i = 0; i < named; ++i) {
        // The word "and" goes before the last number only when every row is named; a shortened
        // list gets it from the count below. With 13 rows, ten numbers are parted by commas and "
        // and 3 more" follows.
        if (i > 0) out += (i + 1 == named && named == rows.size()) ? " and " : ", ";
        out += std::to_string(rows[i]);
    }
    if (named < rows.size()) out += " and " + std::to_string(rows.size() - named) + " more";
    return out;
}

bool looksSecret(std::string_view name) {
    return name.find("password") != std::string_view::npos || name.find("pin") != std::string_view::npos ||
           name.find("secret") != std::string_view::npos;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The pointer leads into `object` itself, so it is good only while that value lives and is not
// changed. The type test comes first because `object` may be an array, a string or null.
const json::Json* jsonMember(const json::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json::Json& objectOf(const json::Json& object, std::string_view key) {
    // A reference is returned, so the fallback must outlive the call; a static object does, and
    // nested lookups can be chained on it.
    static const json::Json kEmpty = json::Json::object();
    const json::Json* v = jsonMember(object, key);
    return v && v->is_object() ? *v : kEmpty;
}

std::string textOf(const json::Json& object, std::string_view key) {
    const json::Json* v = jsonMember(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool isTrue(const json::Json& object, std::string_view key) {
    const json::Json* v = jsonMember(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<std::int64_t> integerOf(const json::Json& object, std::string_view key) {
    const json::Json* v = jsonMember(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // Unsigned numbers count as integers too, and one above INT64_MAX would turn negative in
        // the conversion below.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
        // The bound used below, 9.0e15, lies just under 2^53, where a double still holds every
        // whole number exactly, so the cast can neither overflow nor meet a rounded value.
        const double d = v->get<double>();
        // Only whole numbers well inside the 64-bit range: 1.0 is 1, 1.5 is no integer.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::vector<const json::Json*> objectsOf(const json::Json& object, std::string_view key) {
    const json::Json* v = jsonMember(object, key);
    std::vector<const json::Json*> out;
    if (!v || !v->is_array()) return out;
    out.reserve(v->size());
    for (const json::Json& e : *v) {
        // One element of another type empties the whole list, so a caller never gets a partial
        // array whose positions have shifted. The pointers collected here borrow from `object`.
        if (!e.is_object()) return {};
        out.push_back(&e);
    }
    return out;
}

std::vector<std::string> textsOf(const json::Json& object, std::string_view key) {
    const json::Json* v = jsonMember(object, key);
    std::vector<std::string> out;
    if (!v || !v->is_array()) return out;
    out.reserve(v->size());
    for (const json::Json& e : *v) {
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

// When the bytes decode as UTF-16, the size limit applies to the converted UTF-8 text. Bytes that
// do not decode are parsed as they stand, and the parser decides whether they are JSON.
json::Json parseExportJson(std::string_view bytes) {
    const json::ParseLimits limits{.maxBytes = kMaxImportFileBytes, .maxDepth = kMaxJsonDepth};
    // An export saved as UTF-16 (with its byte-order mark) reads as the same JSON.
    if (std::optional<std::string> utf8 = decodeUtf16(bytes)) return json::parse(*utf8, limits);
    return json::parse(bytes, limits);
}

std::optional<json::Json> parseCellJson(std::string_view cell) {
    return json::tryParse(cell, {.maxBytes = kMaxCsvCellBytes, .maxDepth = kMaxJsonDepth});
}

void requireClosedQuotes(std::string_view csv) {
    // The same quote states as the tokenizer: a quote opens anywhere outside quotes; inside, ""
    // is a quote and any other quote closes.
    bool quoted = false;
    std::size_t line = 1, openedOn = 1;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '\n') {
            // Line breaks inside quotes count as well, so the number in the error is the line in
            // the file, not the CSV record.
            ++line;
        } else if (c == '"') {
            if (!quoted) {
                quoted = true;
                openedOn = line;
            } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
                // Steps over the second quote of a doubled pair; otherwise it would be taken for
                // the closing one. In "a""b" in quotes, the state stays quoted until the last
                // quote.
                ++i;
            } else {
                quoted = false;
            }
        }
    }
    if (quoted) {
        throw ImportError::malformed("the quoted value that begins on line " + std::to_string(openedOn) +
                                     " is never closed, so the rest of the file would be read into it");
    }
}

CsvTable checkedTable(std::string_view csv) {
    // This has to come before table(), since an open quote would swallow the following rows into a
    // single value without any sign of it.
    requireClosedQuotes(csv);
    return table(csv);
}

std::vector<std::string> groupTags(ImportResult& result, std::string group) {
    // The tags are made before `group` is moved into the result. Each call adds one entry, so a
    // repeated or empty group is recorded again.
    std::vector<std::string> tags = cleanTags(group);
    result.groups.push_back(std::move(group));
    return tags;
}

void warnAboutRowShapes(const CsvTable& table, std::vector<std::string>& warnings, bool readsCellsPastHeader) {
    std::vector<std::size_t> shortRows, longRows;
    const std::size_t width = table.header.size();
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const CsvRowCells& cells = table.rows[i].cells();
        // Index 0 is the first row below the header, hence row 2. The branch after the short-row
        // test may advance by `width` because the row then has at least that many cells; extra
        // cells that are all empty raise no warning.
        const std::size_t rowNumber = i + 2;
        if (cells.size() < width) {
            shortRows.push_back(rowNumber);
        } else if (!readsCellsPastHeader &&
                   std::any_of(cells.begin() + static_cast<std::ptrdiff_t>(width), cells.end(),
                               [](const std::string& c) { return !c.empty(); })) {
            longRows.push_back(rowNumber);
        }
    }
    if (!shortRows.empty()) {
        warnings.push_back(rowList(shortRows) + (shortRows.size() == 1 ? " has" : " have") +
                           " fewer values than the header; the missing values were read as empty.");
    }
    if (!longRows.empty()) {
        warnings.push_back(rowList(longRows) + (longRows.size() == 1 ? " has" : " have") +
                           " values past the header's last column; those values were not imported.");
    }
}

// The whole list is searched before anything changes, so a value held by a later field of the same
// label is found before an earlier empty one gets filled. With "code" empty and a second "code"
// holding 12, keeping 12 changes nothing; keeping 34 fills the first. `kind` is used only for a
// newly added field.
void keepField(Item& item, std::string_view label, std::string value, FieldKind kind, bool keepEmpty) {
    if (value.empty() && !keepEmpty) return;
    Field* first = nullptr;
    for (Field& f : item.fields) {
        if (!text::equalsIgnoringCase(f.label, label)) continue;
        if (f.value == value || value.empty()) return;
        if (!first) first = &f;
    }
    if (first && first->value.empty()) {
        first->value = std::move(value);
        return;
    }
    item.fields.push_back(Field::make(std::string(label), std::move(value), kind));
}

void keepUnreadColumns(Item& item, const CsvTable& table, const CsvRow& row,
                       std::initializer_list<std::string_view> read) {
    // By position, not by name: of two columns with one name, a lookup by name sees only the later.
    const CsvRowCells& cells = row.cells();
    // A short row has fewer cells than the header, and a long one has cells without a name; the
    // smaller count keeps both indexes in range.
    const std::size_t width = std::min(table.header.size(), cells.size());
    for (std::size_t i = 0; i < width; ++i) {
        const std::string& name = table.header[i];
        if (cells[i].empty() || std::find(read.begin(), read.end(), name) != read.end()) continue;
        // A column without a heading is labelled by its place counted from 1, so index 2 gives
        // "column 3".
        const std::string label = name.empty() ? "column " + std::to_string(i + 1) : labelFromName(name);
        keepField(item, label, cells[i], looksSecret(name) ? FieldKind::concealed : FieldKind::text);
    }
}

void addUrl(Item& item, std::string_view url) {
    std::string trimmed = text::trimWhitespace(url);
    if (!trimmed.empty() && std::find(item.urls.begin(), item.urls.end(), trimmed) == item.urls.end()) {
        item.urls.push_back(std::move(trimmed));
    }
}

std::string labelFromName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    auto space = [&] {
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
    };
    // Holds the character as read, before lower-casing. A capital starts a word only after a small
    // letter or a digit, so "userID" gives "user id"; if the lowered letter were stored, it would
    // become "user i d".
    char previous = '\0';
    for (char c : name) {
        if (c == '_' || c == ' ') {
            space();
        } else if (c >= 'A' && c <= 'Z') {
            if ((previous >= 'a' && previous <= 'z') || isAsciiDigit(previous)) space();
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
        previous = c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string joinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view separator) {
    std::string out;
    for (std::string_view p : parts) {
        if (p.empty()) continue;
        // The separator is written only once something precedes it, so empty parts leave no
        // leading, trailing or doubled separator: "a", "" and "b" with ", " give "a, b".
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// The fraction is cut out, the remaining text goes to parseISO8601, and the fraction is added to
// its result. "2024-03-01T09:30:00.5Z" is parsed as "2024-03-01T09:30:00Z" plus 500000
// microseconds.
std::optional<Timestamp> parseDateTime(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters; a fraction may follow before the zone.
    constexpr std::size_t kSecondsEnd = 19;
    if (text.size() <= kSecondsEnd || text[kSecondsEnd] != '.') return parseISO8601(text);
    std::size_t end = kSecondsEnd + 1;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    // A point with no digit after it is refused.
    if (end == kSecondsEnd + 1) return std::nullopt;
    std::string whole(text.substr(0, kSecondsEnd));
    whole += text.substr(end);
    std::optional<Timestamp> t = parseISO8601(whole);
    if (!t) return std::nullopt;
    // Microseconds are what a time stamp holds; further digits are dropped.
    std::int64_t micros = 0;
    // Missing digits count as zero, which scales short fractions: ".123" runs through 123 and ends
    // as 123000.
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = kSecondsEnd + 1 + i;
        micros = micros * 10 + (at < end ? text[at] - '0' : 0);
    }
    return *t + std::chrono::microseconds(micros);
}

std::string quotedTitle(const Item& item) {
    const std::string_view title = item.title.empty() ? quenvar::title(item.category) : item.title;
    // The quotes are spelled as the UTF-8 bytes of U+201C and U+201D.
    return "\xE2\x80\x9C" + std::string(title) + "\xE2\x80\x9D";
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    // Zero takes the plural: "0 rows".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace quenvar::Importer
