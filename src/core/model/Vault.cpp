/*
 * Creates vault records and converts them to and from JSON, as a tree or as a stream. A new member
 * has to be added to toJson, write and vaultFromJson alike, and to the one-pass reader in
 * VaultJsonStream.
 */
#include "model/Vault.h"

namespace quenvar {

Vault Vault::make(std::string name, std::string symbol, bool travelSafe) {
    return Vault{Uuid::random(), std::move(name), std::move(symbol), travelSafe};
}

json::Json toJson(const Vault& vault) {
    json::Json out = json::Json::object();
    out["id"] = VaultJson::uuidValue(vault.id);
    out["name"] = vault.name;
    out["symbol"] = vault.symbol;
    out["travelSafe"] = vault.travelSafe;
    return out;
}

// Nothing sorts the keys here, so the calls themselves must stay in code-point order to match the
// encoded tree.
void write(json::Writer& out, const Vault& vault) {
    out.beginObject();
    VaultJson::writeUuid(out, "id", vault.id);
    out.key("name");
    out.string(vault.name);
    out.key("symbol");
    out.string(vault.symbol);
    out.key("travelSafe");
    out.boolean(vault.travelSafe);
    out.endObject();
}

Vault vaultFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    Vault vault;
    vault.id = readMember(obj, "id", at, readUuid);
    vault.name = readMember(obj, "name", at, readString);
    vault.symbol = readMember(obj, "symbol", at, readString);
    vault.travelSafe = readMember(obj, "travelSafe", at, readBool);
    return vault;
}

}  // namespace quenvar
