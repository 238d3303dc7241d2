#include <gtest/gtest.h>

#include "util/Time.h"

namespace quenvar {
namespace {

// A time stamp spans about 1677-09-21 to 2262-04-11; dates outside must not wrap into others.
TEST(TimeRangeTest, DatesBeyondWhatATimestampHoldsAreRefused) {
    struct Case {
        const char* text;
        bool readable;
    };
    const Case kCases[] = {{"9999-12-31T23:59:59Z", false}, {"2262-04-12T00:00:00Z", false},
                           {"2262-04-10T00:00:00Z", true},  {"1677-09-22T00:00:00Z", true},
                           {"1600-01-01T00:00:00Z", false}, {"0001-01-01T00:00:00Z", false},
                           {"2262-04-10T23:00:00-23:59", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        auto t = parseISO8601(c.text);
        ASSERT_EQ(t.has_value(), c.readable);
        if (t && std::string_view(c.text).ends_with("Z")) {
            EXPECT_EQ(formatISO8601(*t), c.text);
        }
    }
    EXPECT_EQ(fromCivilUTC(CivilTime{9999, 12, 31, 0, 0, 0}), std::nullopt);
}

}  // namespace
}  // namespace quenvar
