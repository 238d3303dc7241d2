#include "store/FuzzyMatch.h"

#include <algorithm>
#include <string>
#include <vector>

#include "store/FoldedTextCache.h"
#include "text/Unicode.h"

namespace quenvar::FuzzyMatch {
namespace {

constexpr std::int64_t kExact = 1000;
constexpr std::int64_t kPrefix = 800;
constexpr std::int64_t kSubstring = 600;
constexpr std::int64_t kAdjacent = 12;
constexpr std::int64_t kGap = 4;
constexpr std::int64_t kWordStart = 8;

template <class QuerySeq, class TextSeq>
std::optional<std::int64_t> scoreSequences(const QuerySeq& q, const TextSeq& t) {
    const auto n = static_cast<std::int64_t>(t.size());
    if (q.empty() || t.empty()) return std::nullopt;
    if (std::equal(t.begin(), t.end(), q.begin(), q.end())) return kExact;
    if (q.size() <= t.size() && std::equal(q.begin(), q.end(), t.begin())) return kPrefix - n;
    const auto found = std::search(t.begin(), t.end(), q.begin(), q.end());
    if (found != t.end()) return kSubstring - static_cast<std::int64_t>(found - t.begin()) - n / 4;

    std::int64_t sum = 0;
    std::size_t qi = 0;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < t.size() && qi < q.size(); ++i) {
        if (!(t[i] == q[qi])) continue;
        const auto pos = static_cast<std::int64_t>(i);
        sum += pos == last + 1 ? kAdjacent : kGap;
        if (i == 0 || t[i - 1] == " " || t[i - 1] == ".") sum += kWordStart;
        ++qi;
        last = pos;
    }
    if (qi < q.size()) return std::nullopt;
    return sum - n / 8;
}

// One-character strings so both representations compare characters the same way.
struct Chars {
    std::string_view s;
    std::size_t size() const { return s.size(); }
    bool empty() const { return s.empty(); }
    std::string_view operator[](std::size_t i) const { return s.substr(i, 1); }
    auto begin() const { return s.begin(); }
    auto end() const { return s.end(); }
    friend bool operator==(const Chars& a, const Chars& b) { return a.s == b.s; }
};

}  // namespace

bool isSimple(std::string_view s) {
    // CR LF is one character; every other ASCII byte is one.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

Query prepare(std::string_view query) {
    Query q;
    q.text = text::isAscii(query) ? std::string(query) : text::nfc(query);
    q.simple = isSimple(q.text);
    q.characters = text::graphemeClusters(q.text);
    return q;
}

std::optional<std::int64_t> scoreFolded(const Query& query, std::string_view folded,
                                        const std::vector<std::string>* characters) {
    if (query.text.empty() || folded.empty()) return std::nullopt;
    if (query.simple && isSimple(folded)) return scoreSequences(Chars{query.text}, Chars{folded});
    if (characters) return scoreSequences(query.characters, *characters);
    if (isSimple(folded)) {
        // One character per byte: no need to ask ICU where they end.
        std::vector<std::string_view> bytes;
        bytes.reserve(folded.size());
        for (std::size_t i = 0; i < folded.size(); ++i) bytes.push_back(folded.substr(i, 1));
        return scoreSequences(query.characters, bytes);
    }
    return scoreSequences(query.characters, text::graphemeClusters(folded));
}

std::optional<std::int64_t> score(std::string_view query, std::string_view text) {
    if (query.empty() || text.empty()) return std::nullopt;
    return scoreFolded(prepare(query), foldForSearch(text), nullptr);
}

}  // namespace quenvar::FuzzyMatch
