/*
 * Converts a paired client to and from its JSON object, with one table giving the text of each
 * kind in both directions. Writing accepts whatever the record holds, while reading checks the
 * object member by member and passes the key's path along for the error.
 */
#include "server/APIClient.h"

#include "model/VaultJson.h"

namespace quenvar {

namespace {

// A new kind needs a row here: without one it would be written as "agent" and read back as that.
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
    if (client.lastUsedAt) j["lastUsedAt"] = formatISO8601(*client.lastUsedAt);
    return j;
}

APIClient apiClientFromJson(const json::Json& value) {
    using namespace VaultJson;
    const Path at;
    const json::Json& obj = object(value, at);
    APIClient client;
    client.id = readUuid(required(obj, "id", at), at.key("id"));
    client.name = readString(required(obj, "name", at), at.key("name"));
    auto kind = apiClientKindFromRaw(readString(required(obj, "kind", at), at.key("kind")));
    // Unknown text is an error here, not a default, since the next line dereferences the result.
    if (!kind) fail(at.key("kind"), "not a client kind");
    client.kind = *kind;
    client.tokenHash = readString(required(obj, "tokenHash", at), at.key("tokenHash"));
    client.createdAt = readDate(required(obj, "createdAt", at), at.key("createdAt"));
    // The one optional key: toJson leaves it out for a client not used yet, and its absence leaves
    // the field unset.
    if (const json::Json* used = member(obj, "lastUsedAt")) client.lastUsedAt = readDate(*used, at.key("lastUsedAt"));
    return client;
}

}  // namespace quenvar
