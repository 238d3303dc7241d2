#pragma once
// How a field name (from a secret reference, the field route or a tool) becomes one value of an
// item: a section-qualified label, a plain label (a one-time-password field gives its current
// code), or a built-in name such as password, username, otp, notes, url, title, id or tags.

#include <optional>
#include <string>
#include <string_view>

#include "model/Item.h"

namespace quenvar::FieldLookup {

/// The value `field` designates on `item` (within `section` when given), or none when nothing
/// with a value matches. Empty values count as missing, except an empty title. Reads now() for a
/// one-time code. Never throws.
std::optional<std::string> value(const Item& item, std::string_view field,
                                 std::optional<std::string_view> section = std::nullopt);

}  // namespace quenvar::FieldLookup
