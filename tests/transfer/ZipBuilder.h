#pragma once
// Writes small ZIP archives for the archive-reader tests, with knobs to break one thing at a time.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenvar::testing {

/// Raw DEFLATE (no zlib or gzip framing) of `data`.
inline std::string deflateRaw(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

/// gzip (RFC 1952) of `data`.
inline std::string gzipBytes(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

struct ZipMember {
    ZipMember(std::string name, std::string content, std::uint16_t method = 8)
        : name(std::move(name)), content(std::move(content)), method(method) {}

    /// Sizes and CRC left zero in the local header and written in a trailing data descriptor.
    ZipMember& descriptor() {
        dataDescriptor = true;
        return *this;
    }
    /// Values the central directory claims instead of the real ones.
    ZipMember& csize(std::uint32_t n) {
        declaredCsize = n;
        return *this;
    }
    ZipMember& usize(std::uint32_t n) {
        declaredUsize = n;
        return *this;
    }
    ZipMember& offset(std::uint32_t n) {
        declaredOffset = n;
        return *this;
    }
    /// Bytes written as the member's data instead of the encoded content.
    ZipMember& raw(std::string data) {
        rawData = std::move(data);
        return *this;
    }

    std::string name;
    std::string content;
    /// 0 stored, 8 DEFLATE, or any other number (the content is then written as it is).
    std::uint16_t method;
    bool dataDescriptor = false;
    std::optional<std::uint32_t> declaredCsize;
    std::optional<std::uint32_t> declaredUsize;
    std::optional<std::uint32_t> declaredOffset;
    std::optional<std::string> rawData;
};

struct ZipLayout {
    ZipLayout& withComment(std::string text) {
        comment = std::move(text);
        return *this;
    }
    /// Record count the end record claims instead of the real one.
    ZipLayout& count(std::uint16_t n) {
        declaredCount = n;
        return *this;
    }
    /// Directory offset the end record claims instead of the real one.
    ZipLayout& directoryAt(std::uint32_t n) {
        declaredDirectoryOffset = n;
        return *this;
    }

    std::string comment;
    std::optional<std::uint16_t> declaredCount;
    std::optional<std::uint32_t> declaredDirectoryOffset;
};

inline void putU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void putU32(std::string& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

/// The end-of-central-directory record (22 bytes plus the comment).
inline std::string endRecord(std::uint16_t count, std::uint32_t directorySize, std::uint32_t directoryOffset,
                             std::string_view comment = "") {
    std::string out = "PK\x05\x06";
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, count);
    putU16(out, count);
    putU32(out, directorySize);
    putU32(out, directoryOffset);
    putU16(out, static_cast<std::uint32_t>(comment.size()));
    out.append(comment);
    return out;
}

inline std::string buildZip(const std::vector<ZipMember>& members, const ZipLayout& layout = {}) {
    std::string out;
    std::string directory;
    for (const ZipMember& m : members) {
        const std::string data = m.rawData ? *m.rawData : (m.method == 8 ? deflateRaw(m.content) : m.content);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t flags = m.dataDescriptor ? 0x0008 : 0;

        out += "PK\x03\x04";
        putU16(out, 20);
        putU16(out, flags);
        putU16(out, m.method);
        putU32(out, 0);  // time and date
        putU32(out, m.dataDescriptor ? 0 : crc);
        putU32(out, m.dataDescriptor ? 0 : static_cast<std::uint32_t>(data.size()));
        putU32(out, m.dataDescriptor ? 0 : static_cast<std::uint32_t>(m.content.size()));
        putU16(out, static_cast<std::uint32_t>(m.name.size()));
        putU16(out, 4);  // a small extra field, so readers must skip it
        out += m.name;
        out += std::string("\xCA\xFE\x00\x00", 4);
        out += data;
        if (m.dataDescriptor) {
            out += "PK\x07\x08";
            putU32(out, crc);
            putU32(out, static_cast<std::uint32_t>(data.size()));
            putU32(out, static_cast<std::uint32_t>(m.content.size()));
        }

        directory += "PK\x01\x02";
        putU16(directory, 20);
        putU16(directory, 20);
        putU16(directory, flags);
        putU16(directory, m.method);
        putU32(directory, 0);
        putU32(directory, crc);
        putU32(directory, m.declaredCsize.value_or(static_cast<std::uint32_t>(data.size())));
        putU32(directory, m.declaredUsize.value_or(static_cast<std::uint32_t>(m.content.size())));
        putU16(directory, static_cast<std::uint32_t>(m.name.size()));
        putU16(directory, 0);
        putU16(directory, 3);  // a file comment, so readers must skip it
        putU16(directory, 0);
        putU16(directory, 0);
        putU32(directory, 0);
        putU32(directory, m.declaredOffset.value_or(offset));
        directory += m.name;
        directory += "abc";
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += endRecord(layout.declaredCount.value_or(static_cast<std::uint16_t>(members.size())),
                     static_cast<std::uint32_t>(directory.size()),
                     layout.declaredDirectoryOffset.value_or(directoryOffset), layout.comment);
    return out;
}

}  // namespace quenvar::testing
