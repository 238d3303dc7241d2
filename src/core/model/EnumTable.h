#pragma once
// The machinery behind an enumeration whose raw texts and properties live in one constexpr table
// of rows with `value` and `raw` members, indexed by the enumeration's value.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quenvar::enumtable {

/// True when row i holds the value i, so a value indexes its own row.
template <class Row, std::size_t N>
constexpr bool inDeclarationOrder(const Row (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].value) != i) return false;
    }
    return true;
}

/// Every value, in table order.
template <class Row, std::size_t N>
constexpr auto allValues(const Row (&table)[N]) {
    std::array<decltype(table[0].value), N> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = table[i].value;
    return all;
}

/// The value whose raw text equals `raw` exactly, or none.
template <class Row, std::size_t N>
constexpr auto fromRaw(const Row (&table)[N], std::string_view raw) -> std::optional<decltype(table[0].value)> {
    for (const auto& row : table) {
        if (row.raw == raw) return row.value;
    }
    return std::nullopt;
}

}  // namespace quenvar::enumtable
