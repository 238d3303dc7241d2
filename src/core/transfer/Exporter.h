#pragma once
// The exporters: vault content written out in the clear, exactly as given (no filtering or
// reordering): CSV of a list of items, JSON of the whole decrypted payload. Both read back as the
// sources quenvarCSV and quenvarJSON.

#include <string>
#include <vector>

#include "model/Item.h"
#include "model/VaultPayload.h"

namespace quenvar::Exporter {

/// "title,url,username,password,otpauth,notes,tags,category" and one line per item: every value
/// quoted with inner quotes doubled, tags joined with ";", the category's raw value; every line
/// ends in one line feed (line breaks inside values stay as they are).
std::string csv(const std::vector<Item>& items);

/// The payload pretty-printed with sorted keys ("items", "settings", "vaults"), the vault coder's
/// dates and ids, secrets in the clear.
std::string json(const VaultPayload& payload);

}  // namespace quenvar::Exporter
