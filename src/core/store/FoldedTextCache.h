#pragma once
// The forms in which the store's searches compare item texts: canonically composed (NFC), then
// lower-cased, so that a decomposed "é" and a precomposed one are the same letter. Plain ASCII is
// its own NFC form and is compared in place; every other text is folded once and kept while the
// items still hold it (a changed text is a new key), so a search over 10,000 items calls no
// Unicode routine for a text it has seen before.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenvar {

class FoldedTextCache {
public:
    /// A text that is not plain ASCII, folded.
    struct Folded {
        std::string text;
        std::uint64_t lastSearch = 0;
    };

    /// The folded form of a text that is not plain ASCII.
    Folded& folded(std::string_view text);
    /// Ends one search; once the cache holds far more texts than the last search used, the ones it
    /// did not use go.
    void endSearch();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Folded, Hash, std::equal_to<>> entries_;
    std::uint64_t search_ = 1;
    std::size_t usedThisSearch_ = 0;
};

/// NFC, then default lower-casing: the folded form of any text (queries included).
std::string foldForSearch(std::string_view text);

}  // namespace quenvar
