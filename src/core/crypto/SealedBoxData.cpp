/*
 * Turns a sealed box into a JSON object and back, keeping both fields as base64 text.
 */
#include "crypto/SealedBoxData.h"

namespace quenvar {

json::Json SealedBoxData::toJson() const { return {{"ct", ct}, {"iv", iv}}; }

SealedBoxData SealedBoxData::fromJson(const json::Json& value, const json::tree::Path& at) {
    using namespace json::tree;
    const json::Json& obj = object(value, at);
    SealedBoxData box;
    // Neither text is checked here; VaultCrypto::open rejects bad base64 and wrong lengths.
    box.iv = readMember(obj, "iv", at, readString);
    box.ct = readMember(obj, "ct", at, readString);
    return box;
}

}  // namespace quenvar
