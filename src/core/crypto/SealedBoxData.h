#pragma once
// One AES-256-GCM box as stored in JSON.

#include <string>

#include "json/Json.h"
#include "json/TreeReader.h"

namespace quenvar {

struct SealedBoxData {
    /// Standard base64 of the 12-byte nonce.
    std::string iv;
    /// Standard base64 of the ciphertext followed by the 16-byte tag.
    std::string ct;

    /// {"ct", "iv"}.
    json::Json toJson() const;
    /// Reads the object; both keys are required, unknown keys are ignored. Throws json::JsonError.
    static SealedBoxData fromJson(const json::Json& value, const json::tree::Path& at = {});

    friend bool operator==(const SealedBoxData&, const SealedBoxData&) = default;
};

}  // namespace quenvar
