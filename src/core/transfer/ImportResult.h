#pragma once
// What one import hands back: the items for the target vault (never stored by the importer), the
// folder or group names met in the file, and what could not be carried over.

#include <string>
#include <vector>

#include "model/Item.h"
#include "transfer/ImportSource.h"

namespace quenvar {

struct ImportResult {
    /// The source the file was read as (detected or given).
    ImportSource source = ImportSource::genericCSV;
    /// In the file's order, each with the target vault's id and a fresh item id.
    std::vector<Item> items;
    /// Folder, group, collection or vault names; after the driver none is empty and none repeats.
    std::vector<std::string> groups;
    /// Messages about data that could not be imported; empty when nothing was lost.
    std::vector<std::string> warnings;
};

}  // namespace quenvar
