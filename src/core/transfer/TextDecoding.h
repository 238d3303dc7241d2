#pragma once
// Decoding an export's bytes to UTF-8 text for detection and the readers that take text.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::Importer {

/// The bytes as UTF-8 text, tried in this order: UTF-16 when they begin with a byte-order mark
/// (which goes) or show the NUL bytes of mostly-ASCII text in UTF-16, and decode without a lone
/// surrogate; UTF-8 as they are (a byte-order mark kept); Windows-1252, which reads any bytes.
/// UTF-16 is never guessed from bytes without either sign, so a Windows-1252 file is not read as
/// noise. The result views `bytes` when they are UTF-8 already, else `storage`.
std::string_view decodeText(std::string_view bytes, std::string& storage);

/// A file's bytes and their text (decodeText), decoded when first asked for and then kept, so
/// detection and the reader decode the file once between them. Views the bytes it is given.
class DecodedText {
public:
    explicit DecodedText(std::string_view bytes) : bytes_(bytes) {}
    DecodedText(const DecodedText&) = delete;
    DecodedText& operator=(const DecodedText&) = delete;

    std::string_view bytes() const { return bytes_; }
    std::string_view text();

private:
    std::string_view bytes_;
    std::string storage_;
    std::optional<std::string_view> text_;
};

/// The UTF-16 reading alone; none when the bytes show neither sign of UTF-16 or do not decode.
std::optional<std::string> decodeUtf16(std::string_view bytes);

/// Windows-1252: ISO Latin-1 with the printable characters Windows puts at 0x80-0x9F (€, curly
/// quotes, dashes); the five bytes it leaves undefined read as Latin-1 does, as C1 controls.
std::string decodeWindows1252(std::string_view bytes);

/// True when every byte is below 0x80, tested eight bytes at a time: the quick way to know that
/// text is well-formed UTF-8, which nearly every export is.
bool isPlainAscii(std::string_view bytes);

/// True when the bytes are well-formed UTF-8 (plain ASCII is checked first, quickly).
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace quenvar::Importer
