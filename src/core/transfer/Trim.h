#pragma once
// The text trims the importers use, without a round trip through code points when both ends of
// the text are plain ASCII (nearly every cell of an export).

#include <string>
#include <string_view>

#include "text/Unicode.h"

namespace quenvar::Importer {

namespace detail {
template <class IsAsciiSpace, class FullTrim>
std::string trim(std::string_view s, IsAsciiSpace isSpace, FullTrim full) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80)) {
        return std::string(s);
    }
    return full(s);
}
}  // namespace detail

/// text::trimWhitespace: spaces (Zs) and tabs at both ends.
inline std::string trimSpaces(std::string_view s) {
    return detail::trim(s, [](char c) { return c == ' ' || c == '\t'; },
                        [](std::string_view t) { return text::trimWhitespace(t); });
}

/// text::trimWhitespaceAndNewlines: white space and line breaks at both ends.
inline std::string trimSpacesAndLineBreaks(std::string_view s) {
    return detail::trim(s, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); },
                        [](std::string_view t) { return text::trimWhitespaceAndNewlines(t); });
}

}  // namespace quenvar::Importer
