/*
 * Converts vault settings to JSON by two routes, a built tree and a direct stream, and reads them
 * back. The key strings are repeated in all three functions, so a renamed or added setting must
 * change in each for a round trip to hold.
 */
#include "model/VaultSettings.h"

namespace quenvar {

json::Json toJson(const VaultSettings& settings) {
    json::Json out = json::Json::object();
    out["autoLockMinutes"] = settings.autoLockMinutes;
    out["clipboardClearSeconds"] = settings.clipboardClearSeconds;
    out["travelMode"] = settings.travelMode;
    out["vudududuzaOnline"] = settings.vudududuzaOnline;
    out["lockOnSleep"] = settings.lockOnSleep;
    return out;
}

// Keys go out in alphabetical order, not in the order toJson assigns them; a new key has to keep
// that order here.
void write(json::Writer& out, const VaultSettings& settings) {
    out.beginObject();
    out.key("autoLockMinutes");
    out.integer(settings.autoLockMinutes);
    out.key("clipboardClearSeconds");
    out.integer(settings.clipboardClearSeconds);
    out.key("lockOnSleep");
    out.boolean(settings.lockOnSleep);
    out.key("travelMode");
    out.boolean(settings.travelMode);
    out.key("vudududuzaOnline");
    out.boolean(settings.vudududuzaOnline);
    out.endObject();
}

VaultSettings vaultSettingsFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    // Starts from the struct's initializers, so {} yields autoLockMinutes 10 and lockOnSleep true.
    VaultSettings settings;
    readOptionalMember(obj, "autoLockMinutes", at, settings.autoLockMinutes, readInt64);
    readOptionalMember(obj, "clipboardClearSeconds", at, settings.clipboardClearSeconds, readInt64);
    readOptionalMember(obj, "travelMode", at, settings.travelMode, readBool);
    readOptionalMember(obj, "vudududuzaOnline", at, settings.vudududuzaOnline, readBool);
    readOptionalMember(obj, "lockOnSleep", at, settings.lockOnSleep, readBool);
    return settings;
}

}  // namespace quenvar
