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

VaultSettings vaultSettingsFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    VaultSettings settings;
    auto read = [&](std::string_view key, auto& target, auto reader) {
        if (const json::Json* v = member(obj, key)) target = reader(*v, at.key(key));
    };
    read("autoLockMinutes", settings.autoLockMinutes, readInt64);
    read("clipboardClearSeconds", settings.clipboardClearSeconds, readInt64);
    read("travelMode", settings.travelMode, readBool);
    read("vudududuzaOnline", settings.vudududuzaOnline, readBool);
    read("lockOnSleep", settings.lockOnSleep, readBool);
    return settings;
}

}  // namespace quenvar
