#pragma once
// What import, export and open-share do to an open vault, shared by the offline commands and the
// commands typed into serve; each front end prints the outcome in its own way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HostOptions.h"
#include "model/Item.h"
#include "store/VaultStore.h"
#include "transfer/ImportResult.h"

namespace quenvar::host {

/// Reads and parses the file to import, before any vault is opened (its items carry no vault yet).
/// Throws Importer::ImportError (too large, unknown format…), json::JsonError or std::system_error
/// from the reader; nothing is partly read.
ImportResult readImportFile(const ImportArgs& args);

/// The vault named `name` (ignoring case), or the first vault; throws std::runtime_error naming
/// the vaults there are when none has that name.
Vault targetVault(const VaultStore& store, const std::optional<std::string>& name);

struct ImportOutcome {
    ImportSource source = ImportSource::genericCSV;
    std::string vaultName;
    std::size_t added = 0;
    std::vector<std::string> warnings;
};
/// Adds every item of the result to the target vault with one save: all or nothing. Throws as
/// targetVault and VaultError (io, crypto).
ImportOutcome addImported(VaultStore& store, ImportResult result, const std::optional<std::string>& vaultName);

/// Refuses an export over an existing file (the vault file itself, say): throws std::runtime_error.
void checkExportTarget(const ExportArgs& args);
/// Writes the export of the visible vaults (owner-only, atomically) and returns how many items it
/// holds: CSV of the items not in the trash, JSON of the whole content of those vaults. Throws
/// std::runtime_error as checkExportTarget, or when writing fails.
std::size_t writeExport(const VaultStore& store, const ExportArgs& args);

/// The bytes of a share file (read before any vault is opened). Throws std::system_error.
std::string readShareFile(const std::filesystem::path& file);
/// Opens a share file as Sharing::open does, with the host's words for a wrong passphrase (or a
/// changed file) and for a round count past the ceiling, both as std::runtime_error; every other
/// failure is Sharing::open's.
Item openShare(std::string_view shareBytes, std::string_view passphrase);
/// Adds the item of an opened share file, with a fresh id, to the target vault; returns it as
/// added. Throws as targetVault and VaultError.
Item addShared(VaultStore& store, Item shared, const std::optional<std::string>& vaultName);

/// The words a user types at serve's prompt to run the command (for "type … there"); a file name
/// with blanks, quotes or backslashes is put in double quotes.
std::string commandWords(const TransferArgs& args);
/// Text from a file, another manager or a local client shown on a terminal: control characters and
/// bidirectional overrides, which could forge or hide what is shown, become U+FFFD.
std::string shown(std::string_view text);

// The user's lines about an outcome.
std::string importedText(const ImportOutcome& outcome);
std::string exportedText(std::size_t items, const ExportArgs& args);
std::string exportWarningText(const ExportArgs& args);
std::string sharedText(const Item& item, std::string_view vaultName);

}  // namespace quenvar::host
