#pragma once
// A small read-only ZIP reader for archives held in memory: the central directory is parsed once,
// then single members are handed out by name. Stored and DEFLATE members of single-disk archives
// without ZIP64; sizes always come from the central directory, so members written with a trailing
// data descriptor read correctly. Untrusted input: every position is checked in 64 bits against
// the archive's end, and every member against an UnpackBudget before anything is allocated.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/Inflate.h"

namespace quenvar {

class MiniZip {
public:
    /// One central-directory record.
    struct Entry {
        /// The stored name as UTF-8, ill-formed sequences replaced by U+FFFD.
        std::string name;
        /// Absolute position of the member's local header.
        std::int64_t offset = 0;
        /// 0 stored, 8 DEFLATE; anything else cannot be read.
        std::uint16_t method = 0;
        std::int64_t csize = 0;
        std::int64_t usize = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// Parses the directory of the archive (copied). Throws Importer::ImportError::zip with "too
    /// small", "not a zip file" or "bad central directory" (also for a record that runs past the end).
    explicit MiniZip(std::string_view archive, Importer::UnpackBudget budget = Importer::UnpackBudget());

    /// The directory records, in directory order.
    const std::vector<Entry>& entries() const { return entries_; }

    /// True when some record's name is canonically equal to `name`.
    bool contains(std::string_view name) const;

    /// The content of the first member whose name is canonically equal to `name`; none when there
    /// is none or that member cannot be read (later members of the same name are not tried).
    std::optional<std::string> file(std::string_view name);
    /// The same for the first member whose name `accepts`.
    std::optional<std::string> file(const std::function<bool(std::string_view)>& accepts);

    /// What the import may still unpack, for readers that hand member contents out again.
    Importer::UnpackBudget& budget() { return budget_; }

private:
    /// None for a local header or data past the end, an unknown method, a failed decode, a decoded
    /// size other than the declared one, or a member that does not fit the budget. A DEFLATE
    /// member's declared size is spent whether or not its decoding then succeeds.
    std::optional<std::string> read(const Entry& entry);

    std::vector<Entry> entries_;
    std::string data_;
    Importer::UnpackBudget budget_;
};

}  // namespace quenvar
