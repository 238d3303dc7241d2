/*
 * Creates a new vault file from a master password and a freshly made Secret Key, with helpers that
 * read a secret from a file and warn about its permissions. runInit refuses targets that already
 * exist, then gets the password, makes the key, writes the key file if one is asked for, and
 * creates the store last. The order matters: nothing is written until all input is settled, and a
 * failed creation takes the key file back. Problems go to standard error and give status 1.
 */
#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include "HostCommands.h"
#include "crypto/VaultCrypto.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"
#include "store/VaultStore.h"

namespace quenvar::host {
namespace {

constexpr std::size_t kMaxSecretFileBytes = 64 * 1024;
constexpr int kPasswordAttempts = 3;

// Uses lstat, which looks at the link itself, so a symbolic link whose target is missing still
// counts as an existing file.
bool pathExists(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Asks twice without echo until both agree; none when the user gives up or input ends.
std::optional<std::string> chooseMasterPassword() {
    // An empty entry and a mismatch each use up one of the three attempts, while the end of input
    // gives up at once without another try.
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        auto first = terminal::readSecret("Choose a master password: ");
        if (!first) return std::nullopt;
        if (first->empty()) {
            std::cerr << "The master password cannot be empty.\n";
            continue;
        }
        auto second = terminal::readSecret("Type it again: ");
        if (!second) {
            memory::wipe(*first);
            return std::nullopt;
        }
        if (*first == *second) {
            memory::wipe(*second);
            return first;
        }
        memory::wipe(*first);
        memory::wipe(*second);
        std::cerr << "The two passwords differ. Try again.\n";
    }
    return std::nullopt;
}

}  // namespace

// Takes the first line without its line ending: the bytes "abc\r\nnote" give "abc". With no
// newline, find returns npos and substr takes the whole file. An empty file gives an empty string,
// which the caller has to check for, and read errors pass through as exceptions.
std::string readSecretFile(const std::filesystem::path& path) {
    std::string bytes = file::readAll(path, kMaxSecretFileBytes);
    std::string line = bytes.substr(0, bytes.find('\n'));
    memory::wipe(bytes);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void warnIfShared(const std::filesystem::path& path) {
    struct stat st {};
    // The mask 077 keeps the group and other bits: mode 0640 leaves 040 and warns, 0600 leaves 0
    // and stays quiet. stat follows links, so the mode tested is that of the file really read.
    // This only warns; the command goes on.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        std::cerr << "Warning: " << path.string() << " can be read by other users; make it owner-only (chmod 600).\n";
    }
}

int runInit(const InitOptions& options) {
    if (pathExists(options.vault)) {
        std::cerr << "A file already exists at " << options.vault.string()
                  << "; creating a vault there would replace it. Choose another --vault or move that file.\n";
        return 1;
    }
    if (options.secretKeyFile && pathExists(*options.secretKeyFile)) {
        std::cerr << "A file already exists at " << options.secretKeyFile->string()
                  << "; it may hold another vault's Secret Key, so it is not overwritten.\n";
        return 1;
    }

    std::string password;
    if (options.passwordFile) {
        try {
            password = readSecretFile(*options.passwordFile);
        } catch (const std::exception& e) {
            std::cerr << "Could not read the password file: " << e.what() << "\n";
            return 1;
        }
        if (password.empty()) {
            std::cerr << "The password file is empty.\n";
            return 1;
        }
        warnIfShared(*options.passwordFile);
    } else {
        auto chosen = chooseMasterPassword();
        if (!chosen) {
            std::cerr << "No vault created.\n";
            return 1;
        }
        password = std::move(*chosen);
    }

    // Zero or a negative count means the default. A positive count below the default is accepted,
    // with the note that follows.
    const std::int64_t iterations = options.iterations > 0 ? options.iterations : VaultCrypto::defaultIterations;
    if (iterations < VaultCrypto::defaultIterations) {
        std::cerr << "Note: " << iterations << " key-derivation rounds (default " << VaultCrypto::defaultIterations
                  << ") make the master password quicker to guess.\n";
    }
    std::string secretKey = VaultCrypto::newSecretKey();

    // The key is written before the vault exists: a vault whose key was lost could never be opened.
    if (options.secretKeyFile) {
        try {
            file::writeAtomically(*options.secretKeyFile, secretKey + "\n", {.permissions = 0600});
        } catch (const std::exception& e) {
            std::cerr << "Could not write the Secret Key file: " << e.what() << "\nNo vault created.\n";
            memory::wipe(password);
            memory::wipe(secretKey);
            return 1;
        }
    }
    try {
        auto store = VaultStore::create(options.vault, options.name, password, secretKey, iterations);
        memory::wipe(password);
        std::cout << "Created the vault “" << store->name() << "” at " << options.vault.string() << ".\n";
    } catch (const std::exception& e) {
        memory::wipe(password);
        memory::wipe(secretKey);
        // Only a key file written by this run can be here, since an existing one was refused at
        // the start. Left behind, it would belong to no vault and make the next attempt with the
        // same path fail.
        if (options.secretKeyFile) std::filesystem::remove(*options.secretKeyFile);
        std::cerr << "Could not create the vault: " << e.what() << "\n";
        return 1;
    }

    if (options.secretKeyFile) {
        std::cout << "Its Secret Key was written to " << options.secretKeyFile->string()
                  << " (owner-only). Keep a copy somewhere safe: without it and the master password the vault "
                     "cannot be opened, and nobody can recover them for you.\n";
    } else {
        std::cout << "\nYour Secret Key (shown only this once):\n\n    " << secretKey
                  << "\n\nWrite it down and keep it somewhere safe, apart from your master password. You need both "
                     "to open this vault, and nobody can recover them for you.\n";
    }
    // The key has to last until here because the branch above may still print it, unlike the
    // password, which is wiped as soon as the store exists.
    memory::wipe(secretKey);
    return 0;
}

}  // namespace quenvar::host
