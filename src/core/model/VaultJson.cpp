/*
 * Converts basic values to their JSON form and reads them back, checking type and form. Record
 * readers go through readMember, which finds the value with required and member and passes it to a
 * reader together with the child's Path. Each check that fails here ends in fail, which renders
 * that Path and throws, so the code after a check can rely on the value.
 */
#include "model/VaultJson.h"

#include <limits>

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

// Keeps the order and any duplicates of the list; an empty list still writes its key with an empty
// array.
void writeStrings(json::Writer& out, std::string_view key, const std::vector<std::string>& list) {
    writeArray(out, key, list, [](json::Writer& w, const std::string& s) { w.string(s); });
}

std::string Path::text() const {
    std::vector<const Path*> chain;
    // Collects the steps from the leaf upwards and stops at the root, which has no parent and adds
    // no text. For items, index 3, title the chain is title, 3, items; reading it backwards gives
    // "items[3].title".
    for (const Path* p = this; p && p->parent_; p = p->parent_) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& p = **it;
        if (p.isIndex_) {
            out += '[';
            out += std::to_string(p.index_);
            out += ']';
        } else {
            if (!out.empty()) out += '.';
            out += p.name_;
        }
    }
    return out;
}

std::string badFormatDetail(const json::JsonError& error) {
    std::string detail = error.what();
    // The first letter is lowered because the detail stands inside a longer sentence; messages
    // with another beginning keep theirs.
    if (detail.starts_with("Unreadable JSON")) detail[0] = 'u';
    if (detail.ends_with('.')) detail.pop_back();  // the badFormat sentence brings its own
    return detail;
}

void fail(const Path& at, std::string_view reason) {
    const std::string where = at.text();
    // The root path renders as empty text, so an error there leaves out the "at" part.
    std::string message = where.empty() ? "Unreadable JSON: " : "Unreadable JSON at " + where + ": ";
    message += reason;
    throw json::JsonError(message);
}

const json::Json& object(const json::Json& value, const Path& at) {
    if (!value.is_object()) fail(at, "expected an object");
    return value;
}

const json::Json* member(const json::Json& object, std::string_view key) {
    const auto it = object.find(key);
    // Null counts as absent, so required reports a null member as "missing" too. The pointer
    // refers into the given object and is good only while that object lives unchanged.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json::Json& required(const json::Json& object, std::string_view key, const Path& objectPath) {
    const json::Json* value = member(object, key);
    if (!value) fail(objectPath.key(key), "missing");
    return *value;
}

std::string readString(const json::Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected text");
    return value.get<std::string>();
}

bool readBool(const json::Json& value, const Path& at) {
    if (!value.is_boolean()) fail(at, "expected true or false");
    return value.get<bool>();
}

std::int64_t readInt64(const json::Json& value, const Path& at) {
    // Unsigned values are compared with the signed maximum before the cast: 9223372036854775807
    // passes, and one more is refused instead of turning negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(at, "integer out of range");
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Floats, Booleans, text and null all end here; no return is needed because fail does not
    // return.
    fail(at, "expected an integer");
}

Uuid readUuid(const json::Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected UUID text");
    const auto id = Uuid::parse(value.get_ref<const std::string&>());
    if (!id) fail(at, "not a UUID");
    return *id;
}

Timestamp readDate(const json::Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected an ISO 8601 date text");
    const auto t = parseISO8601(value.get_ref<const std::string&>());
    if (!t) fail(at, "not an ISO 8601 date with whole seconds");
    return *t;
}

std::vector<std::string> readStringArray(const json::Json& value, const Path& at) {
    // One element that is not text fails the whole list, and the error names its index, as in
    // "tags[2]".
    return readArray(value, at, readString);
}

}  // namespace quenvar::VaultJson
