#pragma once
// The limits every import keeps to, in one place. Input past one of them is refused with
// ImportError::tooLarge before it can exhaust memory; no real export comes near them.

#include <cstddef>
#include <cstdint>

namespace quenvar::Importer {

/// The largest file an import reads (256 MiB; a vault of 100,000 logins exports to about 30 MiB).
inline constexpr std::size_t kMaxImportFileBytes = std::size_t{256} << 20;
/// The longest CSV cell (16 MiB: room for a long note or an attachment written as text).
inline constexpr std::size_t kMaxCsvCellBytes = std::size_t{16} << 20;
/// The most rows a CSV text may have, header included.
inline constexpr std::size_t kMaxCsvRows = 1'000'000;
/// The most values a CSV text may have in all (a hundred thousand rows of forty columns): each
/// takes some 32 bytes however short, so a file of nothing but commas would otherwise take 32 times
/// its size.
inline constexpr std::size_t kMaxCsvCells = 4'000'000;
/// The most entries one archive or XML import may make items of (as many as a CSV may have rows):
/// an empty entry is a few bytes of input but some hundred bytes of item.
inline constexpr std::size_t kMaxImportEntries = kMaxCsvRows;
/// The deepest nesting a JSON document read by an importer may have.
inline constexpr std::size_t kMaxJsonDepth = 128;
/// The largest member an archive reader unpacks (it allocates what the archive's directory claims).
inline constexpr std::size_t kMaxArchiveMemberBytes = std::size_t{256} << 20;
/// The most one import unpacks in all (archive members and attachments, each counted every time it
/// is handed out or tried), so a small file cannot expand into gigabytes through many references to
/// one member. The group names KeePass entries copy have a budget of this size of their own.
inline constexpr std::size_t kMaxUnpackedBytesPerImport = std::size_t{512} << 20;

/// What one import may add to the vault in decoded attachments and texts whatever its file's size
/// (64 MiB). The unpack budget bounds the memory an import takes; this bounds what a small file
/// may make of the vault, which every later save and every client then carries.
inline constexpr std::size_t kMaxImportAddedBytes = std::size_t{64} << 20;
/// Past kMaxImportAddedBytes, what an import may add as a multiple of its file's size. A real
/// export decodes to about its own size (an incompressible attachment to its own); a crafted
/// archive or compressed binary unpacks to thousands of times more.
inline constexpr std::size_t kMaxImportAddedBytesPerFileByte = 100;

/// The most an import of a file of `fileBytes` may add: whichever of the two limits is larger.
constexpr std::size_t maxImportAddedBytes(std::size_t fileBytes) {
    const std::size_t proportional =
        fileBytes > SIZE_MAX / kMaxImportAddedBytesPerFileByte ? SIZE_MAX : fileBytes * kMaxImportAddedBytesPerFileByte;
    return proportional > kMaxImportAddedBytes ? proportional : kMaxImportAddedBytes;
}

}  // namespace quenvar::Importer
