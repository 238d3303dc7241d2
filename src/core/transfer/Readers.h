#pragma once
// The format readers, one per source (the driver's dispatch table is in ImportDriver.cpp). Each
// takes the file's bytes or its decoded text (without a leading byte-order mark) and the target
// vault's id, and returns an ImportResult whose items carry that vault id and fresh ids; none
// touches the store. The driver tidies titles, tags and groups afterwards. A reader throws
// ImportError (or the JSON or XML layer's own error) only for an unreadable container.
//
// Each reader is defined in a file of its own (<Source>Importer.cpp).

#include <string_view>

#include "transfer/ImportResult.h"
#include "transfer/ImportSource.h"
#include "transfer/Inflate.h"
#include "util/Uuid.h"

namespace quenvar::Importer {

// ---- readers of bytes ----

/// A 1Password .1pux archive.
ImportResult onePassword1PUX(std::string_view bytes, const Uuid& vaultId);
/// A Bitwarden JSON export (unencrypted).
ImportResult bitwardenJSON(std::string_view bytes, const Uuid& vaultId);
/// A KeePass 2 XML export.
ImportResult keePassXML(std::string_view bytes, const Uuid& vaultId);
/// An Enpass JSON export.
ImportResult enpassJSON(std::string_view bytes, const Uuid& vaultId);
/// This system's own JSON export. Throws json::JsonError when the bytes are not a vault payload.
ImportResult quenvarJSON(std::string_view bytes, const Uuid& vaultId);
/// The same within `copies`, which bounds the vault names copied into the items as tags.
ImportResult quenvarJSON(std::string_view bytes, const Uuid& vaultId, UnpackBudget copies);

// ---- readers of text ----

ImportResult bitwardenCSV(std::string_view text, const Uuid& vaultId);
ImportResult lastPass(std::string_view text, const Uuid& vaultId);
/// One CSV file of a Dashlane export; the result's source is always dashlaneCSV.
ImportResult dashlane(std::string_view text, const Uuid& vaultId);
ImportResult protonPass(std::string_view text, const Uuid& vaultId);
ImportResult nordPass(std::string_view text, const Uuid& vaultId);
ImportResult roboForm(std::string_view text, const Uuid& vaultId);
/// Any CSV whose columns can be recognised by name; reports `source` (quenvarCSV also reads the
/// category column; keePassCSV leaves the recycle bin's rows out, with a warning). Throws only for
/// the CSV limits and a quote that never closes (ImportError).
ImportResult genericCSV(std::string_view text, const Uuid& vaultId, ImportSource source);

}  // namespace quenvar::Importer
