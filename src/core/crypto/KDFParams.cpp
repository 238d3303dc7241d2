#include "crypto/KDFParams.h"

namespace quenvar {

json::Json KDFParams::toJson() const { return {{"alg", alg}, {"iterations", iterations}, {"salt", salt}}; }

KDFParams KDFParams::fromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    KDFParams p;
    p.alg = readString(required(obj, "alg", at), at.key("alg"));
    p.iterations = readInt64(required(obj, "iterations", at), at.key("iterations"));
    p.salt = readString(required(obj, "salt", at), at.key("salt"));
    return p;
}

}  // namespace quenvar
