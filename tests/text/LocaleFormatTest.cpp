/*
 * Pins down dates and numbers as the user sees them, and the parser that must not depend on those
 * settings. Locale and time zone are shared state, so the tests set them through
 * ScopedLocaleSettings, which puts the previous pair back at the end of its scope. Expected
 * instants are written in UTC, so each calendar result can be checked against the zone's offset by
 * hand.
 */
#include "text/LocaleFormat.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace quenvar::text {
namespace {

// Only for literals that parse: the result is dereferenced without a check.
Timestamp at(std::string_view iso) { return *parseISO8601(iso); }

TEST(LocaleFormatTest, UnknownLocaleOrZoneIsRefusedAndChangesNothing) {
    ScopedLocaleSettings pinned("en_US", "Europe/Zurich");
    EXPECT_FALSE(setFormattingLocale("xx_QQ"));
    EXPECT_FALSE(setTimeZone("Mars/Olympus_Mons"));
    EXPECT_EQ(formattingLocale(), "en_US");
    EXPECT_EQ(timeZone(), "Europe/Zurich");
    // The hyphenated form is accepted as well and is reported back with an underscore.
    EXPECT_TRUE(setFormattingLocale("de-CH"));
    EXPECT_EQ(formattingLocale(), "de_CH");
}

TEST(LocaleFormatTest, ScopedSettingsPutThePreviousOnesBack) {
    ScopedLocaleSettings outer("fr_FR", "Asia/Tokyo");
    {
        ScopedLocaleSettings inner("en_GB", "UTC");
        EXPECT_EQ(formattingLocale(), "en_GB");
        EXPECT_EQ(timeZone(), "UTC");
    }
    EXPECT_EQ(formattingLocale(), "fr_FR");
    EXPECT_EQ(timeZone(), "Asia/Tokyo");
}

// Each row pins its own locale and zone. 05:00 UTC on 31 March is 22:00 on the 30th in Los
// Angeles, seven hours behind, so the zone decides the day.
TEST(LocaleFormatTest, MediumDateAndGroupedNumbersFollowLocaleAndZone) {
    struct Case {
        std::string_view locale, zone, date, number;
    };
    const Case kCases[] = {
        {"en_US", "UTC", "Mar 31, 2027", "12,345"},
        {"en_US", "America/Los_Angeles", "Mar 30, 2027", "12,345"},  // still the evening before
        {"de_DE", "Europe/Berlin", "31.03.2027", "12.345"},
        {"fr_FR", "Europe/Paris", "31 mars 2027", "12\u202f345"},
        {"en_IN", "Asia/Kolkata", "31-Mar-2027", "12,345"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.locale);
        ScopedLocaleSettings pinned(c.locale, c.zone);
        EXPECT_EQ(formatMediumDate(at("2027-03-31T05:00:00Z")), c.date);
        EXPECT_EQ(formatGroupedInteger(12345), c.number);
    }
    // Five digits look the same in both English locales; seven show the Indian grouping, three
    // digits and then pairs.
    ScopedLocaleSettings pinned("en_IN", "UTC");
    EXPECT_EQ(formatGroupedInteger(1234567), "12,34,567");
    EXPECT_EQ(formatGroupedInteger(-7), "-7");
}

// Months are added before days: 1 March plus a month is 1 April, less a day 31 March. The other
// order would go through 28 February and end on 28 March.
TEST(LocaleFormatTest, CalendarArithmeticInTheUsersZone) {
    ScopedLocaleSettings pinned("en_US", "America/New_York");
    // Midnight on 1 March (winter time) to midnight on 31 March (summer time): 23-hour day inside.
    EXPECT_EQ(addMonthsAndDays(at("2026-03-01T05:00:00Z"), 1, -1), at("2026-03-31T04:00:00Z"));
    // A month from 31 January ends on the last day of February.
    EXPECT_EQ(addMonthsAndDays(at("2027-01-31T05:00:00Z"), 1, 0), at("2027-02-28T05:00:00Z"));
    // 20:00 UTC is already summer time, but the day began before the change, so its midnight is
    // still five hours behind UTC.
    EXPECT_EQ(startOfDay(at("2026-03-08T20:00:00Z")), at("2026-03-08T05:00:00Z"));
    // Chile skips 00:00 on 8 September 2024: that day starts at 01:00, the instant the clocks jump to.
    ScopedLocaleSettings chile("en_US", "America/Santiago");
    EXPECT_EQ(startOfDay(at("2024-09-08T15:00:00Z")), at("2024-09-08T04:00:00Z"));
}

TEST(LocaleFormatTest, PosixParserNeedsTheWholeTextAndIgnoresTheFormattingLocale) {
    ScopedLocaleSettings pinned("de_DE", "UTC");
    // Fixes the present, on which the century of a two-digit year depends. Declared before the
    // override, the clock is destroyed after it.
    FixedClock clock(at("2026-06-15T12:00:00Z"));
    ScopedClockOverride override(clock);
    const PosixDateParser parser({"d MMM yyyy", "yy-MM"});
    EXPECT_EQ(parser.parse("3 Apr 2027"), at("2027-04-03T00:00:00Z"));
    EXPECT_EQ(parser.parse("3 Apr. 2027"), std::nullopt);
    EXPECT_EQ(parser.parse("3 April 2027"), std::nullopt);
    EXPECT_EQ(parser.parse("3 Apr 2027 "), std::nullopt);
    // The two-digit window starts 80 years before the engine's now.
    EXPECT_EQ(parser.parse("46-07"), at("1946-07-01T00:00:00Z"));
    // The window runs from June 1946 to June 2046: May 1946 lies just before it, so this year 46
    // is 2046, while July falls in 1946.
    EXPECT_EQ(parser.parse("46-05"), at("2046-05-01T00:00:00Z"));
}

TEST(LocaleFormatTest, DatesOutsideTheYears0001To9999AreNoneNotWrapped) {
    ScopedLocaleSettings pinned("en_US", "UTC");
    const PosixDateParser parser({"MM/yyyy"});
    EXPECT_EQ(parser.parse("12/2300"), at("2300-12-01T00:00:00Z"));
    EXPECT_EQ(parser.parse("12/9999"), at("9999-12-01T00:00:00Z"));
    EXPECT_EQ(parser.parse("01/10000"), std::nullopt);
    EXPECT_EQ(parser.parse("01/300000"), std::nullopt);
    // One month past December 9999 is the first month out of range; the next two lines go 300,000
    // years either way.
    EXPECT_EQ(addMonthsAndDays(at("9999-12-01T00:00:00Z"), 1, 0), std::nullopt);
    EXPECT_EQ(addMonthsAndDays(at("2026-01-01T00:00:00Z"), 12 * 300'000, 0), std::nullopt);
    EXPECT_EQ(addMonthsAndDays(at("2026-01-01T00:00:00Z"), -12 * 300'000, 0), std::nullopt);
}

}  // namespace
}  // namespace quenvar::text
