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

/// The kind a person or an agent most likely means: the exact raw value, else the text lower-cased
/// without "_" and "-" looked up among a few common words ("secret", "otp", "tel", "website");
/// blanks are kept, so "web site" gives none. None for an absent text or an unknown word.
std::optional<FieldKind> parseFieldKind(std::optional<std::string_view> text);

}  // namespace quenvar
