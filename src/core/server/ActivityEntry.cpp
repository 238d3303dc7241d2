#include "server/ActivityEntry.h"

#include "platform/Clock.h"
#include "server/JsonRead.h"

namespace quenvar {

using namespace jsonread;

ActivityEntry::ActivityEntry(std::string client, std::string action, std::string detail)
    : id(Uuid::random()), at(now()), client(std::move(client)), action(std::move(action)), detail(std::move(detail)) {}

json::Json toJson(const ActivityEntry& entry) {
    return {
        {"id", entry.id.upper()}, {"at", formatISO8601(entry.at)}, {"client", entry.client},
        {"action", entry.action}, {"detail", entry.detail},
    };
}

ActivityEntry activityEntryFromJson(const json::Json& value) {
    ActivityEntry entry;
    entry.id = uuid(value, "id");
    entry.at = date(member(value, "at"), "at");
    entry.client = text(value, "client");
    entry.action = text(value, "action");
    entry.detail = text(value, "detail");
    return entry;
}

}  // namespace quenvar
