/*
 * Encodes and decodes the whole vault content. The compact form is streamed directly from the
 * records, while the pretty form goes through a JSON tree. Decoding tries the one-pass reader
 * first and parses the text again into a tree when that yields nothing, so both readers must
 * accept the same documents with the same meaning.
 */
#include "model/VaultPayload.h"

#include "model/VaultJsonStream.h"

namespace quenvar {

json::Json toJson(const VaultPayload& payload) {
    json::Json vaults = json::Json::array();
    for (const auto& v : payload.vaults) vaults.push_back(toJson(v));
    json::Json items = json::Json::array();
    for (const auto& i : payload.items) items.push_back(toJson(i));
    json::Json out = json::Json::object();
    out["vaults"] = std::move(vaults);
    out["items"] = std::move(items);
    out["settings"] = toJson(payload.settings);
    return out;
}

// The keys go out as items, settings, vaults, the sorted order that the one-pass reader's key
// table also uses. toJson can assign them in another order because encoding the tree sorts them.
void write(json::Writer& out, const VaultPayload& payload) {
    out.beginObject();
    VaultJson::writeArray(out, "items", payload.items, [](json::Writer& w, const Item& i) { write(w, i); });
    out.key("settings");
    write(out, payload.settings);
    VaultJson::writeArray(out, "vaults", payload.vaults, [](json::Writer& w, const Vault& v) { write(w, v); });
    out.endObject();
}

VaultPayload vaultPayloadFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    VaultPayload payload;
    // Vaults are read before items, so when both hold an error the exception names the one in the
    // vaults.
    payload.vaults = readArray(required(obj, "vaults", at), at.key("vaults"),
                               [](const json::Json& v, const Path& p) { return vaultFromJson(v, p); });
    payload.items = readArray(required(obj, "items", at), at.key("items"),
                              [](const json::Json& v, const Path& p) { return itemFromJson(v, p); });
    payload.settings = readMember(obj, "settings", at, vaultSettingsFromJson);
    return payload;
}

std::string encodePayload(const VaultPayload& payload) {
    std::string out;
    json::Writer writer(out);
    write(writer, payload);
    return out;
}

std::string encodePayloadPretty(const VaultPayload& payload) { return VaultJson::encodePretty(toJson(payload)); }

VaultPayload decodePayload(std::string_view text) {
    // An empty result means undecided, not invalid: the same text may still decode below, and a
    // real error is thrown from there with its location.
    if (auto payload = json::readDocument(text, VaultJsonStream::payload)) return std::move(*payload);
    // Whatever the one-pass reader cannot vouch for, the tree reader decides (and explains).
    return vaultPayloadFromJson(VaultJson::parse(text));
}

VaultPayload decodePaddedPayload(std::string_view text) {
    if (auto payload = json::readPaddedDocument(text, VaultJsonStream::payload)) return std::move(*payload);
    // The fallback gets only the text itself; the padding behind it matters to the one-pass reader
    // alone.
    return vaultPayloadFromJson(VaultJson::parse(text));
}

}  // namespace quenvar
