#pragma once
// Reading records out of a JSON value tree: the failing location is named, never the value
// (values may be secrets). The records' fromJson readers build on these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"

namespace quenvar::json::tree {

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

/// Throws JsonError "Unreadable JSON at <path>: <reason>".
[[noreturn]] void fail(const Path& at, std::string_view reason);

/// The object itself; throws when the value is not an object.
const Json& object(const Json& value, const Path& at);
/// The member `key` of an object, or nullptr when it is missing or null.
const Json* member(const Json& object, std::string_view key);
/// The member `key`; throws when it is missing or null.
const Json& required(const Json& object, std::string_view key, const Path& objectPath);

/// `reader(value, path)` of the member `key`, which must be present and not null.
template <class Reader>
auto readMember(const Json& object, std::string_view key, const Path& objectPath, Reader reader) {
    return reader(required(object, key, objectPath), objectPath.key(key));
}

/// Sets `target` to `reader(value, path)` of the member `key` when it is present and not null.
template <class T, class Reader>
void readOptionalMember(const Json& object, std::string_view key, const Path& objectPath, T& target,
                        Reader reader) {
    if (const Json* value = member(object, key)) target = reader(*value, objectPath.key(key));
}

// Each reader throws JsonError when the value has the wrong type or form.
std::string readString(const Json& value, const Path& at);
bool readBool(const Json& value, const Path& at);
/// A JSON integer in the 64-bit signed range; a float or a Boolean is the wrong type.
std::int64_t readInt64(const Json& value, const Path& at);
std::vector<std::string> readStringArray(const Json& value, const Path& at);

/// Reads every element with `readElement(element, path)`; one failing element fails the array.
template <class ReadElement>
auto readArray(const Json& value, const Path& at, ReadElement readElement)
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

}  // namespace quenvar::json::tree
