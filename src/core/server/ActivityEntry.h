#pragma once
// One line of the hosting application's activity log.

#include <string>

#include "json/Json.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar {

struct ActivityEntry {
    Uuid id;
    Timestamp at;
    std::string client;  ///< the calling client's name
    std::string action;  ///< what was done ("paired", "asked to unlock", …)
    std::string detail;  ///< on what

    ActivityEntry() = default;
    /// A new entry with a fresh id, stamped with the current time.
    ActivityEntry(std::string client, std::string action, std::string detail);

    friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

/// {"action", "at", "client", "detail", "id"}.
json::Json toJson(const ActivityEntry& entry);
/// Reads that form; throws json::JsonError when a key is missing or mistyped.
ActivityEntry activityEntryFromJson(const json::Json& value);

}  // namespace quenvar
