#include "server/ActivityEntry.h"

#include "model/VaultJson.h"
#include "platform/Clock.h"

namespace quenvar {

ActivityEntry::ActivityEntry(std::string client, std::string action, std::string detail)
    : id(Uuid::random()), at(now()), client(std::move(client)), action(std::move(action)), detail(std::move(detail)) {}

json::Json toJson(const ActivityEntry& entry) {
    return {
        {"id", entry.id.upper()}, {"at", formatISO8601(entry.at)}, {"client", entry.client},
        {"action", entry.action}, {"detail", entry.detail},
    };
}

ActivityEntry activityEntryFromJson(const json::Json& value) {
    using namespace VaultJson;
    const Path at;
    const json::Json& obj = object(value, at);
    ActivityEntry entry;
    entry.id = readUuid(required(obj, "id", at), at.key("id"));
    entry.at = readDate(required(obj, "at", at), at.key("at"));
    entry.client = readString(required(obj, "client", at), at.key("client"));
    entry.action = readString(required(obj, "action", at), at.key("action"));
    entry.detail = readString(required(obj, "detail", at), at.key("detail"));
    return entry;
}

}  // namespace quenvar
