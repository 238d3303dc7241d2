/*
 * Finds one member and tests its JSON type before converting it, so that a missing key, a wrong
 * type and a body that is no object all end in the same empty result.
 */
#include "api/BodyMembers.h"

#include <limits>

namespace quenvar::api {
namespace {

// The pointer leads into `object` and holds only while that object lives unchanged; the same goes
// for the one textMember returns.
const json::Json* member(const json::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

const std::string* textMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> integerMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    // Unsigned numbers also pass the integer test above, so 9223372036854775808 gets this far;
    // without this check the conversion would make it negative.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

std::optional<bool> booleanMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> textArrayMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const json::Json& element : *value) {
        // The texts gathered so far are dropped: ["a", 1] gives none, while [] gives an empty
        // list.
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

}  // namespace quenvar::api
