#pragma once
// Time stamps: held with sub-second precision in memory; written and read as whole-second
// ISO 8601 UTC text ("2026-03-05T14:07:00Z").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

/// Microseconds on the system clock: sub-second precision, and room for every date a four-digit
/// year can name (the nanosecond clock itself ends in 2262).
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

/// The first and last moments of the years 0001 to 9999, the span the date texts can carry.
inline constexpr Timestamp kEarliestTimestamp{std::chrono::seconds(-62'135'596'800)};
inline constexpr Timestamp kLatestTimestamp{std::chrono::seconds(253'402'300'799)};

/// The system clock's time, as a Timestamp.
Timestamp systemNow();

/// Seconds since 1970 as a time stamp (may be negative or fractional).
Timestamp timestampFromSeconds(double secondsSince1970);
/// Whole seconds since 1970 (floored).
std::int64_t secondsSince1970(Timestamp t);
/// The time stamp with its fraction of a second dropped (floored to the second).
Timestamp wholeSeconds(Timestamp t);

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC, the fraction of a second dropped (20 characters for the years
/// 0000-9999; other years keep all their digits).
std::string formatISO8601(Timestamp t);

/// Strict internet date-time reading: "YYYY-MM-DDTHH:MM:SS" then "Z" or a "+HH:MM"/"-HH:MM" offset;
/// no fraction, no other form. None when the text does not fit or names no real date.
std::optional<Timestamp> parseISO8601(std::string_view text);

/// A civil date and time in UTC, for formatting helpers.
struct CivilTime {
    int year = 1970;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
CivilTime toCivilUTC(Timestamp t);
/// None when the fields name no real date or time.
std::optional<Timestamp> fromCivilUTC(const CivilTime& c);

}  // namespace quenvar
