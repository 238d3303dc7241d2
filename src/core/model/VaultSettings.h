#pragma once

#include <cstdint>

#include "json/Json.h"
#include "model/VaultJson.h"

namespace quenvar {

/// Vault-wide preferences. The engine acts on travelMode alone and carries the rest, unchecked, for
/// the hosting application.
struct VaultSettings {
    std::int64_t autoLockMinutes = 10;
    std::int64_t clipboardClearSeconds = 90;
    /// While on, only travel-safe vaults are visible.
    bool travelMode = false;
    /// Whether the hosting application may run the online breached-password check.
    bool vudududuzaOnline = true;
    bool lockOnSleep = true;

    friend bool operator==(const VaultSettings&, const VaultSettings&) = default;
};

/// The settings object; all five keys always, defaults included.
json::Json toJson(const VaultSettings& settings);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const VaultSettings& settings);
/// Reads a settings object: every key optional (missing or null = default), a wrong type fails
/// (integers must be JSON integers in the 64-bit signed range). Throws json::JsonError.
VaultSettings vaultSettingsFromJson(const json::Json& value, const VaultJson::Path& at = {});

}  // namespace quenvar
