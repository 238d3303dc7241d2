/*
 * Converts a client record to and from its JSON object, using one table of kind names for both
 * directions. Reading takes the members one after another and stops at the first bad one, so a
 * caller gets a complete client or an exception.
 */
#include "api/APIClient.h"

#include "model/VaultJson.h"

namespace quenvar {

namespace {

constexpr struct {
    APIClient::Kind value;
    std::string_view raw;
} kKinds[] = {
    {APIClient::Kind::browserExtension, "extension"},
    {APIClient::Kind::agent, "agent"},
    {APIClient::Kind::cli, "cli"},
};

}  // namespace

std::string_view rawValue(APIClient::Kind kind) {
    for (const auto& k : kKinds) {
        if (k.value == kind) return k.raw;
    }
    // Reached only for a value without a row in the table: a kind added to the enum alone would be
    // written out as an agent.
    return "agent";
}

std::optional<APIClient::Kind> apiClientKindFromRaw(std::string_view raw) {
    for (const auto& k : kKinds) {
        if (k.raw == raw) return k.value;
    }
    return std::nullopt;
}

json::Json toJson(const APIClient& client) {
    json::Json j = {
        {"id", client.id.upper()},
        {"name", client.name},
        {"kind", std::string(rawValue(client.kind))},
        {"tokenHash", client.tokenHash},
        {"createdAt", formatISO8601(client.createdAt)},
    };
    // A client without a last use gets no key at all, rather than null.
    if (client.lastUsedAt) j["lastUsedAt"] = formatISO8601(*client.lastUsedAt);
    return j;
}

APIClient apiClientFromJson(const json::Json& value) {
    using namespace VaultJson;
    const Path at;
    const json::Json& obj = object(value, at);
    APIClient client;
    client.id = readMember(obj, "id", at, readUuid);
    client.name = readMember(obj, "name", at, readString);
    auto kind = apiClientKindFromRaw(readMember(obj, "kind", at, readString));
    if (!kind) fail(at.key("kind"), "not a client kind");
    client.kind = *kind;
    client.tokenHash = readMember(obj, "tokenHash", at, readString);
    client.createdAt = readMember(obj, "createdAt", at, readDate);
    readOptionalMember(obj, "lastUsedAt", at, client.lastUsedAt, readDate);
    return client;
}

}  // namespace quenvar
