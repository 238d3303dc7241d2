#pragma once
// zlib decoding for the archive and XML readers, the budget that bounds what one import may
// unpack, and the rule that bounds what it may add to the vault. Nothing here allocates more than
// the caller allowed before the data proves it is needed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/ImportLimits.h"

namespace quenvar::Importer {

/// What one import may still unpack: each piece at most `perItem` bytes, all pieces together at
/// most `total`. Not thread-safe; one import owns one budget.
class UnpackBudget {
public:
    explicit UnpackBudget(std::size_t perItem = kMaxArchiveMemberBytes, std::size_t total = kMaxUnpackedBytesPerImport)
        : perItem_(perItem), left_(total) {}

    /// The largest piece that may be unpacked now.
    std::size_t room() const { return perItem_ < left_ ? perItem_ : left_; }
    /// True when a piece of `size` bytes fits.
    bool fits(std::size_t size) const { return size <= room(); }
    /// Counts `size` bytes as handed out (the caller checked `fits`).
    void spend(std::size_t size) { left_ -= size < left_ ? size : left_; }
    /// Spends `size` bytes of a reader's copies of one piece of input; throws ImportError::tooLarge
    /// ("<copies> pass 512 MB") when they do not fit.
    void spendOnCopies(std::size_t size, std::string_view copies);

private:
    std::size_t perItem_;
    std::size_t left_;
};

/// Throws ImportError::tooLarge ("it would add <n> MB of attachments and text to the vault, more
/// than 100 times its own size") when `addedBytes` pass maxImportAddedBytes(fileBytes).
void requireProportionate(std::size_t addedBytes, std::size_t fileBytes);

/// A raw DEFLATE stream (RFC 1951, no zlib or gzip framing) decoded into exactly `size` bytes; none
/// when the stream is broken, ends early, or holds more than `size` bytes. Allocates `size` bytes
/// up front, so the caller checks it against its limits first.
std::optional<std::string> inflateRawExact(std::string_view compressed, std::size_t size);

/// A gzip stream (RFC 1952, one member) decoded; none when it is broken or would pass `maxBytes`.
/// The output grows with the data, never past `maxBytes`.
std::optional<std::string> gunzip(std::string_view compressed, std::size_t maxBytes);

}  // namespace quenvar::Importer
