#pragma once
// The records' one-pass readers (json/DocumentReader.h): the same reading rules as their tree
// readers, for documents the one-pass reader can vouch for; json::Unsure (or a parser error) for
// anything else, which sends the caller back to the tree reader. Include only from .cpp files.

#include "json/DocumentReader.h"
#include "model/Item.h"
#include "model/Vault.h"
#include "model/VaultPayload.h"
#include "model/VaultSettings.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar::VaultJsonStream {

/// UUID text in either letter case.
Uuid uuid(json::StreamValue value);
/// Whole-second ISO 8601 text with a zone designator.
Timestamp date(json::StreamValue value);
std::vector<std::string> strings(json::StreamValue value);

Field field(json::StreamValue value);
ItemVersion itemVersion(json::StreamValue value);
Item item(json::StreamObject object);
Vault vault(json::StreamValue value);
VaultSettings settings(json::StreamValue value);
VaultPayload payload(json::StreamObject object);

}  // namespace quenvar::VaultJsonStream
