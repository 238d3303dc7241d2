/*
 * Creates fields and carries them to and from vault JSON, either as a value tree or straight into
 * a writer. Both output forms must keep the same member names and raw kind texts, since
 * fieldFromJson reads them back.
 */
#include "model/Field.h"

namespace quenvar {

Field Field::make(std::string label, std::string value, FieldKind kind, std::optional<std::string> fileName) {
    return Field{Uuid::random(), std::move(label), std::move(value), kind, std::move(fileName)};
}

json::Json toJson(const Field& field) {
    json::Json out = json::Json::object();
    out["id"] = VaultJson::uuidValue(field.id);
    out["label"] = field.label;
    out["value"] = field.value;
    out["kind"] = std::string(rawValue(field.kind));
    if (field.fileName) out["fileName"] = *field.fileName;
    return out;
}

// Members go out in alphabetical order, so fileName comes first. An absent file name is left out
// rather than written as null.
void write(json::Writer& out, const Field& field) {
    out.beginObject();
    if (field.fileName) {
        out.key("fileName");
        out.string(*field.fileName);
    }
    VaultJson::writeUuid(out, "id", field.id);
    out.key("kind");
    out.string(rawValue(field.kind));
    out.key("label");
    out.string(field.label);
    out.key("value");
    out.string(field.value);
    out.endObject();
}

Field fieldFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    Field field;
    field.id = readMember(obj, "id", at, readUuid);
    field.label = readMember(obj, "label", at, readString);
    field.value = readMember(obj, "value", at, readString);
    const Path kindPath = at.key("kind");
    const auto kind = fieldKindFromRaw(readString(required(obj, "kind", at), kindPath));
    // An unknown kind is rejected, not replaced by a default. The dereference below relies on fail
    // not returning.
    if (!kind) fail(kindPath, "not a field kind");
    field.kind = *kind;
    readOptionalMember(obj, "fileName", at, field.fileName, readString);
    return field;
}

}  // namespace quenvar
