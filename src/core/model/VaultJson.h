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
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar::VaultJson {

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

/// A location in a document being read ("items[3].fields[0].kind"), rendered only when reading
/// fails. A child refers to its parent, so the parent must outlive it (keep them on the stack).
class Path {
public:
    Path() = default;
    Path key(std::string_view name) const { return Path(this, name, 0, false); }
    Path index(std::size_t i) const { return Path(this, {}, i, true); }
    std::string text() const;

private:
    Path(const Path* parent, std::string_view name, std::size_t i, bool isIndex)
        : parent_(parent), name_(name), index_(i), isIndex_(isIndex) {}
    const Path* parent_ = nullptr;
    std::string_view name_;
    std::size_t index_ = 0;
    bool isIndex_ = false;
};

/// The text of a reading error as the detail of VaultError::badFormat: "unreadable JSON at
/// items[3].title: expected text" (never a value of the document).
std::string badFormatDetail(const json::JsonError& error);

/// Throws json::JsonError "Unreadable JSON at <path>: <reason>".
[[noreturn]] void fail(const Path& at, std::string_view reason);

/// The object itself; throws when the value is not an object.
const json::Json& object(const json::Json& value, const Path& at);
/// The member `key` of an object, or nullptr when it is missing or null.
const json::Json* member(const json::Json& object, std::string_view key);
/// The member `key`; throws when it is missing or null.
const json::Json& required(const json::Json& object, std::string_view key, const Path& objectPath);

/// `reader(value, path)` of the member `key`, which must be present and not null.
template <class Reader>
auto readMember(const json::Json& object, std::string_view key, const Path& objectPath, Reader reader) {
    return reader(required(object, key, objectPath), objectPath.key(key));
}

/// Sets `target` to `reader(value, path)` of the member `key` when it is present and not null.
template <class T, class Reader>
void readOptionalMember(const json::Json& object, std::string_view key, const Path& objectPath, T& target,
                        Reader reader) {
    if (const json::Json* value = member(object, key)) target = reader(*value, objectPath.key(key));
}

// Each reader throws json::JsonError when the value has the wrong type or form.
std::string readString(const json::Json& value, const Path& at);
bool readBool(const json::Json& value, const Path& at);
/// A JSON integer in the 64-bit signed range; a float or a Boolean is the wrong type.
std::int64_t readInt64(const json::Json& value, const Path& at);
/// UUID text in either letter case.
Uuid readUuid(const json::Json& value, const Path& at);
/// Whole-second ISO 8601 text with a zone designator; a fraction or a number fails.
Timestamp readDate(const json::Json& value, const Path& at);
std::vector<std::string> readStringArray(const json::Json& value, const Path& at);

/// Reads every element with `readElement(element, path)`; one failing element fails the array.
template <class ReadElement>
auto readArray(const json::Json& value, const Path& at, ReadElement readElement)
    -> std::vector<decltype(readElement(value, at))> {
    if (!value.is_array()) fail(at, "expected an array");
    std::vector<decltype(readElement(value, at))> out;
    out.reserve(value.size());
    std::size_t i = 0;
    for (const auto& element : value) {
        const Path elementPath = at.index(i++);
        out.push_back(readElement(element, elementPath));
    }
    return out;
}

}  // namespace quenvar::VaultJson
