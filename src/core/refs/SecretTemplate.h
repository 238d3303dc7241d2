#pragma once
// Texts that mention secrets: references found in free text, wrapped in double braces
// ("{{ qvr://Mail/password }}") or bare, replaced by what a caller's resolver returns; and env files
// ("KEY=value" lines) read into ordered pairs. No network or vault access: resolving is the caller's.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refs/SecretReference.h"
#include "text/Unicode.h"

namespace quenvar::SecretTemplate {

/// A reference in a template that cannot be parsed. what() is "Could not resolve <reference>: <reason>".
class UnresolvedError : public std::runtime_error {
public:
    UnresolvedError(std::string reference, std::string reason);
    const std::string& reference() const noexcept { return reference_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reference_;
    std::string reason_;
};

/// The reference pattern (case-insensitive; group 1 the braced form, group 2 the bare form), built
/// once for the whole process.
const text::Regex& pattern();

/// The reference text of every match, left to right, duplicates kept, not validated.
std::vector<std::string> references(std::string_view text);

using Resolver = std::function<std::string(const SecretReference&)>;

/// The text with every match replaced by the resolver's value (braces and the blanks inside them
/// go too); values are not scanned again. Throws UnresolvedError for a match that does not parse
/// (the resolver has then been called for the matches before it), or whatever the resolver throws.
std::string inject(std::string_view text, const Resolver& resolve);

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

/// The KEY=value pairs of an env file in file order, duplicates kept: blank lines, "#" comments,
/// lines without "=" and empty keys are skipped; "export " is dropped; a value quoted with matching
/// ' or " is taken verbatim, else a " #" starts a comment. Never fails.
EnvPairs parseEnvFile(std::string_view text);

}  // namespace quenvar::SecretTemplate
