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
    file.format = VaultJson::readString(VaultJson::required(object, "format", root), root.key("format"));
    file.kdf = KDFParams::fromJson(VaultJson::required(object, "kdf", root));
    file.box = SealedBoxData::fromJson(VaultJson::required(object, "box", root));
    if (const json::Json* expires = VaultJson::member(object, "expiresAt")) {
        file.expiresAt = VaultJson::readDate(*expires, root.key("expiresAt"));
    }
    return file;
}

}  // namespace quenvar
