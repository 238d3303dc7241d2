#include <gtest/gtest.h>

#include "util/Time.h"

namespace quenvar {
namespace {

// Every date a four-digit year names reads and writes back unchanged; nothing wraps.
TEST(TimeRangeTest, FourDigitYearsRoundTrip) {
    struct Case {
        const char* text;
        bool readable;
    };
    const Case kCases[] = {{"9999-12-31T23:59:59Z", true}, {"2262-04-12T00:00:00Z", true},
                           {"1600-01-01T00:00:00Z", true}, {"0001-01-01T00:00:00Z", true},
                           {"0000-01-01T00:00:00Z", true}, {"2603-10-11T11:33:20Z", true},
                           {"9999-12-31T00:00:00-23:59", true}, {"9999-12-31T23:59:59-00:01", false},
                           {"0000-01-01T00:01:00+00:01", true}, {"0000-01-01T00:00:00+00:01", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        auto t = parseISO8601(c.text);
        ASSERT_EQ(t.has_value(), c.readable);
        if (t && std::string_view(c.text).ends_with("Z")) {
            EXPECT_EQ(formatISO8601(*t), c.text);
        }
        // Whatever reads must write back in a form that reads again.
        if (t) {
            EXPECT_EQ(parseISO8601(formatISO8601(*t)), t);
        }
    }
    EXPECT_EQ(formatISO8601(kEarliestTimestamp), "0001-01-01T00:00:00Z");
    EXPECT_EQ(formatISO8601(kLatestTimestamp), "9999-12-31T23:59:59Z");
    EXPECT_EQ(fromCivilUTC(CivilTime{10000, 1, 1, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(fromCivilUTC(CivilTime{-1, 1, 1, 0, 0, 0}), std::nullopt);
}

}  // namespace
}  // namespace quenvar
