#include "transfer/MiniZip.h"

#include "text/Unicode.h"
#include "transfer/ImportError.h"

namespace quenvar {
namespace {

constexpr std::int64_t kEndRecordBytes = 22;
constexpr std::int64_t kDirectoryRecordBytes = 46;
constexpr std::int64_t kLocalHeaderBytes = 30;
// The end record may be followed by a comment of up to 65535 bytes; one byte more keeps the
// window's lower end inclusive.
constexpr std::int64_t kEndSearchWindow = 65536 + kEndRecordBytes;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;

std::uint32_t u32(std::string_view data, std::int64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t u16(std::string_view data, std::int64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool sameName(std::string_view stored, std::string_view wanted) {
    if (stored == wanted) return true;
    // Two different ASCII texts are never canonically equivalent; skip the Unicode tables.
    if (text::isAscii(stored) && text::isAscii(wanted)) return false;
    return text::canonicallyEqual(stored, wanted);
}

}  // namespace

MiniZip::MiniZip(std::string_view archive, Importer::UnpackBudget budget) : data_(archive), budget_(budget) {
    const auto size = static_cast<std::int64_t>(data_.size());
    // 23, not 22: an archive of nothing but an empty end record is refused as well.
    if (size < kEndRecordBytes + 1) throw Importer::ImportError::zip("too small");

    // The real end record is the one whose comment reaches exactly to the end of the archive; the
    // same signature bytes inside a comment would otherwise hide it. Without such a record the
    // highest signature is taken, which tolerates bytes appended after the archive.
    const std::int64_t lowest = size > kEndSearchWindow ? size - kEndSearchWindow : 0;
    std::int64_t end = -1;
    for (std::int64_t p = size - kEndRecordBytes; p >= lowest; --p) {
        if (data_[p] != 'P' || data_[p + 1] != 'K' || data_[p + 2] != 5 || data_[p + 3] != 6) continue;
        if (end < 0) end = p;
        if (p + kEndRecordBytes + u16(data_, p + 20) == size) {
            end = p;
            break;
        }
    }
    if (end < 0) throw Importer::ImportError::zip("not a zip file");

    const std::uint16_t count = u16(data_, end + 10);
    std::int64_t q = u32(data_, end + 16);
    entries_.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (q + kDirectoryRecordBytes > size || u32(data_, q) != kDirectorySignature) {
            throw Importer::ImportError::zip("bad central directory");
        }
        const std::int64_t nameLength = u16(data_, q + 28);
        const std::int64_t extraLength = u16(data_, q + 30);
        const std::int64_t commentLength = u16(data_, q + 32);
        if (q + kDirectoryRecordBytes + nameLength > size) throw Importer::ImportError::zip("bad central directory");
        Entry entry;
        entry.method = u16(data_, q + 10);
        entry.csize = u32(data_, q + 20);
        entry.usize = u32(data_, q + 24);
        entry.offset = u32(data_, q + 42);
        entry.name = text::toValidUtf8(std::string_view(data_).substr(q + kDirectoryRecordBytes, nameLength));
        entries_.push_back(std::move(entry));
        q += kDirectoryRecordBytes + nameLength + extraLength + commentLength;
    }
}

bool MiniZip::contains(std::string_view name) const {
    for (const Entry& entry : entries_) {
        if (sameName(entry.name, name)) return true;
    }
    return false;
}

std::optional<std::string> MiniZip::file(std::string_view name) {
    for (const Entry& entry : entries_) {
        if (sameName(entry.name, name)) return read(entry);
    }
    return std::nullopt;
}

std::optional<std::string> MiniZip::file(const std::function<bool(std::string_view)>& accepts) {
    for (const Entry& entry : entries_) {
        if (accepts(entry.name)) return read(entry);
    }
    return std::nullopt;
}

std::optional<std::string> MiniZip::read(const Entry& entry) {
    const auto size = static_cast<std::int64_t>(data_.size());
    const std::int64_t header = entry.offset;
    if (header + kLocalHeaderBytes > size) return std::nullopt;
    const std::int64_t start = header + kLocalHeaderBytes + u16(data_, header + 26) + u16(data_, header + 28);
    if (start + entry.csize > size) return std::nullopt;
    const std::string_view stored = std::string_view(data_).substr(start, entry.csize);

    if (entry.method == 0) {
        if (!budget_.fits(stored.size())) return std::nullopt;
        budget_.spend(stored.size());
        return std::string(stored);
    }
    if (entry.method != 8) return std::nullopt;
    // The declared size is checked before anything is allocated: a few bytes of DEFLATE can claim
    // gigabytes, and a stream that decodes to another size than declared is refused. It is spent
    // on the attempt, not on success: a member that lies about its size costs its declared size to
    // allocate and decode however the attempt ends, and may be referenced many times.
    const auto declared = static_cast<std::size_t>(entry.usize);
    if (!budget_.fits(declared)) return std::nullopt;
    budget_.spend(declared);
    if (declared == 0 && stored.empty()) return std::string();
    return Importer::inflateRawExact(stored, declared);
}

}  // namespace quenvar
