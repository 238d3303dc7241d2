#include "platform/File.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

namespace quenvar::file {
namespace {

std::optional<AtomicWriteStep> gFault;

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

bool faulty(AtomicWriteStep step) { return gFault && *gFault == step; }

// Closes a descriptor on every path out of a function; close errors on the read side carry no data.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    const std::size_t limit = faulty(AtomicWriteStep::write) ? bytes.size() / 2 : bytes.size();
    while (done < limit) {
        const ssize_t n = ::write(fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (limit < bytes.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

std::string readAll(const std::filesystem::path& path, std::size_t maxBytes, std::size_t spare) {
    Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) fail(errno, "Could not open", path);
    std::string out;
    // Room for the whole file up front: a vault file is tens of megabytes, and growing by copies
    // would cost more than reading it.
    // A regular file too large is refused before any of it is read; the loop below still counts,
    // for files that grow and those whose size fstat does not know.
    struct stat st{};
    if (::fstat(d.fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) fail(EFBIG, "Could not read", path);
        out.reserve(static_cast<std::size_t>(st.st_size) + 1 + spare);
    }
    // The chunk buffer may hold the end of a secret file: wiped however the read ends.
    struct Chunk {
        std::vector<char> bytes = std::vector<char>(64 * 1024);
        ~Chunk() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } chunk;
    std::vector<char>& buffer = chunk.bytes;
    for (;;) {
        const ssize_t n = ::read(d.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "Could not read", path);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) fail(EFBIG, "Could not read", path);
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (spare > 0) {
        // Cutting the zeros off again keeps them in the buffer.
        out.append(spare, '\0');
        out.resize(out.size() - spare);
    }
    return out;
}

void createDirectories(const std::filesystem::path& directory, mode_t mode) {
    if (directory.empty()) return;
    struct stat st{};
    if (::stat(directory.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fail(ENOTDIR, "Could not create directory", directory);
        return;
    }
    if (errno != ENOENT) fail(errno, "Could not create directory", directory);
    const auto parent = directory.parent_path();
    if (!parent.empty() && parent != directory) createDirectories(parent, mode);
    if (::mkdir(directory.c_str(), mode) != 0) {
        if (errno == EEXIST) return;  // made by someone else meanwhile
        fail(errno, "Could not create directory", directory);
    }
    // mkdir's mode passes through the umask; set it exactly (best effort).
    (void)::chmod(directory.c_str(), mode);
}

std::filesystem::path temporarySibling(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()));
}

void writeAtomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
    const auto temporary = temporarySibling(target);
    const mode_t createMode = options.permissions.value_or(0666);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

    int fd = -1;
    if (faulty(AtomicWriteStep::createTemporary)) {
        fail(EIO, "Could not create", temporary);
    }
    fd = ::open(temporary.c_str(), flags, createMode);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process with our pid that died mid-save; the name is ours to reuse.
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), flags, createMode);
    }
    if (fd < 0) fail(errno, "Could not create", temporary);

    auto abandon = [&](int error, const char* what) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, what, temporary);
    };
    // Runs one step, or fails it with EIO when a test asks; false with errno set on failure.
    auto step = [](AtomicWriteStep which, auto&& action) {
        if (faulty(which)) {
            errno = EIO;
            return false;
        }
        return action();
    };

    if (options.permissions) (void)::fchmod(fd, *options.permissions);  // exact mode despite the umask
    if (!writeAll(fd, bytes)) abandon(errno, "Could not write");
    if (options.durable && !step(AtomicWriteStep::sync, [&] { return ::fsync(fd) == 0; }))
        abandon(errno, "Could not flush");
    if (!step(AtomicWriteStep::close, [&] {
            const int rc = ::close(fd);
            fd = -1;  // closed either way; never retried
            return rc == 0;
        }))
        abandon(errno, "Could not close");
    if (!step(AtomicWriteStep::rename, [&] { return ::rename(temporary.c_str(), target.c_str()) == 0; }))
        abandon(errno, "Could not replace");

    if (!options.durable) return;
    // The rename is only durable once the directory entry is on disk too.
    auto directory = target.parent_path();
    if (directory.empty()) directory = ".";
    Descriptor dir;
    if (!step(AtomicWriteStep::syncDirectory, [&] {
            dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return dir.fd >= 0 && ::fsync(dir.fd) == 0;
        }))
        fail(errno, "Could not flush directory", directory);
}

ScopedAtomicWriteFault::ScopedAtomicWriteFault(AtomicWriteStep step) : previous_(gFault) { gFault = step; }
ScopedAtomicWriteFault::~ScopedAtomicWriteFault() { gFault = previous_; }

}  // namespace quenvar::file
