/*
 * Turns the text of a secret reference into its parts, and hashes the result for unordered
 * containers. Parsing narrows the text from the outside in: the scheme is cut off at the first
 * "://", the query at the first "?", and what remains is split at "/" and assigned by the number
 * of parts. A failed check returns none, so no partly filled reference gets out. The hash covers
 * the same six fields as the defaulted equality and must keep doing so when a field is added.
 */
#include "refs/SecretReference.h"

#include <algorithm>
#include <vector>

#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::size_t kMaxParts = 4;

// The pieces are views into text, which must outlive them. With keepEmpty, n separators give n + 1
// pieces, so empty text gives one empty piece; without it, empty text gives none.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty()) parts.push_back(piece);
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The "attribute" value of the query, lower-cased, the last such pair winning; none without one.
std::optional<std::string> attribute(std::string_view query) {
    std::optional<std::string> found;
    for (std::string_view pair : split(query, '&', false)) {
        // Drops leading "=" signs, so "=attribute=otp" reads as "attribute=otp". For a pair of
        // nothing but "=", the search returns npos and min turns that into the whole length.
        pair.remove_prefix(std::min(pair.find_first_not_of('='), pair.size()));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        if (key.empty() || value.empty()) continue;
        if (key == "attribute") found = text::lowercased(value);
    }
    return found;
}

}  // namespace

std::optional<SecretReference> SecretReference::parse(std::string_view text) {
    const std::string trimmed = text::trimWhitespaceAndNewlines(text);
    const std::size_t separator = trimmed.find(kSchemeSeparator);
    if (separator == std::string::npos) return std::nullopt;
    std::string scheme = text::lowercased(std::string_view(trimmed).substr(0, separator));
    if (scheme != "qvr" && scheme != "op") return std::nullopt;

    std::string_view rest = std::string_view(trimmed).substr(separator + kSchemeSeparator.size());
    std::optional<std::string> attr;
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        attr = attribute(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    // Split before decoding, so that "%2F" is a "/" inside a part.
    std::vector<std::string> parts;
    for (std::string_view piece : split(rest, '/', true)) {
        // A piece that does not decode is taken literally rather than refusing the reference.
        std::string decoded = text::percentDecode(piece).value_or(std::string(piece));
        decoded = text::trimWhitespace(decoded);
        if (decoded.empty()) return std::nullopt;
        parts.push_back(std::move(decoded));
    }
    if (parts.empty() || parts.size() > kMaxParts) return std::nullopt;

    SecretReference ref;
    ref.scheme = std::move(scheme);
    // The item comes first until a third part puts the vault in front: "Mail/password" is item and
    // field, "Work/Mail/password" is vault, item and field.
    switch (parts.size()) {
        case 1:
            ref.item = std::move(parts[0]);
            ref.field = "password";
            break;
        case 2:
            ref.item = std::move(parts[0]);
            ref.field = std::move(parts[1]);
            break;
        case 3:
            ref.vault = std::move(parts[0]);
            ref.item = std::move(parts[1]);
            ref.field = std::move(parts[2]);
            break;
        default:
            ref.vault = std::move(parts[0]);
            ref.item = std::move(parts[1]);
            ref.section = std::move(parts[2]);
            ref.field = std::move(parts[3]);
            break;
    }
    if (attr == "otp" || attr == "totp") ref.field = "totp";
    ref.raw = std::string(text);
    return ref;
}

bool SecretReference::isReference(std::string_view text) {
    const std::string lower = text::lowercased(text::trimWhitespace(text));
    return lower.starts_with("qvr://") || lower.starts_with("op://");
}

}  // namespace quenvar

std::size_t std::hash<quenvar::SecretReference>::operator()(const quenvar::SecretReference& ref) const noexcept {
    const std::hash<std::string> text;
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    auto mixOptional = [&](const std::optional<std::string>& value) {
        // Mixing in the presence flag first keeps a missing vault or section apart from an empty
        // one.
        mix(value.has_value());
        if (value) mix(text(*value));
    };
    mix(text(ref.scheme));
    mixOptional(ref.vault);
    mix(text(ref.item));
    mixOptional(ref.section);
    mix(text(ref.field));
    mix(text(ref.raw));
    return h;
}
