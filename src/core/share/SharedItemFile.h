#pragma once
// The share file's record: one item sealed under a key derived from a passphrase alone.

#include <optional>
#include <string>
#include <string_view>

#include "crypto/KDFParams.h"
#include "crypto/SealedBoxData.h"
#include "json/Json.h"
#include "util/Time.h"

namespace quenvar {

struct SharedItemFile {
    /// Written as is; not examined when read.
    std::string format = "quenvar-share/1";
    KDFParams kdf;
    /// The moment after which the share no longer opens; none for a share without expiry.
    std::optional<Timestamp> expiresAt;
    SealedBoxData box;

    /// {"box", "expiresAt" (only when set), "format", "kdf"}.
    json::Json toJson() const;
    /// Reads the record: format, kdf and box required, expiresAt when present (null counts as
    /// absent). Throws json::JsonError.
    static SharedItemFile fromJson(const json::Json& value);
    /// Reads the record from the file's bytes in one pass, by the rules of fromJson. Throws
    /// json::JsonError.
    static SharedItemFile decode(std::string_view bytes);

    friend bool operator==(const SharedItemFile&, const SharedItemFile&) = default;
};

}  // namespace quenvar
