/*
 * Turns bytes into base64, base64url, base32 and hex text, and reads base64, base32 and
 * percent-escaped text back. Both base64 encoders run through encode64, which differs only by the
 * alphabet, its pair table and whether it pads. Decoding base64 goes in two steps:
 * base64DecodedSize works out the length from the text's shape, then base64DecodeInto checks the
 * digits while filling a buffer of just that length. The lookup tables are constants built at
 * compile time, so the functions share no mutable state and need no setup call.
 */
#include "text/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/Unicode.h"

namespace quenvar::text {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The two digits of each 12-bit value, per alphabet: a vault's payload box is some 20 MB of base64
// written on every save and read on every unlock, so a group of three bytes costs two lookups.
using DigitPairs = std::array<std::array<char, 2>, 4096>;

constexpr DigitPairs digitPairs(const char* alphabet) {
    DigitPairs pairs{};
    // The upper six bits pick the first digit and the lower six the second: 1238 is 19 * 64 + 22,
    // which gives "TW" in the standard alphabet.
    for (int v = 0; v < 4096; ++v) pairs[v] = {alphabet[v >> 6], alphabet[v & 63]};
    return pairs;
}

constexpr DigitPairs kBase64Pairs = digitPairs(kBase64);
constexpr DigitPairs kBase64UrlPairs = digitPairs(kBase64Url);

// Appends to `out`, keeping what it holds. `alphabet` and `pairs` must belong together, since full
// groups use the table and the tail uses the alphabet. `bytes` must not view `out`'s own storage,
// which the resize may move.
void encode64(std::span<const std::uint8_t> bytes, const char* alphabet, const DigitPairs& pairs, bool pad,
              std::string& out) {
    const std::size_t start = out.size();
    // Makes room for the full groups only; the digits of a one- or two-byte tail are pushed behind
    // them.
    out.resize(start + bytes.size() / 3 * 4);
    char* to = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes of "Man" make 0x4D616E: the upper twelve bits 0x4D6 give "TW", the lower
        // twelve 0x16E give "Fu".
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        std::memcpy(to, pairs[v >> 12].data(), 2);
        std::memcpy(to + 2, pairs[v & 4095].data(), 2);
        to += 4;
    }
    const std::size_t rest = bytes.size() - i;
    // A single left-over byte fills two digits, the second with four zero bits at its end: 0x4D
    // becomes "TQ", then "==" when padding.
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
}

// The value of each byte as a standard base64 digit; -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    // The cast keeps the index from going negative where char is signed.
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
    return values;
}();

int base64Value(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

// A digit's value already moved to its place in a group of four (table k for the k-th digit), so a
// group is four lookups or'ed together; a byte that is no digit sets kNotADigit in every table.
constexpr std::uint32_t kNotADigit = 0x80000000;
using PlacedDigits = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr PlacedDigits kPlacedDigits = [] {
    PlacedDigits tables{};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 256; ++c) {
            const int v = kBase64Values[c];
            // The shifts are 18, 12, 6 and 0, so placed digits stay below bit 24 and cannot be
            // mistaken for kNotADigit in bit 31.
            tables[k][c] = v < 0 ? kNotADigit : static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
    }
    return tables;
}();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    encode64(bytes, kBase64, kBase64Pairs, true, out);
    return out;
}

void base64Append(std::span<const std::uint8_t> bytes, std::string& out) {
    encode64(bytes, kBase64, kBase64Pairs, true, out);
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Counts full groups, so this is slightly generous here: one byte reserves four characters and
    // uses two.
    out.reserve((bytes.size() + 2) / 3 * 4);
    encode64(bytes, kBase64Url, kBase64UrlPairs, false, out);
    return out;
}

std::optional<std::size_t> base64DecodedSize(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // At most two '=' count as padding. A third, as in "A===", is left among the digits, where
    // base64DecodeInto refuses it.
    if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    return text.size() / 4 * 3 - padding;
}

bool base64DecodeInto(std::string_view text, std::span<std::uint8_t> out) {
    const auto size = base64DecodedSize(text);
    // The exact match is what keeps the writes below inside `out`, as they are not bounds-checked.
    if (!size || *size != out.size()) return false;
    // Must come before `full` is computed, because subtracting 4 from a size of zero would wrap
    // around.
    if (text.empty()) return true;
    const std::size_t padding = text.size() / 4 * 3 - *size;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* to = out.data();
    // Every group but the last has four digits and no padding.
    const std::size_t full = text.size() - 4;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < full; i += 4) {
        const std::uint32_t v = kPlacedDigits[0][in[i]] | kPlacedDigits[1][in[i + 1]] | kPlacedDigits[2][in[i + 2]] |
                                kPlacedDigits[3][in[i + 3]];
        // Errors are gathered and tested once after the loop, which keeps the loop free of
        // branches; by then `out` may already hold bytes from bad groups.
        bad |= v;
        to[0] = static_cast<std::uint8_t>(v >> 16);
        to[1] = static_cast<std::uint8_t>(v >> 8);
        to[2] = static_cast<std::uint8_t>(v);
        to += 3;
    }
    if (bad & kNotADigit) return false;
    const std::size_t chars = 4 - padding;
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        int d = 0;
        // Padding places count as zero digits, so `v` is always a full 24-bit group and the shifts
        // below fit every case.
        if (j < chars) {
            d = base64Value(text[full + j]);
            if (d < 0) return false;
        }
        v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    *to++ = static_cast<std::uint8_t>(v >> 16);
    if (chars >= 3) *to++ = static_cast<std::uint8_t>(v >> 8);
    if (chars == 4) *to++ = static_cast<std::uint8_t>(v);
    // Bits the padding says are unused must be zero, so each byte string has one text form.
    if (chars == 2 && (v & 0xFFFF) != 0) return false;
    // "TWE=" gives 0x4D6100 and passes; "TWF=" would yield the same two bytes but gives 0x4D6140,
    // so it is refused.
    if (chars == 3 && (v & 0xFF) != 0) return false;
    return true;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    const auto size = base64DecodedSize(text);
    if (!size) return std::nullopt;
    Bytes out(*size);
    if (!base64DecodeInto(text, out)) return std::nullopt;
    return out;
}

std::string base32Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Digits needed, rounded up: one byte takes (8 + 4) / 5 = 2.
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        // Up to four bits wait from the byte before, so one byte can complete one or two digits.
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kBase32[(buffer >> bits) & 31]);
        }
        buffer &= (1u << bits) - 1;
    }
    // The left-over bits move to the top of a last digit, with zeros below: 0xFF writes "7" for
    // its first five bits, then 111 becomes 11100, which is "4".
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
            // Skipping leaves the buffer and bit count alone, so "7-4" reads the same as "74".
            continue;
        }
        buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
        bits += 5;
        // One test is enough: at most seven bits wait before a digit, so there are never more than
        // twelve and a single byte is complete.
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
        // A missing character counts as a bad digit, so text ending in "%" or "%4" gives none
        // without reading past its end.
        const int hi = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        // With the loop's own step this passes the whole escape, and decoded output is not read
        // again: "%2541" gives "%41".
        i += 2;
    }
    // Checked on the whole result because one character may span several escapes, as in "%C3%A9".
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first, so 0xAF gives "af".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace quenvar::text
