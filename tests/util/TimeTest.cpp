/*
 * Checks that timestamps and UUIDs keep one strict text form in both directions. The time tests
 * turn seconds into text and back, then swap the clock behind now() for a fixed one and let it go
 * again. The UUID tests check the layout of random values and that letter case in the input does
 * not affect the value.
 */
#include "util/Time.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "util/Uuid.h"

namespace quenvar {
namespace {

TEST(TimeTest, WritesWholeSecondsInUtc) {
    EXPECT_EQ(formatISO8601(timestampFromSeconds(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatISO8601(timestampFromSeconds(1772719620.999)), "2026-03-05T14:07:00Z");
    // Rounding goes down, not toward zero: -0.5 becomes second -1, whereas truncation would give
    // 1970-01-01T00:00:00Z.
    EXPECT_EQ(formatISO8601(timestampFromSeconds(-0.5)), "1969-12-31T23:59:59Z");
    // 2000 is a leap year because it divides by 400, though most century years are not.
    EXPECT_EQ(formatISO8601(timestampFromSeconds(951782400)), "2000-02-29T00:00:00Z");
}

TEST(TimeTest, StrictReaderAcceptsOnlyWholeSecondsWithAZone) {
    struct Case { std::string_view text; std::optional<std::int64_t> seconds; };
    const Case kCases[] = {
        {"2026-03-05T14:07:00Z", 1772719620},
        {"2026-03-05T15:07:00+01:00", 1772719620},
        {"2026-03-05T09:07:00-05:00", 1772719620},
        {"1970-01-01T00:00:00Z", 0},
        {"2026-03-05T14:07:00.5Z", std::nullopt},    // fraction
        {"2026-03-05T14:07:00", std::nullopt},       // no zone
        {"2026-03-05 14:07:00Z", std::nullopt},
        {"2026-02-30T00:00:00Z", std::nullopt},      // no such day
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-03-05T24:00:00Z", std::nullopt},
        {"2026-03-05T14:07:60Z", std::nullopt},
        {"2026-03-05T14:07:00z", std::nullopt},
        {"2026-03-05T14:07:00ZZ", std::nullopt},
        {"1772719620", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        auto t = parseISO8601(c.text);
        // A mismatch ends the whole test here, so *c.seconds below is read only when both sides
        // hold a value.
        ASSERT_EQ(t.has_value(), c.seconds.has_value());
        if (t) {
            EXPECT_EQ(secondsSince1970(*t), *c.seconds);
        }
    }
}

TEST(TimeTest, FractionIsLostOnRoundTrip) {
    const Timestamp t = timestampFromSeconds(1700000000.25);
    const auto back = parseISO8601(formatISO8601(t));
    ASSERT_TRUE(back);
    // A quarter second is exact in binary, so the difference comes from the dropped fraction, not
    // from rounding noise.
    EXPECT_NE(*back, t);
    EXPECT_EQ(*back, wholeSeconds(t));
}

TEST(TimeTest, ClockOverrideIsScoped) {
    FixedClock fixed(timestampFromSeconds(42));
    {
        ScopedClockOverride scope(fixed);
        EXPECT_EQ(secondsSince1970(now()), 42);
        // The override refers to fixed itself, so advancing it shows through now() at once: 42 + 8
        // = 50.
        fixed.advance(std::chrono::seconds(8));
        EXPECT_EQ(secondsSince1970(now()), 50);
    }
    // Leaving the block brings back the real clock, so this needs a machine whose date is past
    // November 2023.
    EXPECT_GT(secondsSince1970(now()), 1700000000);
}

TEST(UuidTest, RandomIsVersion4AndUpperCase) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_NE(a, b);
    const std::string text = a.upper();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Index 19 opens the fourth group, whose top two bits are the variant 10, leaving 8, 9, A or
    // B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
}

TEST(UuidTest, ReadsEitherCase) {
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->upper(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(upper->lower(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    for (std::string_view bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                                 "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::parse(bad));
    }
}

}  // namespace
}  // namespace quenvar
