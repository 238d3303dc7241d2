#pragma once
// The command handlers. Each prints its result and returns (status 0), or ends the process.

#include <optional>
#include <string>

#include "Startup.h"
#include "json/Json.h"

namespace quenvar::cli {

// Setup
void cmdPair(Words words);
void cmdStatus();
void cmdWhoami();
void cmdSignin();

// Items
/// The full item named by `reference` (id, title or unique prefix) in `vault` (else the global
/// vault). Ends the process when the reference is empty, the lookup fails or the reply is no object.
json::Json fetchItem(const std::string& reference, const std::optional<std::string>& vault);
/// The value of one field of an item (empty when the reply has none).
std::string fieldValue(const std::string& item, const std::string& field);
/// The item word of a single-item command: the first word that does not start with "-".
std::optional<std::string> firstPlainWord(const Words& words);
/// The file bytes of a share or document reply: its "contentBase64" decoded; none when that is
/// missing, no text or not standard base64.
std::optional<std::string> decodedContent(const json::Json& reply);
void cmdItemGet(Words words);
void cmdItemList(Words words);
void cmdItemCreate(Words words);
void cmdItemEdit(Words words);
void cmdItemDelete(Words words);
void cmdItemShare(Words words);

// Documents and vaults
void cmdDocumentGet(Words words);
void cmdVaultList(Words words);
void cmdVaultGet(Words words);

// Secrets in scripts
void cmdRead(Words words);
void cmdInject(Words words);
/// Never returns: ends the process with the child's status.
[[noreturn]] void cmdRun(Words words);
/// Returns when standard input ends.
void cmdMCP();

// Tools
void cmdGenerate(Words words);
void cmdCompletion(Words words);

// Start-up's own
void cmdHelp();
void cmdVersion();

}  // namespace quenvar::cli
