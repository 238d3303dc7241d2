#include "crypto/KDFParams.h"

#include "crypto/JsonFields.h"

namespace quenvar {

json::Json KDFParams::toJson() const { return {{"alg", alg}, {"iterations", iterations}, {"salt", salt}}; }

KDFParams KDFParams::fromJson(const json::Json& value) {
    KDFParams p;
    p.alg = jsonfields::text(value, "kdf", "alg");
    p.iterations = jsonfields::int64(value, "kdf", "iterations");
    p.salt = jsonfields::text(value, "kdf", "salt");
    return p;
}

}  // namespace quenvar
