#pragma once
// A random source that plays back a fixed list of 64-bit draws (then repeats the last one).

#include <cstdint>
#include <vector>

#include "platform/Random.h"

namespace quenvar::testing {

class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<std::uint64_t> draws) : draws_(std::move(draws)) {}
    std::uint64_t next64() override {
        const std::uint64_t v = draws_.at(next_ < draws_.size() ? next_ : draws_.size() - 1);
        ++next_;
        return v;
    }
    std::size_t used() const { return next_; }

    /// A draw that the multiply-and-reject rule maps to `value` below `bound` at the first try.
    static std::uint64_t drawFor(std::uint64_t value, std::uint64_t bound) {
        // ceil(2^64 / bound) * value + 1 lands in value's bucket with a low half well above the
        // rejection threshold.
        const std::uint64_t step = ~std::uint64_t{0} / bound + 1;
        return step * value + 1;
    }

private:
    std::vector<std::uint64_t> draws_;
    std::size_t next_ = 0;
};

}  // namespace quenvar::testing
