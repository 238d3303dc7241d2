/*
 * Builds the texts that fuzzy search scores and keeps them by item position. A lookup compares the
 * item's current texts with those stored in the entry and rebuilds the candidates only when
 * something differs.
 */
#include "store/FuzzyCandidateCache.h"

#include <utility>

#include "model/DomainMatcher.h"
#include "store/FoldedTextCache.h"
#include "store/FuzzyMatch.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

void add(std::vector<FuzzyCandidateCache::Candidate>& out, std::string_view text) {
    if (text.empty()) return;  // an empty candidate never scores
    FuzzyCandidateCache::Candidate c;
    c.text = foldForSearch(text);
    c.simple = FuzzyMatch::isSimple(c.text);
    if (!c.simple) c.characters = text::graphemeClusters(c.text);
    out.push_back(std::move(c));
}

}  // namespace

const std::vector<FuzzyCandidateCache::Candidate>& FuzzyCandidateCache::candidates(std::size_t position,
                                                                                   const Item& item) {
    // Growing the vector can move the entries, so a reference returned earlier must not be used
    // after a call with a higher position.
    if (position >= entries_.size()) entries_.resize(position + 1);
    Entry& e = entries_[position];
    std::optional<std::string> username = item.username();
    std::optional<std::string> primaryURL = item.primaryURL();
    // `made` keeps a fresh entry, whose fields are all empty, from passing as a match.
    if (e.made && e.id == item.id && e.title == item.title && e.username == username && e.primaryURL == primaryURL &&
        e.tags == item.tags)
        return e.candidates;

    e.id = item.id;
    e.title = item.title;
    e.username = std::move(username);
    e.primaryURL = std::move(primaryURL);
    e.tags = item.tags;
    e.candidates.clear();
    add(e.candidates, e.title);
    if (e.username) add(e.candidates, *e.username);
    if (e.primaryURL)
        if (const auto host = DomainMatcher::host(*e.primaryURL)) add(e.candidates, *host);
    for (const std::string& tag : e.tags) add(e.candidates, tag);
    e.made = true;
    return e.candidates;
}

void FuzzyCandidateCache::keep(std::size_t count) {
    // Only shrinks: with 5 entries, keep(3) drops the last two and keep(8) does nothing.
    if (entries_.size() > count) entries_.resize(count);
}

}  // namespace quenvar
