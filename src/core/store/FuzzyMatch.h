#pragma once
// Ranking of a short query against a text: exact, prefix, substring, then a greedy in-order
// subsequence with bonuses for adjacent matches and word starts. Stateless.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::FuzzyMatch {

/// The score of `query` (taken as it is, expected lower case) in `text` (lower-cased here); larger is
/// better and may be negative; none when the query does not match or either text is empty.
/// Positions and lengths count user-perceived characters; both texts are compared in their
/// canonically composed form (NFC), the text composed before it is lower-cased.
std::optional<std::int64_t> score(std::string_view query, std::string_view text);

/// A query made ready once for scoring many texts.
struct Query {
    /// NFC of the query as given.
    std::string text;
    /// Its user-perceived characters.
    std::vector<std::string> characters;
    /// Plain ASCII without CR: one character per byte.
    bool simple = false;
};
Query prepare(std::string_view query);

/// True when a folded text is plain ASCII without CR (one character per byte).
bool isSimple(std::string_view folded);

/// score() of a prepared query in a text already folded (NFC, then lower-cased): `characters` are
/// the text's user-perceived characters, needed only when it is not simple.
std::optional<std::int64_t> scoreFolded(const Query& query, std::string_view folded,
                                        const std::vector<std::string>* characters);

}  // namespace quenvar::FuzzyMatch
