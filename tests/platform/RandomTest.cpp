#include "platform/Random.h"

#include <deque>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quenvar {
namespace {

class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<std::uint64_t> values) : values_(std::move(values)) {}
    std::uint64_t next64() override {
        if (values_.empty()) throw std::runtime_error("drew more values than scripted");
        auto v = values_.front();
        values_.pop_front();
        return v;
    }
    std::size_t left() const { return values_.size(); }

private:
    std::deque<std::uint64_t> values_;
};

TEST(RandomTest, BoundedDrawTakesTheHighHalfOfTheProduct) {
    ScriptedRandom r({0x8000000000000001ull, ~0ull});
    EXPECT_EQ(boundedDraw(r, 10), 5u);
    EXPECT_EQ(boundedDraw(r, 10), 9u);
    EXPECT_EQ(r.left(), 0u);
    // 2^63 x 10 has a low half of 0, inside the biased range (t = 6): redrawn.
    ScriptedRandom biased({0x8000000000000000ull, ~0ull});
    EXPECT_EQ(boundedDraw(biased, 10), 9u);
    EXPECT_EQ(biased.left(), 0u);
}

TEST(RandomTest, BoundedDrawRejectsTheBiasedLowRange) {
    // bound 3: t = 2^64 mod 3 = 1. r = 0 gives low 0 < t: rejected; r = 1 gives low 3 >= t: kept.
    ScriptedRandom r({0, 1});
    EXPECT_EQ(boundedDraw(r, 3), 0u);
    EXPECT_EQ(r.left(), 0u);
    // Low half below the bound but not below t is kept without a redraw.
    ScriptedRandom once({0x5555555555555556ull});  // x3 = 2^64 + 2: low 2 < 3 but >= t
    EXPECT_EQ(boundedDraw(once, 3), 1u);
    EXPECT_EQ(once.left(), 0u);
}

TEST(RandomTest, SecureSourceFillsEveryByte) {
    const auto a = secureRandomBytes(64), b = secureRandomBytes(64);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(boundedDraw(secureRandom(), 7), 7u);
}

}  // namespace
}  // namespace quenvar
