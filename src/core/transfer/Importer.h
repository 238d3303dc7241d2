#pragma once
// The import entry points: format detection, the driver that decodes, dispatches to one reader
// (Readers.h) and tidies its result, and the two older CSV entry points. Importers never touch the
// store; what becomes of the items is the caller's decision.

#include <optional>
#include <string_view>
#include <vector>

#include "model/Item.h"
#include "transfer/ImportResult.h"
#include "transfer/ImportSource.h"
#include "transfer/TextDecoding.h"
#include "util/Uuid.h"

namespace quenvar::Importer {

/// The source a file looks like, from its name's extension, its first bytes, the keys of a JSON
/// text or the column names of a CSV header; none when nothing matches. Never throws.
std::optional<ImportSource> detect(std::string_view data, std::string_view fileName);
/// The same for a file whose text, once decoded here, stays with it for its reader.
std::optional<ImportSource> detect(DecodedText& file, std::string_view fileName);

/// Imports a file for the vault `into`: the given source (even when the content does not fit it)
/// or the detected one; text decoded once, as UTF-16 (with a byte-order mark or the NUL pattern of
/// ASCII), UTF-8 or Windows-1252, one leading byte-order mark dropped; then the reader of the source.
/// Empty titles become the primary URL's host or the category's title; empty and repeated tags and
/// groups go; text that is not UTF-8 is made so. Throws ImportError (unknownFormat; tooLarge, also
/// when the items would add more than maxImportAddedBytes of the file's size; never unreadable, as
/// Windows-1252 reads any bytes) or the reader's error unchanged; never a partial result.
ImportResult load(std::string_view data, std::string_view fileName, const Uuid& into,
                  std::optional<ImportSource> source = std::nullopt);

/// The older CSV entry point: the driver's items for the text (as "export.csv", detected), or
/// importGenericCSV's when the driver fails or finds none. Throws only ImportError::tooLarge, and
/// ImportError::malformed for a quote that never closes.
std::vector<Item> importCSV(std::string_view text, const Uuid& into);

/// The older, simpler column matching: logins from the login template, secure notes for rows with
/// notes only. Not tidied by the driver. Throws only ImportError::tooLarge, and
/// ImportError::malformed for a quote that never closes.
std::vector<Item> importGenericCSV(std::string_view text, const Uuid& into);

}  // namespace quenvar::Importer
