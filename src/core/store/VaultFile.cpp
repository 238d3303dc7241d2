/*
 * Converts the vault record to and from JSON along two routes that must agree: a tree (toJson,
 * fromJson) and a stream (decode, encode). Decoding tries the one-pass reader first and falls back
 * on the tree, whose readers then accept the bytes or throw the error the caller sees. A new
 * member has to be added to kKeys, the switch, the required mask and both writers together.
 */
#include "store/VaultFile.h"

#include "crypto/RecordStream.h"
#include "model/VaultJson.h"
#include "model/VaultJsonStream.h"

namespace quenvar {

json::Json VaultFile::toJson() const {
    return {{"format", format},        {"name", name},
            {"vaultId", vaultId},      {"kdf", kdf.toJson()},
            {"wrappedKey", wrappedKey.toJson()}, {"data", data.toJson()},
            {"updatedAt", formatISO8601(updatedAt)}};
}

VaultFile VaultFile::fromJson(const json::Json& value) {
    using namespace VaultJson;
    const Path at;
    const json::Json& obj = object(value, at);
    VaultFile f;
    f.format = readMember(obj, "format", at, readString);
    f.name = readMember(obj, "name", at, readString);
    f.vaultId = readMember(obj, "vaultId", at, readString);
    f.kdf = readMember(obj, "kdf", at, KDFParams::fromJson);
    f.wrappedKey = readMember(obj, "wrappedKey", at, SealedBoxData::fromJson);
    f.data = readMember(obj, "data", at, SealedBoxData::fromJson);
    f.updatedAt = readMember(obj, "updatedAt", at, readDate);
    return f;
}

namespace {
// A key's position here is its case number in readInOnePass: "kdf" stands at 2 and case 2 reads
// the key-derivation parameters. Reordering one without the other would put values into the wrong
// members.
constexpr std::array<std::string_view, 7> kKeys = {"data", "format", "kdf", "name", "updatedAt", "vaultId", "wrappedKey"};

VaultFile readInOnePass(json::StreamObject object) {
    VaultFile f;
    const auto read = json::stream::forEachMember(object, kKeys, [&](std::size_t key, json::StreamValue v) {
        switch (key) {
            case 0: f.data = VaultJsonStream::sealedBox(v); break;
            case 1: f.format = json::stream::text(v); break;
            case 2: f.kdf = VaultJsonStream::kdfParams(v); break;
            case 3: f.name = json::stream::text(v); break;
            case 4: f.updatedAt = VaultJsonStream::date(v); break;
            case 5: f.vaultId = json::stream::text(v); break;
            case 6: f.wrappedKey = VaultJsonStream::sealedBox(v); break;
        }
    });
    // Without this a missing member would keep its default: a file with no "format" would carry
    // kFormat and pass readHeader's check.
    json::stream::requireAll(read, json::stream::mask(0, 1, 2, 3, 4, 5, 6));
    return f;
}
}  // namespace

VaultFile VaultFile::decode(std::string_view bytes) {
    // An empty result is no error yet: the same bytes are parsed again as a tree, and that outcome
    // counts.
    if (auto file = json::readDocument(bytes, readInOnePass)) return std::move(*file);
    return fromJson(json::parse(bytes));
}

VaultFile VaultFile::decodePadded(std::string_view bytes) {
    if (auto file = json::readPaddedDocument(bytes, readInOnePass)) return std::move(*file);
    return fromJson(json::parse(bytes));
}

namespace {
void writeBox(json::Writer& w, const SealedBoxData& box) {
    w.beginObject();
    w.key("ct");
    w.string(box.ct);
    w.key("iv");
    w.string(box.iv);
    w.endObject();
}
}  // namespace

// Streamed, in toJson's key order sorted: no tree holding a copy of the payload box (some 20 MB
// for a large vault) on every save.
std::string VaultFile::encode() const {
    // For a ct of 16,000,000 characters this sets aside 17,000,000 plus the small parts, while
    // about 250,000 escapes are expected. Too low a guess would cost a reallocation, not
    // correctness.
    std::string out;
    // Base64 gains an escaped "/" for about one character in 64.
    out.reserve(data.ct.size() + data.ct.size() / 16 + name.size() * 2 + 1024);
    json::Writer w(out);
    w.beginObject();
    w.key("data");
    writeBox(w, data);
    w.key("format");
    w.string(format);
    w.key("kdf");
    w.beginObject();
    w.key("alg");
    w.string(kdf.alg);
    w.key("iterations");
    w.integer(kdf.iterations);
    w.key("salt");
    w.string(kdf.salt);
    w.endObject();
    w.key("name");
    w.string(name);
    w.key("updatedAt");
    w.string(formatISO8601(updatedAt));
    w.key("vaultId");
    w.string(vaultId);
    w.key("wrappedKey");
    writeBox(w, wrappedKey);
    w.endObject();
    return out;
}

}  // namespace quenvar
