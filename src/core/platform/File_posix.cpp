#include "platform/File.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace quenvar::file {
namespace {

std::optional<AtomicWriteStep> gFault;
bool gNamedOnly = false;
std::function<void(AtomicWriteStep)> gWatch;

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

bool faulty(AtomicWriteStep step) { return gFault && *gFault == step; }

void watch(AtomicWriteStep step) {
    if (gWatch) gWatch(step);
}

// Runs one step, or fails it with EIO when a test asks; false with errno set on failure.
template <class Action>
bool step(AtomicWriteStep which, Action&& action) {
    watch(which);
    if (faulty(which)) {
        errno = EIO;
        return false;
    }
    return action();
}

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

// The errors of a kernel or file system without unnamed files: an old kernel takes O_TMPFILE for
// O_DIRECTORY (EISDIR); file systems that lack it say EOPNOTSUPP, some EINVAL.
bool refusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// An unnamed file in `directory`, or -1 with errno set. It is named later through /proc/self/fd;
// without /proc that cannot be done, which counts as a refusal.
int openUnnamed(const std::filesystem::path& directory, mode_t mode) {
    static const bool procFd = ::access("/proc/self/fd", X_OK) == 0;
    if (gNamedOnly || !procFd) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // No O_EXCL: that would forbid ever giving the file a name.
    return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// The named temporary (created exclusively), or -1 with errno set.
int openNamed(const std::filesystem::path& temporary, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(temporary.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process with our pid that died mid-save; the name is ours to reuse.
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), flags, mode);
    }
    return fd;
}

// Gives the unnamed file behind `fd` a name; false with errno set. A new target gets its own name
// at once, so nothing else is ever named. linkat never replaces a file: over an existing target it
// goes by the temporary (a name left there by an earlier process with our pid is removed first).
bool linkUnnamed(int fd, const std::filesystem::path& target, const std::filesystem::path& temporary,
                 const std::filesystem::path*& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    auto link = [&](const std::filesystem::path& as) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, as.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
        name = &as;
        return true;
    };
    if (link(target) || errno != EEXIST) return name != nullptr;
    if (link(temporary) || errno != EEXIST) return name != nullptr;
    ::unlink(temporary.c_str());
    return link(temporary);
}

// Whether the process that named a temporary `pid` can no longer be writing it: it has ended, it
// is this process (which has written nothing yet when it asks), or the id now belongs to another
// program (or another user's, whose program cannot be read).
bool writerIsGone(pid_t pid) {
    if (pid == ::getpid()) return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::error_code error;
    const auto theirs = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return true;
    const auto ours = std::filesystem::read_symlink("/proc/self/exe", error);
    return error || theirs != ours;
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
    // The chunk buffer may hold the end of a secret file: wiped however the read ends, as every
    // freed block is.
    std::vector<char> buffer(64 * 1024);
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

std::size_t removeStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".tmp-";
    const auto directory = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return 0;
    std::size_t removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string digits = name.substr(prefix.size());
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 || digits[0] == '0') continue;
        if (!writerIsGone(pid)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

void writeAtomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
    const auto temporary = temporarySibling(target);
    auto directory = target.parent_path();
    if (directory.empty()) directory = ".";
    const mode_t createMode = options.permissions.value_or(0666);

    // Unnamed first: its bytes get a name only once all of them are written (and flushed), so a
    // kill at any moment leaves nothing half-written, not even a temporary.
    watch(AtomicWriteStep::createTemporary);
    if (faulty(AtomicWriteStep::createTemporary)) fail(EIO, "Could not create", temporary);
    int fd = openUnnamed(directory, createMode);
    const bool named = fd < 0 && refusesUnnamedFiles(errno);
    if (named) fd = openNamed(temporary, createMode);
    if (fd < 0) fail(errno, "Could not create", temporary);
    // The name the file has on disk so far: removed again by a failure.
    const std::filesystem::path* name = named ? &temporary : nullptr;
    auto abandon = [&](int error, const char* what) {
        if (fd >= 0) ::close(fd);
        if (name) ::unlink(name->c_str());
        fail(error, what, temporary);
    };

    if (options.permissions) (void)::fchmod(fd, *options.permissions);  // exact mode despite the umask
    watch(AtomicWriteStep::write);
    if (!writeAll(fd, bytes)) abandon(errno, "Could not write");
    if (options.durable && !step(AtomicWriteStep::sync, [&] { return ::fsync(fd) == 0; }))
        abandon(errno, "Could not flush");
    if (!named && !step(AtomicWriteStep::link, [&] { return linkUnnamed(fd, target, temporary, name); }))
        abandon(errno, "Could not name");
    if (!step(AtomicWriteStep::close, [&] {
            const int rc = ::close(fd);
            fd = -1;  // closed either way; never retried
            return rc == 0;
        }))
        abandon(errno, "Could not close");
    if (name == &temporary &&
        !step(AtomicWriteStep::rename, [&] { return ::rename(temporary.c_str(), target.c_str()) == 0; }))
        abandon(errno, "Could not replace");

    if (!options.durable) return;
    // The rename is only durable once the directory entry is on disk too.
    Descriptor dir;
    if (!step(AtomicWriteStep::syncDirectory, [&] {
            dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return dir.fd >= 0 && ::fsync(dir.fd) == 0;
        }))
        fail(errno, "Could not flush directory", directory);
}

ScopedAtomicWriteFault::ScopedAtomicWriteFault(AtomicWriteStep step) : previous_(gFault) { gFault = step; }
ScopedAtomicWriteFault::~ScopedAtomicWriteFault() { gFault = previous_; }

ScopedNamedTemporaries::ScopedNamedTemporaries() : previous_(gNamedOnly) { gNamedOnly = true; }
ScopedNamedTemporaries::~ScopedNamedTemporaries() { gNamedOnly = previous_; }

ScopedAtomicWriteWatch::ScopedAtomicWriteWatch(std::function<void(AtomicWriteStep)> watch)
    : previous_(std::exchange(gWatch, std::move(watch))) {}
ScopedAtomicWriteWatch::~ScopedAtomicWriteWatch() { gWatch = std::move(previous_); }

}  // namespace quenvar::file
