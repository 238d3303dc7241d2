#pragma once
// The vault file's JSON record: an unencrypted header, the wrapped vault key and the sealed payload.

#include <string>
#include <string_view>

#include "crypto/KDFParams.h"
#include "crypto/SealedBoxData.h"
#include "json/Json.h"
#include "util/Time.h"

namespace quenvar {

struct VaultFile {
    static constexpr std::string_view kFormat = "quenvar/1";

    std::string format = std::string(kFormat);
    /// Display name, chosen at creation and changed by rename.
    std::string name;
    /// Lower-case UUID text; the HKDF salt and the associated data of both boxes, used byte for byte.
    std::string vaultId;
    KDFParams kdf;
    /// The vault key sealed under the key-encryption key.
    SealedBoxData wrappedKey;
    /// The payload JSON sealed under the vault key.
    SealedBoxData data;
    Timestamp updatedAt{};

    /// The record object (all seven keys).
    json::Json toJson() const;
    /// Reads the record: all seven keys required, unknown keys ignored, updatedAt whole-second
    /// ISO 8601. The format tag is not checked here. Throws json::JsonError.
    static VaultFile fromJson(const json::Json& value);
    /// Reads the record from the file's bytes in one pass, by the rules of fromJson. Throws
    /// json::JsonError.
    static VaultFile decode(std::string_view bytes);
    /// As decode, for bytes followed by json::kReadPadding readable bytes: read where they lie.
    static VaultFile decodePadded(std::string_view bytes);
    /// The file's bytes: compact JSON with sorted keys.
    std::string encode() const;
};

}  // namespace quenvar
