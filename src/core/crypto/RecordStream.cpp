/*
 * Fills the two crypto records straight from the JSON stream, without building a tree.
 * forEachMember hands the callback a key's position in the table, and requireAll then holds the
 * keys read against a mask of required positions.
 */
#include "crypto/RecordStream.h"

namespace quenvar::VaultJsonStream {
namespace {
// The order is tied to the case numbers and mask positions below; change them together.
constexpr std::array<std::string_view, 3> kKdfKeys = {"alg", "iterations", "salt"};
constexpr std::array<std::string_view, 2> kBoxKeys = {"ct", "iv"};
}  // namespace

KDFParams kdfParams(json::StreamValue value) {
    KDFParams p;
    const auto read = json::stream::forEachMember(json::stream::object(value), kKdfKeys, [&](std::size_t key, json::StreamValue v) {
        switch (key) {
            case 0: p.alg = json::stream::text(v); break;
            case 1: p.iterations = json::stream::int64(v); break;
            case 2: p.salt = json::stream::text(v); break;
        }
    });
    json::stream::requireAll(read, json::stream::mask(0, 1, 2));
    return p;
}

SealedBoxData sealedBox(json::StreamValue value) {
    SealedBoxData box;
    const auto read = json::stream::forEachMember(json::stream::object(value), kBoxKeys, [&](std::size_t key, json::StreamValue v) {
        // Both members are text, so swapped positions would still compile.
        if (key == 0) {
            box.ct = json::stream::text(v);
        } else {
            box.iv = json::stream::text(v);
        }
    });
    json::stream::requireAll(read, json::stream::mask(0, 1));
    return box;
}

}  // namespace quenvar::VaultJsonStream
