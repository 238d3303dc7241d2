#pragma once
// The kinds of field value. Items store the raw value; people see the title.

#include <optional>
#include <span>
#include <string_view>

namespace quenvar {

enum class FieldKind { text, concealed, email, url, phone, date, monthYear, totp, address, file, sshPrivateKey };

/// The 11 kinds in declaration order.
std::span<const FieldKind> allFieldKinds();

/// The stored and exchanged text: the case name ("monthYear").
std::string_view rawValue(FieldKind kind);
/// The display text ("Month / Year").
std::string_view title(FieldKind kind);
/// True for the kinds whose values are masked unless revealed: concealed, totp, sshPrivateKey.
bool isSecret(FieldKind kind);

/// The kind whose raw value is exactly `raw` (case-sensitive, no trimming), or none.
std::optional<FieldKind> fieldKindFromRaw(std::string_view raw);

}  // namespace quenvar
