#pragma once
// Letter-case-insensitive matching for the store's searches, which run over every item on every
// query: plain ASCII text is compared in place without allocating; other text goes through
// text::lowercased.

#include <algorithm>
#include <string>
#include <string_view>

#include "text/Unicode.h"

namespace quenvar::textmatch {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// The default lower-casing of the text.
inline std::string lowercased(std::string_view s) { return text::lowercased(s); }

/// True when the lower-cased `text` contains `lowerQuery` (already lower-cased, not empty).
inline bool lowercasedContains(std::string_view text, std::string_view lowerQuery) {
    if (!text::isAscii(text)) return text::lowercased(text).find(lowerQuery) != std::string::npos;
    return std::search(text.begin(), text.end(), lowerQuery.begin(), lowerQuery.end(),
                       [](char t, char q) { return asciiLower(t) == q; }) != text.end();
}

}  // namespace quenvar::textmatch
