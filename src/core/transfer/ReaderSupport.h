#pragma once
// What the readers of the other managers' exports share beyond the CSV reading and the item
// builders: tolerant JSON access, keeping values the mapping has no place for, the checks that
// keep a damaged CSV from importing half, and the few text helpers they all need.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"
#include "model/Item.h"
#include "transfer/CsvReader.h"
#include "transfer/ImportResult.h"
#include "util/Time.h"

namespace quenvar::Importer {

// ---- JSON, read tolerantly: a missing key, a null or a value of another type is "empty" ----

/// The member `key` of an object, or nullptr when `object` is no object or lacks the key.
const json::Json* jsonMember(const json::Json& object, std::string_view key);
/// The member when it is an object; otherwise an empty object.
const json::Json& objectOf(const json::Json& object, std::string_view key);
/// The member as text; empty unless it is a string.
std::string textOf(const json::Json& object, std::string_view key);
/// True only when the member is the boolean true.
bool isTrue(const json::Json& object, std::string_view key);
/// The member as an integer; none unless it is a JSON integer (or a number with no fraction).
std::optional<std::int64_t> integerOf(const json::Json& object, std::string_view key);
/// The elements of an array member whose elements are all objects; empty otherwise.
std::vector<const json::Json*> objectsOf(const json::Json& object, std::string_view key);
/// The elements of an array member whose elements are all strings; empty otherwise.
std::vector<std::string> textsOf(const json::Json& object, std::string_view key);
/// Parses an export's JSON within the import limits. Throws json::JsonError.
json::Json parseExportJson(std::string_view bytes);
/// Parses JSON an export wrote into one CSV cell, within the import limits; none when it is none.
std::optional<json::Json> parseCellJson(std::string_view cell);

// ---- CSV checks ----

/// Throws ImportError::malformed when a quote opens a value that never closes, which would read
/// the rest of the file into that one value; names the line the quote stands on.
void requireClosedQuotes(std::string_view csv);

/// The header table of a CSV text whose quotes all close: what every CSV reader reads. Throws
/// ImportError (malformed as requireClosedQuotes, tooLarge as parseCSV).
CsvTable checkedTable(std::string_view csv);

/// Warns about rows shorter than the header (their missing values read as empty) and, unless the
/// reader takes them itself, about values past the header's last column (not imported).
void warnAboutRowShapes(const CsvTable& table, std::vector<std::string>& warnings, bool readsCellsPastHeader = false);

// ---- groups ----

/// Records an entry's group (its folder, vault or category path) among the result's groups and
/// returns the tags the group gives the entry (cleanTags).
std::vector<std::string> groupTags(ImportResult& result, std::string group);

// ---- keeping what the mapping has no place for ----

/// Sets a field without losing a value: nothing when a field of that label (ignoring case) already
/// holds it; fills that field when it is empty; otherwise a second field of the same label, so
/// neither value is overwritten. An empty value is skipped unless `keepEmpty`, and then added only
/// when no field has the label.
void keepField(Item& item, std::string_view label, std::string value, FieldKind kind, bool keepEmpty = false);

/// Each column of the header outside `read` whose cell in the row is not empty becomes a text
/// field (concealed when its name speaks of a password, PIN or secret), labelled by labelFromName.
void keepUnreadColumns(Item& item, const CsvTable& table, const CsvRow& row, std::initializer_list<std::string_view> read);

/// Adds a further website to the item: trimmed of white space; nothing when that leaves it empty
/// or the item already has it.
void addUrl(Item& item, std::string_view url);

/// A label from a column or key name: "_" become blanks and camel case is split into lower-case
/// words ("place_of_birth" and "placeOfBirth" give "place of birth").
std::string labelFromName(std::string_view name);

// ---- text ----

/// The non-empty parts, in order, joined with `separator`.
std::string joinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view separator);

/// An internet date-time ("2024-03-01T09:30:00Z", an offset instead of Z allowed) that may carry a
/// fraction of a second ("2024-03-01T09:30:00.123Z"); none for any other text.
std::optional<Timestamp> parseDateTime(std::string_view text);

/// The item's title in typographic quotes for a warning (its category's title while it has none).
std::string quotedTitle(const Item& item);

/// "1 row" / "3 rows": the count and the word that fits it.
std::string counted(std::size_t n, std::string_view one, std::string_view many);

}  // namespace quenvar::Importer
