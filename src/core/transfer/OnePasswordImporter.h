#pragma once
// The 1Password archive (.1pux) reader's helpers beyond its entry point (Readers.h).

#include <string_view>

#include "model/ItemCategory.h"
#include "transfer/ImportResult.h"
#include "transfer/Inflate.h"
#include "util/Uuid.h"

namespace quenvar::Importer {

/// The reader of Readers.h within `budget`, which bounds the members it unpacks, the copies of
/// attachments the password history takes and the copies of vault names the items take as tags.
ImportResult onePassword1PUX(std::string_view bytes, const Uuid& vaultId, UnpackBudget budget);

/// The category of a 1Password category code ("001" login … "114" SSH key); every other text,
/// including a code with more or fewer leading zeros, is custom.
ItemCategory onePasswordCategory(std::string_view code);

}  // namespace quenvar::Importer
