#pragma once
// Decoding an export's bytes to UTF-8 text for detection and the readers that take text.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::Importer {

/// The bytes as UTF-8 text, tried in this order: UTF-16 when they begin with a byte-order mark
/// (which goes) or show the NUL bytes of mostly-ASCII text in UTF-16, and decode without a lone
/// surrogate; UTF-8 as they are (a byte-order mark kept); ISO Latin-1, which reads any bytes.
/// UTF-16 is never guessed from bytes without either sign, so a Latin-1 file is not read as noise.
/// The result views `bytes` when they are UTF-8 already, else `storage`.
std::string_view decodeText(std::string_view bytes, std::string& storage);

/// The UTF-16 reading alone; none when the bytes show neither sign of UTF-16 or do not decode.
std::optional<std::string> decodeUtf16(std::string_view bytes);

/// ISO Latin-1: every byte is the code point of its value.
std::string decodeLatin1(std::string_view bytes);

/// True when every byte is below 0x80, tested eight bytes at a time: the quick way to know that
/// text is well-formed UTF-8, which nearly every export is.
bool isPlainAscii(std::string_view bytes);

/// True when the bytes are well-formed UTF-8 (plain ASCII is checked first, quickly).
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace quenvar::Importer
