/*
 * Converts one saved version of an item, made up of its time stamp, title, fields and notes, to
 * and from JSON. The tree and the streamed form carry the same four keys, and each field goes
 * through the functions for Field.
 */
#include "model/ItemVersion.h"

namespace quenvar {

json::Json toJson(const ItemVersion& version) {
    json::Json fields = json::Json::array();
    for (const auto& f : version.fields) fields.push_back(toJson(f));
    json::Json out = json::Json::object();
    out["savedAt"] = VaultJson::dateValue(version.savedAt);
    out["title"] = version.title;
    out["fields"] = std::move(fields);
    out["notes"] = version.notes;
    return out;
}

// Keys go out in alphabetical order; a new one must take its place in that order.
void write(json::Writer& out, const ItemVersion& version) {
    out.beginObject();
    VaultJson::writeArray(out, "fields", version.fields, [](json::Writer& w, const Field& f) { write(w, f); });
    out.key("notes");
    out.string(version.notes);
    VaultJson::writeDate(out, "savedAt", version.savedAt);
    out.key("title");
    out.string(version.title);
    out.endObject();
}

ItemVersion itemVersionFromJson(const json::Json& value, const VaultJson::Path& at) {
    using namespace VaultJson;
    const json::Json& obj = object(value, at);
    ItemVersion version;
    // All four members are required, unlike in itemFromJson, where most have defaults.
    version.savedAt = readMember(obj, "savedAt", at, readDate);
    version.title = readMember(obj, "title", at, readString);
    version.fields = readArray(required(obj, "fields", at), at.key("fields"),
                               [](const json::Json& v, const Path& p) { return fieldFromJson(v, p); });
    version.notes = readMember(obj, "notes", at, readString);
    return version;
}

}  // namespace quenvar
