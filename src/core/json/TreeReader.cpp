/*
 * Turns a parsed JSON tree into checked C++ values and stops at the first one that does not fit.
 * The checks take a value together with its Path and report a misfit through fail, which renders
 * the Path and throws JsonError. Object members are looked up through member, so a null one counts
 * as missing.
 */
#include "json/TreeReader.h"

#include <limits>

namespace quenvar::json::tree {

std::string Path::text() const {
    std::vector<const Path*> chain;
    // The walk ends at the root, whose parent_ is null, so a root Path gives empty text. Pieces
    // are gathered leaf first and written in reverse.
    for (const Path* p = this; p && p->parent_; p = p->parent_) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& p = **it;
        if (p.isIndex_) {
            out += '[';
            out += std::to_string(p.index_);
            out += ']';
        } else {
            // No dot leads the text, but one follows an index: items, 3, kind gives
            // "items[3].kind".
            if (!out.empty()) out += '.';
            out += p.name_;
        }
    }
    return out;
}

void fail(const Path& at, std::string_view reason) {
    const std::string where = at.text();
    std::string message = where.empty() ? "Unreadable JSON: " : "Unreadable JSON at " + where + ": ";
    message += reason;
    throw JsonError(message);
}

const Json& object(const Json& value, const Path& at) {
    if (!value.is_object()) fail(at, "expected an object");
    return value;
}

const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& required(const Json& object, std::string_view key, const Path& objectPath) {
    const Json* value = member(object, key);
    if (!value) fail(objectPath.key(key), "missing");
    return *value;
}

std::string readString(const Json& value, const Path& at) {
    if (!value.is_string()) fail(at, "expected text");
    return value.get<std::string>();
}

bool readBool(const Json& value, const Path& at) {
    if (!value.is_boolean()) fail(at, "expected true or false");
    return value.get<bool>();
}

std::int64_t readInt64(const Json& value, const Path& at) {
    // Tested first because is_number_integer also holds for unsigned values: 9223372036854775808
    // would otherwise come out negative instead of failing.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(at, "integer out of range");
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    fail(at, "expected an integer");
}

std::vector<std::string> readStringArray(const Json& value, const Path& at) {
    return readArray(value, at, readString);
}

}  // namespace quenvar::json::tree
