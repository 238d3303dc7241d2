/*
 * Creates activity log entries and converts them to and from JSON, where all five members are
 * required on reading.
 */
#include "server/ActivityEntry.h"

#include "model/VaultJson.h"
#include "platform/Clock.h"

namespace quenvar {

// The parameters hide the members of the same name, so each move takes from the argument.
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
    // Default-constructed, so that the id and time come from the JSON instead of being made
    // afresh.
    ActivityEntry entry;
    entry.id = readMember(obj, "id", at, readUuid);
    entry.at = readMember(obj, "at", at, readDate);
    entry.client = readMember(obj, "client", at, readString);
    entry.action = readMember(obj, "action", at, readString);
    entry.detail = readMember(obj, "detail", at, readString);
    return entry;
}

}  // namespace quenvar
