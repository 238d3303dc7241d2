/*
 * The typed readers fetch through member, which checks the object and the key, and then test the
 * type themselves, so a null value counts as mistyped, not missing. `record` serves only to word
 * the errors.
 */
#pragma once
// Strict member readers for the records of files we read back: a missing or mistyped member is a
// json::JsonError naming it.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace quenvar::jsonfields {

inline const json::Json& member(const json::Json& object, std::string_view record, const char* key) {
    if (!object.is_object()) throw json::JsonError(std::string(record) + ": expected an object");
    auto it = object.find(key);
    if (it == object.end()) throw json::JsonError(std::string(record) + ": missing \"" + key + "\"");
    return *it;
}

inline std::string text(const json::Json& object, std::string_view record, const char* key) {
    const json::Json& v = member(object, record, key);
    if (!v.is_string()) throw json::JsonError(std::string(record) + ": \"" + key + "\" is not text");
    return v.get<std::string>();
}

inline std::int64_t int64(const json::Json& object, std::string_view record, const char* key) {
    const json::Json& v = member(object, record, key);
    // Unsigned is tested first because is_number_integer is true for unsigned values as well.
    // 9223372036854775808, one above the int64 maximum, therefore reaches the throw instead of
    // wrapping to a negative number; 5.0 is a float and is refused too.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    throw json::JsonError(std::string(record) + ": \"" + key + "\" is not a 64-bit integer");
}

}  // namespace quenvar::jsonfields
