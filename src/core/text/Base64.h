#pragma once
// Byte-to-text encodings: standard base64 (strict), base64url without padding, RFC 4648 base32.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::text {

using Bytes = std::vector<std::uint8_t>;

/// Standard base64 with padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
/// Appends the standard base64 of `bytes` to `out`. Pieces appended one after another make the
/// base64 of the bytes joined when every piece but the last holds a multiple of three bytes.
void base64Append(std::span<const std::uint8_t> bytes, std::string& out);
inline std::string base64Encode(std::string_view bytes) {
    return base64Encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

/// Strict standard base64: length a multiple of 4, only the standard alphabet, '=' only as final
/// padding, and unused trailing bits zero. None on any deviation (white space included).
std::optional<Bytes> base64Decode(std::string_view text);
/// The number of bytes base64Decode gives for `text`, read from its length and padding alone;
/// none when the length is no multiple of 4.
std::optional<std::size_t> base64DecodedSize(std::string_view text);
/// base64Decode into `out`, which must hold exactly base64DecodedSize(text) bytes; false on any
/// deviation, `out` then holding anything.
bool base64DecodeInto(std::string_view text, std::span<std::uint8_t> out);

/// base64url without padding (tokens).
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

/// RFC 4648 base32, upper case, no '=' padding (20 bytes give 32 characters).
std::string base32Encode(std::span<const std::uint8_t> bytes);

/// Forgiving RFC 4648 base32 reading that never fails: the text is upper-cased, characters outside
/// the alphabet ('=', '-', blanks, 0, 1, 8, 9, anything else) are skipped, leftover bits dropped.
Bytes base32Decode(std::string_view text);

/// %XX escapes decoded (hex digits of either case); none for a "%" without two hex digits after it
/// or for a result that is not well-formed UTF-8. No other character is changed ("+" stays).
std::optional<std::string> percentDecode(std::string_view text);

/// Lower-case hexadecimal.
std::string hexEncode(std::span<const std::uint8_t> bytes);

/// The value (0-15) of one hexadecimal digit in either letter case, or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quenvar::text
