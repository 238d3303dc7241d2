/*
 * Converts time stamps and UUIDs to JSON text, as tree values or streamed pairs, and reads them
 * back. Both written forms call the same formatters, so a change to one must reach the other or
 * toJson and write stop agreeing. The readers test the JSON type before the text's form and report
 * either failure with its path.
 */
#include "model/VaultJson.h"

namespace quenvar::VaultJson {

std::string encode(const json::Json& value) { return json::writeSorted(value); }
std::string encodePretty(const json::Json& value) { return json::writePretty(value); }
json::Json parse(std::string_view text) { return json::parse(text); }

json::Json dateValue(Timestamp t) { return formatISO8601(t); }
json::Json uuidValue(const Uuid& id) { return id.upper(); }

void writeDate(json::Writer& out, std::string_view key, Timestamp t) {
    out.key(key);
    out.string(formatISO8601(t));
}

void writeUuid(json::Writer& out, std::string_view key, const Uuid& id) {
    out.key(key);
    out.string(id.upper());
}

void writeStrings(json::Writer& out, std::string_view key, const std::vector<std::string>& list) {
    writeArray(out, key, list, [](json::Writer& w, const std::string& s) { w.string(s); });
}

std::string badFormatDetail(const json::JsonError& error) {
    std::string detail = error.what();
    // Other messages keep their first letter; the prefix match also guarantees that detail[0]
    // exists.
    if (detail.starts_with("Unreadable JSON")) detail[0] = 'u';
    if (detail.ends_with('.')) detail.pop_back();  // the badFormat sentence brings its own
    return detail;
}

Uuid readUuid(const json::Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected UUID text");
    const auto id = Uuid::parse(value.get_ref<const std::string&>());
    // Relies on fail throwing: if it returned, the next line would dereference an empty optional.
    if (!id) fail(at, "not a UUID");
    return *id;
}

Timestamp readDate(const json::Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected an ISO 8601 date text");
    const auto t = parseISO8601(value.get_ref<const std::string&>());
    if (!t) fail(at, "not an ISO 8601 date with whole seconds");
    return *t;
}

}  // namespace quenvar::VaultJson
