#pragma once
// One writer per vault file: the host holds an exclusive advisory lock on a sibling file
// ("vault.json.lock") while serve runs and while an offline command works on the vault. Without it
// two processes would each save their own copy, and the last save would drop the other's changes.

#include <filesystem>
#include <optional>

namespace quenvar::host {

class VaultLock {
public:
    /// The lock of the vault at `vault`, taken without waiting; none when another process holds it.
    /// Throws std::system_error when the lock file cannot be opened or created.
    static std::optional<VaultLock> tryAcquire(const std::filesystem::path& vault);
    /// The lock file of the vault at `vault`.
    static std::filesystem::path lockPath(const std::filesystem::path& vault);

    VaultLock(VaultLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    VaultLock& operator=(VaultLock&& other) noexcept;
    VaultLock(const VaultLock&) = delete;
    VaultLock& operator=(const VaultLock&) = delete;
    /// Releases the lock (the file stays: removing it could let two processes lock different files).
    ~VaultLock();

private:
    explicit VaultLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quenvar::host
