#include "store/FuzzyMatch.h"

#include <algorithm>
#include <string>
#include <vector>

#include "store/TextMatch.h"
#include "text/Unicode.h"

namespace quenvar::FuzzyMatch {
namespace {

constexpr std::int64_t kExact = 1000;
constexpr std::int64_t kPrefix = 800;
constexpr std::int64_t kSubstring = 600;
constexpr std::int64_t kAdjacent = 12;
constexpr std::int64_t kGap = 4;
constexpr std::int64_t kWordStart = 8;

// Plain ASCII without CR is one character per byte (CR LF would be one character).
bool isSimple(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

template <class Seq>
std::optional<std::int64_t> scoreSequences(const Seq& q, const Seq& t) {
    const auto n = static_cast<std::int64_t>(t.size());
    if (q.empty() || t.empty()) return std::nullopt;
    if (t == q) return kExact;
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

std::optional<std::int64_t> score(std::string_view query, std::string_view text) {
    if (query.empty() || text.empty()) return std::nullopt;
    const std::string lower = textmatch::lowercased(text);
    if (isSimple(query) && isSimple(lower)) return scoreSequences(Chars{query}, Chars{lower});
    // Characters compare under canonical equivalence: split the NFC forms into grapheme clusters.
    const auto q = text::graphemeClusters(text::nfc(query));
    const auto t = text::graphemeClusters(text::nfc(lower));
    return scoreSequences(q, t);
}

}  // namespace quenvar::FuzzyMatch
