/*
 * Turns an export's raw bytes into UTF-8 by trying the encodings that leave a recognisable sign
 * before the one that accepts anything. decodeText sets the order: UTF-16 if its signs are there
 * and every unit decodes, then UTF-8, handed back as a view without a copy, then the Windows-1252
 * table, which cannot fail. DecodedText runs that chain on the first text() call and keeps the
 * view together with the storage it may point into.
 */
#include "transfer/TextDecoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/Unicode.h"

namespace quenvar::Importer {
namespace {

enum class Order { little, big };

// Text exports never hold NUL bytes, but mostly-ASCII text in UTF-16 without a byte-order mark has
// one in every other byte: all of them on one side, in at least half of the code units looked at.
std::optional<Order> nulPattern(std::string_view bytes) {
    // An odd count cannot be whole code units. Empty input must leave here too: with zero units, 0
    // * 2 >= 0 would pass as little-endian below.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    const std::size_t units = std::min<std::size_t>(bytes.size(), 4096) / 2;
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t u = 0; u < units; ++u) {
        if (bytes[2 * u] == '\0') ++evenZeros;
        if (bytes[2 * u + 1] == '\0') ++oddZeros;
    }
    // "Hi" as 48 00 69 00 has two zeros on the odd side and none on the even side, so 2 * 2 >= 2
    // gives little. A single zero on the other side rules that order out.
    if (evenZeros == 0 && oddZeros * 2 >= units) return Order::little;
    if (oddZeros == 0 && evenZeros * 2 >= units) return Order::big;
    return std::nullopt;
}

std::optional<std::string> utf16(std::string_view bytes, Order order) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto b = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        return static_cast<char16_t>(order == Order::little ? (b << 8 | a) : (a << 8 | b));
    };
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return std::nullopt;
            const char16_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++i below skips the low half, which would otherwise be refused as
            // a lone surrogate.
            text::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            text::appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> decodeUtf16(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto a = static_cast<std::uint8_t>(bytes[0]);
        const auto b = static_cast<std::uint8_t>(bytes[1]);
        if (a == 0xFF && b == 0xFE) return utf16(bytes.substr(2), Order::little);
        if (a == 0xFE && b == 0xFF) return utf16(bytes.substr(2), Order::big);
    }
    if (auto order = nulPattern(bytes)) return utf16(bytes, *order);
    return std::nullopt;
}

std::string decodeWindows1252(std::string_view bytes) {
    // 0x80-0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined and stay the code points of their value.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        // Only 0x80-0x9F needs the table, so 0x80 becomes U+20AC; other bytes equal their code
        // points, as 0xE9 is U+00E9.
        text::appendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    return out;
}

bool isPlainAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // The mask picks the top bit of all eight bytes, so the machine's byte order does not
        // matter; memcpy allows a start at any alignment.
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

bool isWellFormedUtf8(std::string_view bytes) { return isPlainAscii(bytes) || text::isValidUtf8(bytes); }

// A UTF-16 reading that fails, say on an odd length after the mark, falls through to the other
// encodings instead of ending in an error. `storage` must outlive the result and stay unchanged
// while it is used.
std::string_view decodeText(std::string_view bytes, std::string& storage) {
    // UTF-16 first: ASCII text in UTF-16 without a byte-order mark is also well-formed UTF-8.
    if (auto text = decodeUtf16(bytes)) {
        storage = std::move(*text);
        return storage;
    }
    if (isWellFormedUtf8(bytes)) return bytes;
    storage = decodeWindows1252(bytes);
    return storage;
}

std::string_view DecodedText::text() {
    if (!text_) text_ = decodeText(bytes_, storage_);
    return *text_;
}

}  // namespace quenvar::Importer
