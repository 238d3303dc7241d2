#include "VaultLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quenvar::host {

std::filesystem::path VaultLock::lockPath(const std::filesystem::path& vault) {
    std::filesystem::path p = vault;
    p += ".lock";
    return p;
}

std::optional<VaultLock> VaultLock::tryAcquire(const std::filesystem::path& vault) {
    const std::filesystem::path path = lockPath(vault);
    // A sibling, not the vault itself: each save renames a new file over the vault, which would
    // leave a lock on the vault file behind on the old one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Could not open " + path.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return std::nullopt;
        throw std::system_error(err, std::generic_category(), "Could not lock " + path.string());
    }
    return VaultLock(fd);
}

VaultLock& VaultLock::operator=(VaultLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

VaultLock::~VaultLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quenvar::host
