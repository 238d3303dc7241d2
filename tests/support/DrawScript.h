#pragma once
// Random sources for tests: a script of bounded draws that fails the test when it runs dry, and a
// seeded deterministic stream for comparing outputs drawn from identical sources.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Random.h"

namespace quenvar::testing {

/// The 64-bit value that boundedDraw(·, bound) maps to `result` without taking the rejection path.
inline std::uint64_t drawValue(std::uint64_t result, std::uint64_t bound) {
    // r = floor(result * 2^64 / bound) + 2 keeps the high half at `result` and the low half at or
    // above `bound`, so the draw is accepted at once.
    unsigned __int128 scaled = (static_cast<unsigned __int128>(result) << 64) / bound;
    return static_cast<std::uint64_t>(scaled) + 2;
}

/// Hands out the scripted values in order; running past the end is a test failure.
class DrawScript final : public RandomSource {
public:
    explicit DrawScript(std::vector<std::uint64_t> values) : values_(std::move(values)) {}

    /// Appends a value that a draw below `bound` maps to `result`.
    DrawScript& draw(std::uint64_t result, std::uint64_t bound) {
        values_.push_back(drawValue(result, bound));
        return *this;
    }
    DrawScript& raw(std::uint64_t value) {
        values_.push_back(value);
        return *this;
    }

    std::uint64_t next64() override {
        if (next_ >= values_.size()) {
            ADD_FAILURE() << "draw script ran dry after " << values_.size() << " draws";
            return 1ULL << 63;  // an accepted value for every bound, so callers still finish
        }
        return values_[next_++];
    }

    std::size_t used() const { return next_; }
    std::size_t remaining() const { return values_.size() - next_; }

private:
    std::vector<std::uint64_t> values_;
    std::size_t next_ = 0;
};

/// splitmix64: a fixed, seedable stream of well-mixed values.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next64() override {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

}  // namespace quenvar::testing
