#pragma once
// Whole-file reads and crash-safe whole-file writes on POSIX. Failures throw std::system_error
// whose code is the errno value and whose what() names the operation and the path.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quenvar::file {

/// The bytes of the file at `path`; the string's buffer also holds `spare` zero bytes past its end
/// (for a parser that reads ahead: json::kReadPadding). Throws std::system_error (EFBIG when it
/// holds more than `maxBytes`).
std::string readAll(const std::filesystem::path& path, std::size_t maxBytes, std::size_t spare = 0);

/// Creates `directory` and any missing parents, each new one with `mode`; existing ones are left as
/// they are. Throws std::system_error.
void createDirectories(const std::filesystem::path& directory, mode_t mode);

/// The name a write's temporary has beside its target: "." + file name + ".tmp-" + process id.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

/// Removes the temporary siblings of `target` (temporarySibling's pattern, any process id) whose
/// writer is gone: its process has ended, is this one (which has not written `target` yet), or
/// runs another program. Call only while holding the lock that admits one writer of `target`.
/// Best effort: what cannot be removed stays. Returns how many were removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& target);

struct AtomicWriteOptions {
    /// Permissions of the new file, set from its creation on so no other user can read it in between;
    /// none means the default (0666 less the umask).
    std::optional<mode_t> permissions = 0600;
    /// Flush the file and its directory to disk. Off only for rewrites whose loss in a crash costs
    /// nothing (the old file then stays, whole): the rename alone keeps the write atomic.
    bool durable = true;
};

/// Replaces `target` with `bytes` so that a crash at any moment leaves the old file or the new
/// one, never part of it under any name. The bytes go to an unnamed file (O_TMPFILE) in the
/// target's directory, are flushed to disk, and only then get a name: `target` itself when there
/// is no file of that name yet, else the temporary sibling, which is renamed over `target` at once;
/// then the directory is flushed. Where the file system refuses unnamed files the temporary sibling
/// is created (exclusively) and written instead. Before the rename any failure removes what it
/// named and leaves `target` as it was. Throws std::system_error.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options = {});

/// The steps of writeAtomically, in order; tests make one of them fail. `link` names the unnamed
/// file (a named temporary has no such step); `rename` comes only after a temporary's name.
enum class AtomicWriteStep { createTemporary, write, sync, link, close, rename, syncDirectory };

/// Makes the given step of every writeAtomically call fail with EIO while it lives (a write fails
/// after half the bytes). Tests only; not thread-safe.
class ScopedAtomicWriteFault {
public:
    explicit ScopedAtomicWriteFault(AtomicWriteStep step);
    ~ScopedAtomicWriteFault();
    ScopedAtomicWriteFault(const ScopedAtomicWriteFault&) = delete;
    ScopedAtomicWriteFault& operator=(const ScopedAtomicWriteFault&) = delete;

private:
    std::optional<AtomicWriteStep> previous_;
};

/// Makes every writeAtomically call go through a named temporary while it lives, as on a file
/// system that refuses unnamed files. Tests only; not thread-safe.
class ScopedNamedTemporaries {
public:
    ScopedNamedTemporaries();
    ~ScopedNamedTemporaries();
    ScopedNamedTemporaries(const ScopedNamedTemporaries&) = delete;
    ScopedNamedTemporaries& operator=(const ScopedNamedTemporaries&) = delete;

private:
    bool previous_;
};

/// Calls `watch` with each step of every writeAtomically call as it begins, e.g. to look at the
/// directory in the middle of a write. Tests only; not thread-safe.
class ScopedAtomicWriteWatch {
public:
    explicit ScopedAtomicWriteWatch(std::function<void(AtomicWriteStep)> watch);
    ~ScopedAtomicWriteWatch();
    ScopedAtomicWriteWatch(const ScopedAtomicWriteWatch&) = delete;
    ScopedAtomicWriteWatch& operator=(const ScopedAtomicWriteWatch&) = delete;

private:
    std::function<void(AtomicWriteStep)> previous_;
};

}  // namespace quenvar::file
