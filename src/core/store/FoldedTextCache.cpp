/*
 * Folds texts for comparison and caches the results. Each lookup stamps its entry with the current
 * search number, and endSearch uses the stamps to drop stale entries before starting the next
 * number.
 */
#include "store/FoldedTextCache.h"

#include "text/Unicode.h"

namespace quenvar {
namespace {
// Texts kept beyond those the last search used, before the unused ones are dropped.
constexpr std::size_t kSlack = 256;
}  // namespace

std::string foldForSearch(std::string_view text) {
    if (text::isAscii(text)) return text::lowercased(text);
    return text::lowercased(text::nfc(text));
}

FoldedTextCache::Folded& FoldedTextCache::folded(std::string_view text) {
    auto it = entries_.find(text);
    if (it == entries_.end()) {
        Folded entry;
        entry.text = foldForSearch(text);
        it = entries_.emplace(std::string(text), std::move(entry)).first;
    }
    // Counts a text once per search, however many items share it.
    if (it->second.lastSearch != search_) {
        it->second.lastSearch = search_;
        ++usedThisSearch_;
    }
    return it->second;
}

void FoldedTextCache::endSearch() {
    // With 10 texts used, dropping starts at 277 entries.
    if (entries_.size() > 2 * usedThisSearch_ + kSlack) {
        std::erase_if(entries_, [&](const auto& entry) { return entry.second.lastSearch != search_; });
    }
    ++search_;
    usedThisSearch_ = 0;
}

}  // namespace quenvar
