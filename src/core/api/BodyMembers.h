#pragma once
// Typed reads of one member of a JSON request body or tool argument object. A member of another
// JSON type counts as absent, so a wrong type is ignored rather than refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"

namespace quenvar::api {

/// The member's text, or null when absent, not a string or `object` is no object.
const std::string* textMember(const json::Json& object, std::string_view key);
/// The member as a whole number when it is a JSON number with an integral value within 64 bits
/// (json::integerValue: 7.0 is 7); none otherwise.
std::optional<std::int64_t> integerMember(const json::Json& object, std::string_view key);
/// The member when it is JSON true or false; none otherwise.
std::optional<bool> booleanMember(const json::Json& object, std::string_view key);
/// The member's texts when it is an array whose every element is a string; none otherwise.
std::optional<std::vector<std::string>> textArrayMember(const json::Json& object, std::string_view key);

}  // namespace quenvar::api
