#include "text/Base64.h"

#include <array>
#include <cstdint>

#include "text/Unicode.h"

namespace quenvar::text {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string encode64(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    out.resize(bytes.size() / 3 * 4);
    char* to = out.data();
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *to++ = alphabet[(v >> 18) & 63];
        *to++ = alphabet[(v >> 12) & 63];
        *to++ = alphabet[(v >> 6) & 63];
        *to++ = alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (pad) out.append("==");
    } else if (rest == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        if (pad) out.push_back('=');
    }
    return out;
}

// The value of each byte as a standard base64 digit; -1 for a byte that is none. A table, because
// a vault file's payload box is some 20 MB of base64 read on every unlock.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
    return values;
}();

int base64Value(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) { return encode64(bytes, kBase64, true); }

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) { return encode64(bytes, kBase64Url, false); }

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    Bytes out(text.size() / 4 * 3 - padding);
    std::uint8_t* to = out.data();
    // Every group but the last has four digits and no padding.
    const std::size_t full = text.empty() ? 0 : text.size() - 4;
    for (std::size_t i = 0; i < full; i += 4) {
        const int a = base64Value(text[i]), b = base64Value(text[i + 1]), c = base64Value(text[i + 2]),
                  d = base64Value(text[i + 3]);
        if ((a | b | c | d) < 0) return std::nullopt;
        const auto v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *to++ = static_cast<std::uint8_t>(v >> 16);
        *to++ = static_cast<std::uint8_t>(v >> 8);
        *to++ = static_cast<std::uint8_t>(v);
    }
    if (text.empty()) return out;
    const std::size_t chars = 4 - padding;
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        int d = 0;
        if (j < chars) {
            d = base64Value(text[full + j]);
            if (d < 0) return std::nullopt;
        }
        v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    *to++ = static_cast<std::uint8_t>(v >> 16);
    if (chars >= 3) *to++ = static_cast<std::uint8_t>(v >> 8);
    if (chars == 4) *to++ = static_cast<std::uint8_t>(v);
    // Bits the padding says are unused must be zero, so each byte string has one text form.
    if (chars == 2 && (v & 0xFFFF) != 0) return std::nullopt;
    if (chars == 3 && (v & 0xFF) != 0) return std::nullopt;
    return out;
}

std::string base32Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kBase32[(buffer >> bits) & 31]);
        }
        buffer &= (1u << bits) - 1;
    }
    if (bits > 0) out.push_back(kBase32[(buffer << (5 - bits)) & 31]);
    return out;
}

Bytes base32Decode(std::string_view text) {
    const std::string upper = uppercased(text);
    Bytes out;
    out.reserve(upper.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : upper) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= '2' && c <= '7') {
            v = c - '2' + 26;
        } else {
            continue;
        }
        buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 255));
        }
        buffer &= (1u << bits) - 1;
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int hi = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace quenvar::text
