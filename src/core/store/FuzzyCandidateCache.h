#pragma once
// The texts the fuzzy search scores for each item (title, username, host of the primary website,
// tags), folded and split into characters once and kept beside the payload, so a query over
// 10,000 items parses no website and calls no Unicode routine for an item it has seen before.
// Each use compares the item's own texts with those the entry was made from: an item changed in
// any way that matters (or another item at its place) gets a new entry.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/Item.h"
#include "util/Uuid.h"

namespace quenvar {

class FuzzyCandidateCache {
public:
    /// One candidate text, folded (NFC, then lower-cased).
    struct Candidate {
        std::string text;
        /// Its user-perceived characters; empty when the text is simple (one per byte).
        std::vector<std::string> characters;
        bool simple = true;
    };

    /// The non-empty candidates of `item`, which stands at `position` in the payload's items.
    const std::vector<Candidate>& candidates(std::size_t position, const Item& item);
    /// Forgets the entries past the first `count` (items the payload no longer has).
    void keep(std::size_t count);

private:
    struct Entry {
        Uuid id;
        // What the candidates were made from.
        std::string title;
        std::optional<std::string> username;
        std::optional<std::string> primaryURL;
        std::vector<std::string> tags;
        bool made = false;
        std::vector<Candidate> candidates;
    };
    std::vector<Entry> entries_;
};

}  // namespace quenvar
