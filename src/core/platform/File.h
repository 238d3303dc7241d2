#pragma once
// Whole-file reads and crash-safe whole-file writes on POSIX. Failures throw std::system_error
// whose code is the errno value and whose what() names the operation and the path.

#include <cstddef>
#include <filesystem>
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

/// The name of the temporary sibling a write goes through: "." + file name + ".tmp-" + process id.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

struct AtomicWriteOptions {
    /// Permissions of the new file, set from its creation on so no other user can read it in between;
    /// none means the default (0666 less the umask).
    std::optional<mode_t> permissions = 0600;
    /// Flush the file and its directory to disk. Off only for rewrites whose loss in a crash costs
    /// nothing (the old file then stays, whole): the rename alone keeps the write atomic.
    bool durable = true;
};

/// Writes `bytes` to the temporary sibling (created exclusively), flushes it to disk, renames it
/// over `target` and flushes the directory. Before the rename any failure removes the temporary
/// file and leaves `target` as it was. Throws std::system_error.
void writeAtomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options = {});

/// The steps of writeAtomically, in order; tests make one of them fail.
enum class AtomicWriteStep { createTemporary, write, sync, close, rename, syncDirectory };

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

}  // namespace quenvar::file
