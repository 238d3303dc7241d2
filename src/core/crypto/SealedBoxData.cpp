#include "crypto/SealedBoxData.h"

#include "crypto/JsonFields.h"

namespace quenvar {

json::Json SealedBoxData::toJson() const { return {{"ct", ct}, {"iv", iv}}; }

SealedBoxData SealedBoxData::fromJson(const json::Json& value) {
    SealedBoxData box;
    box.iv = jsonfields::text(value, "box", "iv");
    box.ct = jsonfields::text(value, "box", "ct");
    return box;
}

}  // namespace quenvar
