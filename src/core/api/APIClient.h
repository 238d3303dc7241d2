#pragma once
// A paired client of the local API: the caller's identity in every authenticated route, and whose
// view of the vault the lookups take (agents see only items marked for agent access).

#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar {

struct APIClient {
    enum class Kind { browserExtension, agent, cli };

    Uuid id;
    std::string name;
    Kind kind = Kind::agent;
    /// Lower-case hex SHA-256 of the token; the token itself is never kept.
    std::string tokenHash;
    Timestamp createdAt;
    std::optional<Timestamp> lastUsedAt;

    friend bool operator==(const APIClient&, const APIClient&) = default;
};

/// "extension", "agent" or "cli".
std::string_view rawValue(APIClient::Kind kind);
/// The kind with exactly this raw value, or none.
std::optional<APIClient::Kind> apiClientKindFromRaw(std::string_view raw);

/// The clients.json form: createdAt, id, kind, lastUsedAt (only when present), name, tokenHash.
json::Json toJson(const APIClient& client);
/// Reads the clients.json form; throws json::JsonError when a key is missing or mistyped, the id is
/// no UUID, a date is no whole-second ISO 8601 text or the kind is unknown.
APIClient apiClientFromJson(const json::Json& value);

}  // namespace quenvar
