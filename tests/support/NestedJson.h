#pragma once
// JSON text nested to a chosen depth, for the tests of nesting limits.

#include <cstddef>
#include <string>

namespace quenvar::testing {

/// Objects ({"k": …}) and arrays in turn, `levels` deep in all, around the number 1.
inline std::string nestedJson(std::size_t levels) {
    std::string open, close;
    for (std::size_t i = 0; i < levels; ++i) {
        open += i % 2 == 0 ? R"({"k":)" : "[";
        close = (i % 2 == 0 ? "}" : "]") + close;
    }
    return open + "1" + close;
}

}  // namespace quenvar::testing
