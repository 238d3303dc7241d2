/*
 * Converts the share record to and from JSON. Reading first tries a single pass over the bytes
 * and, when that yields no file, parses them into a tree for fromJson, so both readers must accept
 * the same members.
 */
#include "share/SharedItemFile.h"

#include "crypto/RecordStream.h"
#include "model/VaultJson.h"
#include "model/VaultJsonStream.h"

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

namespace {
// The position of each name is the number used in the switch and the mask below, so the three must
// change together.
constexpr std::array<std::string_view, 4> kKeys = {"box", "expiresAt", "format", "kdf"};

SharedItemFile readInOnePass(json::StreamObject object) {
    SharedItemFile file;
    const auto read = json::stream::forEachMember(object, kKeys, [&](std::size_t key, json::StreamValue v) {
        switch (key) {
            case 0: file.box = VaultJsonStream::sealedBox(v); break;
            case 1: file.expiresAt = VaultJsonStream::date(v); break;
            case 2: file.format = json::stream::text(v); break;
            case 3: file.kdf = VaultJsonStream::kdfParams(v); break;
        }
    });
    // Box, format and kdf must have been read; 1, the expiry, is left out of the mask because a
    // share may have none.
    json::stream::requireAll(read, json::stream::mask(0, 2, 3));
    return file;
}
}  // namespace

SharedItemFile SharedItemFile::decode(std::string_view bytes) {
    // An empty result is not yet an error: fromJson then decides whether the bytes are accepted or
    // which exception is thrown.
    if (auto file = json::readDocument(bytes, readInOnePass)) return std::move(*file);
    return fromJson(json::parse(bytes));
}

}  // namespace quenvar
