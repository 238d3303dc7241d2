/*
 * Creates, reads, writes and hashes 16-byte identifiers. Text and bytes run in the same order, and
 * both letter cases share one formatter that differs only in its digit table.
 */
#include "util/Uuid.h"

#include "platform/Random.h"
#include "text/Base64.h"

namespace quenvar {
namespace {

// `hex` must hold 16 digits, indexed by half-byte value.
std::string format(const Uuid& u, const char* hex) {
    // Where each byte's two digits go in 8-4-4-4-12.
    static constexpr std::uint8_t kAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    char text[36];
    text[8] = text[13] = text[18] = text[23] = '-';
    for (std::size_t i = 0; i < 16; ++i) {
        // High half first: byte 4 goes to positions 9 and 10, just past the hyphen at 8.
        text[kAt[i]] = hex[u.bytes[i] >> 4];
        text[kAt[i] + 1] = hex[u.bytes[i] & 15];
    }
    return std::string(text, sizeof text);
}

}  // namespace

Uuid Uuid::random() {
    Uuid u;
    secureRandomFill(u.bytes);
    // The top four bits become version 4 and, in byte 8, the top two become the variant 10: 0xAB
    // here turns into 0x4B.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // i + 1 stays in range because each group has an even length and the last pair starts at
        // 34. Any version is accepted, not just 4.
        const int hi = text::hexDigitValue(text[i]), lo = text::hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

std::string Uuid::upper() const { return format(*this, "0123456789ABCDEF"); }

std::string Uuid::lower() const { return format(*this, "0123456789abcdef"); }

}  // namespace quenvar

// Covers the same bytes that == compares, so equal identifiers hash alike.
std::size_t std::hash<quenvar::Uuid>::operator()(const quenvar::Uuid& u) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto b : u.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}
