/*
 * Finds one member of a JSON object and hands it on only when it has the wanted type. The typed
 * readers share one lookup, whose null stands for both a missing key and a value that is no
 * object.
 */
#include "api/BodyMembers.h"

namespace quenvar::api {
namespace {

const json::Json* member(const json::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

const std::string* textMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    // Points into `object`, so the result must not outlive it or a change to that member.
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> integerMember(const json::Json& object, std::string_view key) {
    const json::Json* value = member(object, key);
    return value ? json::integerValue(*value) : std::nullopt;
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
        // One wrong element drops the whole array: ["a", 1] gives none, whereas [] gives an empty
        // list.
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

}  // namespace quenvar::api
