// The one reading of an integer from a JSON number, for request bodies and tool arguments.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json/Json.h"

namespace quenvar {
namespace {

TEST(IntegerValueTest, IntegralNumbersWithin64Bits) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> want;
    };
    const Case kCases[] = {
        {"7", 7},
        {"7.0", 7},
        {"-7.0", -7},
        {"-0.0", 0},
        {"7.5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775808.0", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // unsigned, past the range
        {"9223372036854775808.0", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e300", std::nullopt},
        {"\"7\"", std::nullopt},
        {"false", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::integerValue(json::parse(c.text)), c.want);
    }
}

}  // namespace
}  // namespace quenvar
