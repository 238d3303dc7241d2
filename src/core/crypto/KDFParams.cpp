/*
 * Turns key-derivation parameters into a JSON object and back; both directions must keep the same
 * key names, or stored files stop loading.
 */
#include "crypto/KDFParams.h"

namespace quenvar {

json::Json KDFParams::toJson() const { return {{"alg", alg}, {"iterations", iterations}, {"salt", salt}}; }

KDFParams KDFParams::fromJson(const json::Json& value, const json::tree::Path& at) {
    using namespace json::tree;
    const json::Json& obj = object(value, at);
    KDFParams p;
    p.alg = readMember(obj, "alg", at, readString);
    p.iterations = readMember(obj, "iterations", at, readInt64);
    // Not decoded here: bad base64 surfaces only in deriveKEK, as badFormat("salt").
    p.salt = readMember(obj, "salt", at, readString);
    return p;
}

}  // namespace quenvar
