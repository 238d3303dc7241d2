#pragma once
// Stored key-derivation parameters of a vault file or share file.

#include <cstdint>
#include <string>

#include "json/Json.h"
#include "json/TreeReader.h"

namespace quenvar {

struct KDFParams {
    /// Written for the reader's information; never consulted when deriving.
    std::string alg = "pbkdf2-sha256";
    /// PBKDF2 round count as stored; a damaged file may hold any value, the derivation checks it.
    std::int64_t iterations = 0;
    /// Standard base64 of the salt bytes.
    std::string salt;

    /// {"alg", "iterations", "salt"}.
    json::Json toJson() const;
    /// Reads the object; all three keys are required, unknown keys are ignored. Throws json::JsonError.
    static KDFParams fromJson(const json::Json& value, const json::tree::Path& at = {});

    friend bool operator==(const KDFParams&, const KDFParams&) = default;
};

}  // namespace quenvar
