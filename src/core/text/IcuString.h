#pragma once
// UTF-8 to and from ICU's UTF-16 strings: for the text area's own ICU-based sources only, so that
// ICU types stay out of every public header.

#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace quenvar::text {

/// ICU text of UTF-8 bytes; ill-formed sequences become U+FFFD.
inline icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

/// The UTF-8 bytes of ICU text.
inline std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace quenvar::text
