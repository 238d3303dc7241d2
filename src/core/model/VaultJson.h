#pragma once
// The engine's own JSON coder, shared by the vault file and its payload, share files, the client
// registry and the JSON export: dates as whole-second ISO 8601 UTC text, UUIDs upper-case, keys
// sorted, compact (pretty for the export), "/" escaped. The readers below apply its reading rules
// and name the failing location, never the value (values may be secrets).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"
#include "json/TreeReader.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar::VaultJson {

// The generic tree readers, under the coder's name as the records call them.
using json::tree::fail;
using json::tree::member;
using json::tree::object;
using json::tree::Path;
using json::tree::readArray;
using json::tree::readBool;
using json::tree::readInt64;
using json::tree::readMember;
using json::tree::readOptionalMember;
using json::tree::readString;
using json::tree::readStringArray;
using json::tree::required;

/// Compact, keys sorted at every depth: the bytes of the engine's files.
std::string encode(const json::Json& value);
/// Pretty-printed with sorted keys: the JSON export.
std::string encodePretty(const json::Json& value);
/// Parses one document; throws json::JsonError.
json::Json parse(std::string_view text);

/// The date text of a time stamp ("2026-03-05T14:07:00Z"; a fraction of a second is dropped).
json::Json dateValue(Timestamp t);
/// The upper-case hyphenated text of a UUID.
json::Json uuidValue(const Uuid& id);

// The streaming forms of the values above, for the write() functions of the records. Each writes
// the key, then the value; keys must come in code-point order.
void writeDate(json::Writer& out, std::string_view key, Timestamp t);
void writeUuid(json::Writer& out, std::string_view key, const Uuid& id);
void writeStrings(json::Writer& out, std::string_view key, const std::vector<std::string>& list);
/// Writes `key` and an array with `writeElement(out, element)` for each element.
template <class List, class WriteElement>
void writeArray(json::Writer& out, std::string_view key, const List& list, WriteElement writeElement) {
    out.key(key);
    out.beginArray();
    for (const auto& element : list) writeElement(out, element);
    out.endArray();
}

/// The text of a reading error as the detail of VaultError::badFormat: "unreadable JSON at
/// items[3].title: expected text" (never a value of the document).
std::string badFormatDetail(const json::JsonError& error);

// Each reader throws json::JsonError when the value has the wrong type or form.
/// UUID text in either letter case.
Uuid readUuid(const json::Json& value, const Path& at);
/// Whole-second ISO 8601 text with a zone designator; a fraction or a number fails.
Timestamp readDate(const json::Json& value, const Path& at);
}  // namespace quenvar::VaultJson
