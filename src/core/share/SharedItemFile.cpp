#include "share/SharedItemFile.h"

#include "model/VaultJson.h"

namespace quenvar {

json::Json SharedItemFile::toJson() const {
    json::Json j = {{"box", box.toJson()}, {"format", format}, {"kdf", kdf.toJson()}};
    if (expiresAt) j["expiresAt"] = VaultJson::dateValue(*expiresAt);
    return j;
}

SharedItemFile SharedItemFile::fromJson(const json::Json& value) {
    const VaultJson::Path root;
    const json::Json& object = VaultJson::object(value, root);
    SharedItemFile file;
    file.format = VaultJson::readMember(object, "format", root, VaultJson::readString);
    file.kdf = VaultJson::readMember(object, "kdf", root, KDFParams::fromJson);
    file.box = VaultJson::readMember(object, "box", root, SealedBoxData::fromJson);
    VaultJson::readOptionalMember(object, "expiresAt", root, file.expiresAt, VaultJson::readDate);
    return file;
}

}  // namespace quenvar
