#pragma once
// A secret reference names one field of one item ("qvr://Work/Mail/password"), so that files and
// environments can hold a pointer instead of the secret. Parsing only takes the text apart; the
// server's lookup decides what the parts name. Needs nothing of the store: the CLI links it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

struct SecretReference {
    /// "qvr" or "op", lower-cased.
    std::string scheme;
    /// The vault id or name of the three- and four-part forms.
    std::optional<std::string> vault;
    /// Whatever the item lookup accepts: id, exact title, or a unique prefix of either.
    std::string item;
    /// The section of the four-part form.
    std::optional<std::string> section;
    /// The field; "password" for the one-part form, "totp" when the query asks for the code.
    std::string field;
    /// The text as given, untrimmed.
    std::string raw;

    /// The reference in `text` (trimmed of spaces and line breaks): scheme "qvr" or "op" in any
    /// letter case, "://", one to four "/"-separated parts, each non-empty once percent-decoded
    /// and trimmed of spaces, and an optional "?" query whose "attribute=otp|totp" selects the
    /// one-time code. None for anything else.
    static std::optional<SecretReference> parse(std::string_view text);

    /// A cheap test for "looks like a reference" (spaces trimmed, "qvr://" or "op://" in any
    /// letter case); parse may still refuse the text.
    static bool isReference(std::string_view text);

    friend bool operator==(const SecretReference&, const SecretReference&) = default;
};

}  // namespace quenvar

template <>
struct std::hash<quenvar::SecretReference> {
    std::size_t operator()(const quenvar::SecretReference& ref) const noexcept;
};
