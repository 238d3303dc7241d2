#include "store/FuzzyMatch.h"

#include <algorithm>
#include <cstring>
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

bool isWordBreak(char c) { return c == ' ' || c == '.'; }
bool isWordBreak(std::string_view c) { return c.size() == 1 && isWordBreak(c[0]); }

bool same(char a, char b) { return a == b; }
// Clusters are never empty, and most are one byte: those compare without a call.
bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && a[0] == b[0] &&
           (a.size() == 1 || std::memcmp(a.data() + 1, b.data() + 1, a.size() - 1) == 0);
}

// q and t are sequences of characters of one type (char, or a cluster as std::string_view) with
// size() and operator[]; positions and lengths count those characters.
template <class QuerySeq, class TextSeq>
std::optional<std::int64_t> scoreSequences(const QuerySeq& q, const TextSeq& t) {
    const std::size_t m = q.size(), n = t.size();
    if (m == 0 || n == 0) return std::nullopt;
    auto matchesAt = [&](std::size_t at) {
        for (std::size_t j = 0; j < m; ++j)
            if (!same(t[at + j], q[j])) return false;
        return true;
    };
    const auto length = static_cast<std::int64_t>(n);
    if (m <= n && matchesAt(0)) return m == n ? kExact : kPrefix - length;
    for (std::size_t at = 1; m <= n && at <= n - m; ++at) {
        if (matchesAt(at)) return kSubstring - static_cast<std::int64_t>(at) - length / 4;
    }

    std::int64_t sum = 0;
    std::size_t qi = 0;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < n && qi < m; ++i) {
        if (!same(t[i], q[qi])) continue;
        const auto pos = static_cast<std::int64_t>(i);
        sum += pos == last + 1 ? kAdjacent : kGap;
        if (i == 0 || isWordBreak(t[i - 1])) sum += kWordStart;
        ++qi;
        last = pos;
    }
    if (qi < m) return std::nullopt;
    return sum - length / 8;
}

// A simple text, one character per byte.
struct Bytes {
    std::string_view s;
    std::size_t size() const { return s.size(); }
    char operator[](std::size_t i) const { return s[i]; }
};

// The same bytes as one-byte clusters, to compare with a query split into clusters.
struct ByteClusters {
    std::string_view s;
    std::size_t size() const { return s.size(); }
    std::string_view operator[](std::size_t i) const { return s.substr(i, 1); }
};

struct Clusters {
    const std::vector<std::string>& v;
    std::size_t size() const { return v.size(); }
    std::string_view operator[](std::size_t i) const { return v[i]; }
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
    if (query.simple && isSimple(folded)) return scoreSequences(Bytes{query.text}, Bytes{folded});
    if (characters) return scoreSequences(Clusters{query.characters}, Clusters{*characters});
    // One character per byte: no need to ask ICU where they end.
    if (isSimple(folded)) return scoreSequences(Clusters{query.characters}, ByteClusters{folded});
    return scoreSequences(Clusters{query.characters}, Clusters{text::graphemeClusters(folded)});
}

std::optional<std::int64_t> score(std::string_view query, std::string_view text) {
    if (query.empty() || text.empty()) return std::nullopt;
    return scoreFolded(prepare(query), foldForSearch(text), nullptr);
}

}  // namespace quenvar::FuzzyMatch
