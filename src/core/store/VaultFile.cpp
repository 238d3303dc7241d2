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
    f.format = readMember(obj, "format", at, readString);
    f.name = readMember(obj, "name", at, readString);
    f.vaultId = readMember(obj, "vaultId", at, readString);
    f.kdf = readMember(obj, "kdf", at, KDFParams::fromJson);
    f.wrappedKey = readMember(obj, "wrappedKey", at, SealedBoxData::fromJson);
    f.data = readMember(obj, "data", at, SealedBoxData::fromJson);
    f.updatedAt = readMember(obj, "updatedAt", at, readDate);
    return f;
}

std::string VaultFile::encode() const { return json::writeSorted(toJson()); }

}  // namespace quenvar
