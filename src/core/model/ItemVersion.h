#pragma once

#include <string>
#include <vector>

#include "json/Json.h"
#include "model/Field.h"
#include "model/VaultJson.h"
#include "util/Time.h"

namespace quenvar {

/// An earlier state of an item: its title, fields (ids included) and notes as of `savedAt`, the
/// `updatedAt` of that state.
struct ItemVersion {
    Timestamp savedAt{};
    std::string title;
    std::vector<Field> fields;
    std::string notes;

    friend bool operator==(const ItemVersion&, const ItemVersion&) = default;
};

/// The version object; all four keys always.
json::Json toJson(const ItemVersion& version);
/// Streams the same object as toJson, byte for byte once written.
void write(json::Writer& out, const ItemVersion& version);
/// Reads a version object: all four keys required. Throws json::JsonError.
ItemVersion itemVersionFromJson(const json::Json& value, const VaultJson::Path& at = {});

}  // namespace quenvar
