#include "crypto/SealedBoxData.h"

namespace quenvar {

json::Json SealedBoxData::toJson() const { return {{"ct", ct}, {"iv", iv}}; }

SealedBoxData SealedBoxData::fromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    SealedBoxData box;
    box.iv = readString(required(obj, "iv", at), at.key("iv"));
    box.ct = readString(required(obj, "ct", at), at.key("ct"));
    return box;
}

}  // namespace quenvar
