#pragma once
// The host's two commands; each returns the process exit status (0 success, 1 failure).

#include "HostOptions.h"

namespace quenvar::host {

/// Creates a vault file; refuses to replace an existing one.
int runInit(const InitOptions& options);

/// Unlocks the vault and serves the local API until quit, SIGINT or SIGTERM.
int runServe(const ServeOptions& options);

/// The first line of a secret file (without its line break). Throws std::system_error.
std::string readSecretFile(const std::filesystem::path& path);

/// Warns when a secret file can be read by other users.
void warnIfShared(const std::filesystem::path& path);

}  // namespace quenvar::host
