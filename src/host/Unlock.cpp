// Locking and opening a vault with secrets from files or the terminal, for serve and the offline
// commands.

#include <sys/stat.h>

#include <iostream>

#include "HostCommands.h"
#include "crypto/VaultError.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"

namespace quenvar::host {
namespace {

// Counts typed passwords; a password file is tried once, since reading it again would give the
// same answer.
constexpr int kUnlockAttempts = 3;

}  // namespace

// Each path that returns nothing has already printed its reason, so a caller need only stop.
std::optional<VaultLock> lockExistingVault(const std::filesystem::path& vault, const std::string& busy) {
    struct stat st {};
    // Comes before the lock, because tryAcquire creates the lock file and a mistyped path would
    // leave a stray one behind.
    if (::stat(vault.c_str(), &st) != 0) {
        std::cerr << "No vault at " << vault.string() << ". Create one with “quenvar-host init --vault "
                  << vault.string() << "”.\n";
        return std::nullopt;
    }
    std::optional<VaultLock> lock;
    try {
        lock = VaultLock::tryAcquire(vault);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return std::nullopt;
    }
    if (!lock) {
        std::cerr << busy << "\n";
        return lock;
    }
    // A save that a kill interrupted may have left its temporary; only the lock holder may clear it.
    file::removeStaleTemporaries(vault);
    return lock;
}

// An unreadable file does not fall back to the prompt: the reason is printed and nothing is
// returned.
std::optional<std::string> secretFromFileOrTerminal(const std::optional<std::filesystem::path>& file,
                                                    const char* prompt, const char* what) {
    if (file) {
        try {
            std::string secret = readSecretFile(*file);
            warnIfShared(*file);
            return secret;
        } catch (const std::exception& e) {
            std::cerr << "Could not read the " << what << " file: " << e.what() << "\n";
            return std::nullopt;
        }
    }
    return terminal::readSecret(prompt);
}

std::unique_ptr<VaultStore> unlockVault(const std::filesystem::path& vault,
                                        const std::optional<std::filesystem::path>& passwordFile,
                                        const std::string& secretKey) {
    const bool interactive = !passwordFile;
    for (int attempt = 0; attempt < (interactive ? kUnlockAttempts : 1); ++attempt) {
        auto password = secretFromFileOrTerminal(passwordFile, "Master password: ", "password");
        // No password means that reading failed, not that it was wrong, so no further attempt is
        // made.
        if (!password) return nullptr;
        try {
            auto store = VaultStore::unlock(vault, *password, secretKey);
            // The password is wiped on each way out of the try block, before the loop can ask
            // again.
            memory::wipe(*password);
            return store;
        } catch (const VaultError& e) {
            memory::wipe(*password);
            std::cerr << e.what() << "\n";
            // Only a wrong password is worth another attempt; other vault errors would not change
            // with what the user types. With a password file the loop bound of 1 ends it here too.
            if (e.code() != VaultError::Code::wrongPassword) return nullptr;
        } catch (const std::exception& e) {
            memory::wipe(*password);
            std::cerr << "Could not open the vault: " << e.what() << "\n";
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace quenvar::host
