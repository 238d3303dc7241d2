#pragma once
// The host's commands; each returns the process exit status (0 success, 1 failure).

#include <memory>
#include <optional>
#include <string>

#include "HostOptions.h"
#include "VaultLock.h"
#include "store/VaultStore.h"

namespace quenvar::host {

/// Creates a vault file; refuses to replace an existing one.
int runInit(const InitOptions& options);

/// Unlocks the vault and serves the local API until quit, SIGINT or SIGTERM.
int runServe(const ServeOptions& options);

/// Imports, exports or opens a share file on a vault that no other quenvar-host has open.
int runTransfer(const TransferOptions& options);

/// The lock of an existing vault file, held by a command that works on it; none, with the reason
/// on standard error, when there is no vault there, its lock file cannot be opened, or another
/// quenvar-host holds it (then `busy` is the message). Once locked, the temporaries of saves that
/// were killed are removed.
std::optional<VaultLock> lockExistingVault(const std::filesystem::path& vault, const std::string& busy);

/// The first line of a secret file (without its line break). Throws std::system_error.
std::string readSecretFile(const std::filesystem::path& path);

/// Warns when a secret file can be read by other users.
void warnIfShared(const std::filesystem::path& path);

/// A secret from its file (with a warning when others can read it) or, without one, from the
/// terminal without echo; none when it cannot be had (the reason is printed).
std::optional<std::string> secretFromFileOrTerminal(const std::optional<std::filesystem::path>& file,
                                                    const char* prompt, const char* what);

/// The vault opened with the password from its file (one try) or the terminal (three tries); none
/// when it cannot be opened (the reason is printed).
std::unique_ptr<VaultStore> unlockVault(const std::filesystem::path& vault,
                                        const std::optional<std::filesystem::path>& passwordFile,
                                        const std::string& secretKey);

}  // namespace quenvar::host
