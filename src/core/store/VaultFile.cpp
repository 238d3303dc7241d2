#include "store/VaultFile.h"

#include "model/VaultJson.h"

namespace quenvar {

json::Json VaultFile::toJson() const {
    return {{"format", format},        {"name", name},
            {"vaultId", vaultId},      {"kdf", kdf.toJson()},
            {"wrappedKey", wrappedKey.toJson()}, {"data", data.toJson()},
            {"updatedAt", formatISO8601(updatedAt)}};
}

VaultFile VaultFile::fromJson(const json::Json& value) {
    using namespace VaultJson;
    const Path at;
    const json::Json& obj = object(value, at);
    VaultFile f;
    f.format = readString(required(obj, "format", at), at.key("format"));
    f.name = readString(required(obj, "name", at), at.key("name"));
    f.vaultId = readString(required(obj, "vaultId", at), at.key("vaultId"));
    f.kdf = KDFParams::fromJson(required(obj, "kdf", at), at.key("kdf"));
    f.wrappedKey = SealedBoxData::fromJson(required(obj, "wrappedKey", at), at.key("wrappedKey"));
    f.data = SealedBoxData::fromJson(required(obj, "data", at), at.key("data"));
    f.updatedAt = readDate(required(obj, "updatedAt", at), at.key("updatedAt"));
    return f;
}

std::string VaultFile::encode() const { return json::writeSorted(toJson()); }

}  // namespace quenvar
