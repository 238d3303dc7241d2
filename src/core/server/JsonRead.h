/*
 * Looks up a member of a JSON object and converts it to text, a time or a UUID, throwing at the
 * first mismatch instead of returning a default.
 */
#pragma once
// Strict readers for the members of the server's own records; each throws json::JsonError naming
// the key at fault.

#include <string>

#include "json/Json.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar::jsonread {

// The reference points into the object passed in, so that object must outlive it. A member that is
// present but null is returned here and rejected by the type checks of the callers.
inline const json::Json& member(const json::Json& object, const char* key) {
    if (!object.is_object()) throw json::JsonError("expected an object");
    auto it = object.find(key);
    if (it == object.end()) throw json::JsonError(std::string("missing key \"") + key + "\"");
    return *it;
}

inline std::string text(const json::Json& object, const char* key) {
    const json::Json& v = member(object, key);
    if (!v.is_string()) throw json::JsonError(std::string("\"") + key + "\" is not text");
    return v.get<std::string>();
}

// Takes the value itself, already looked up; the key serves only the error message.
inline Timestamp date(const json::Json& value, const char* key) {
    if (!value.is_string()) throw json::JsonError(std::string("\"") + key + "\" is not a date");
    auto t = parseISO8601(value.get_ref<const std::string&>());
    if (!t) throw json::JsonError(std::string("\"") + key + "\" is not an ISO 8601 date");
    return *t;
}

inline Uuid uuid(const json::Json& object, const char* key) {
    auto id = Uuid::parse(text(object, key));
    if (!id) throw json::JsonError(std::string("\"") + key + "\" is not a UUID");
    return *id;
}

}  // namespace quenvar::jsonread
