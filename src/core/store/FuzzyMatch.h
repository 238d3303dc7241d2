#pragma once
// Ranking of a short query against a text: exact, prefix, substring, then a greedy in-order
// subsequence with bonuses for adjacent matches and word starts. Stateless.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenvar::FuzzyMatch {

/// The score of `query` (taken as it is, expected lower case) in `text` (lower-cased here); larger is
/// better and may be negative; none when the query does not match or either text is empty.
/// Positions and lengths count user-perceived characters.
std::optional<std::int64_t> score(std::string_view query, std::string_view text);

}  // namespace quenvar::FuzzyMatch
