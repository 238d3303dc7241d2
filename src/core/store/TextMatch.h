#pragma once
// Letter-case-insensitive containment for the store's searches, which run over every item on every
// query: plain ASCII text is compared in place without allocating; other text through its folded
// form (FoldedTextCache).

#include <algorithm>
#include <string>
#include <string_view>

#include "store/FoldedTextCache.h"
#include "text/Unicode.h"

namespace quenvar::textmatch {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// True when the folded `text` contains `foldedQuery` (folded with foldForSearch, not empty).
inline bool foldedContains(std::string_view text, std::string_view foldedQuery, FoldedTextCache& cache) {
    if (!text::isAscii(text)) return cache.folded(text).text.find(foldedQuery) != std::string::npos;
    return std::search(text.begin(), text.end(), foldedQuery.begin(), foldedQuery.end(),
                       [](char t, char q) { return asciiLower(t) == q; }) != text.end();
}

}  // namespace quenvar::textmatch
