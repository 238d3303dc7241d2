#include "server/APIClient.h"

#include "server/JsonRead.h"

namespace quenvar {

using namespace jsonread;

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
    APIClient client;
    client.id = uuid(value, "id");
    client.name = text(value, "name");
    auto kind = apiClientKindFromRaw(text(value, "kind"));
    if (!kind) throw json::JsonError("unknown client kind");
    client.kind = *kind;
    client.tokenHash = text(value, "tokenHash");
    client.createdAt = date(member(value, "createdAt"), "createdAt");
    if (auto it = value.find("lastUsedAt"); it != value.end() && !it->is_null()) {
        client.lastUsedAt = date(*it, "lastUsedAt");
    }
    return client;
}

}  // namespace quenvar
