#include "store/VaultFile.h"

#include "crypto/JsonFields.h"

namespace quenvar {

json::Json VaultFile::toJson() const {
    return {{"format", format},        {"name", name},
            {"vaultId", vaultId},      {"kdf", kdf.toJson()},
            {"wrappedKey", wrappedKey.toJson()}, {"data", data.toJson()},
            {"updatedAt", formatISO8601(updatedAt)}};
}

VaultFile VaultFile::fromJson(const json::Json& value) {
    VaultFile f;
    f.format = jsonfields::text(value, "vault file", "format");
    f.name = jsonfields::text(value, "vault file", "name");
    f.vaultId = jsonfields::text(value, "vault file", "vaultId");
    f.kdf = KDFParams::fromJson(jsonfields::member(value, "vault file", "kdf"));
    f.wrappedKey = SealedBoxData::fromJson(jsonfields::member(value, "vault file", "wrappedKey"));
    f.data = SealedBoxData::fromJson(jsonfields::member(value, "vault file", "data"));
    const auto updatedAt = parseISO8601(jsonfields::text(value, "vault file", "updatedAt"));
    if (!updatedAt) throw json::JsonError("vault file: \"updatedAt\" is not an ISO 8601 date");
    f.updatedAt = *updatedAt;
    return f;
}

std::string VaultFile::encode() const { return json::writeSorted(toJson()); }

}  // namespace quenvar
