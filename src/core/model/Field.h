#pragma once

#include <optional>
#include <string>

#include "json/Json.h"
#include "model/FieldKind.h"
#include "model/VaultJson.h"
#include "util/Uuid.h"

namespace quenvar {

/// One labelled value of an item. For kind `file` the value is the file's bytes as standard base64
/// text and `fileName` its name.
struct Field {
    Uuid id;
    std::string label;
    std::string value;
    FieldKind kind = FieldKind::text;
    std::optional<std::string> fileName;

    /// A field with a fresh random id.
    static Field make(std::string label, std::string value, FieldKind kind = FieldKind::text,
                      std::optional<std::string> fileName = std::nullopt);

    friend bool operator==(const Field&, const Field&) = default;
};

/// The field object; `fileName` only when set.
json::Json toJson(const Field& field);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const Field& field);
/// Reads a field object: id, label, value and kind required (kind exactly one of the raw values),
/// fileName optional. Throws json::JsonError.
Field fieldFromJson(const json::Json& value, const VaultJson::Path& at = {});

}  // namespace quenvar
