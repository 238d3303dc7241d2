#pragma once
// 128-bit identifiers: random version 4, written as upper-case hyphenated text.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    /// A random version-4 UUID from the secure random source.
    static Uuid random();
    /// Reads the 36-character hyphenated form in either letter case; none otherwise.
    static std::optional<Uuid> parse(std::string_view text);

    /// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string upper() const;
    /// "e621e1f8-c36c-495a-93fc-0c247a3e6e5f".
    std::string lower() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace quenvar

template <>
struct std::hash<quenvar::Uuid> {
    std::size_t operator()(const quenvar::Uuid& u) const noexcept;
};
