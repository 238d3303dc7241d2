#pragma once
// Locale-aware formatting and fixed-pattern date reading on ICU. The formatting locale and the time
// zone default to the process's (ICU reads LC_ALL / LC_MESSAGES / LANG and TZ); the hosting
// application, and tests, may pin either. Settings are process-wide and guarded by a lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Time.h"

namespace quenvar::text {

/// Sets the locale used for user-visible dates and numbers ("en_US", "de_CH", ...); the empty text
/// returns to the process default. False (and nothing changes) when ICU knows no such locale.
bool setFormattingLocale(std::string_view localeId);
/// The locale id in use (ICU's canonical form).
std::string formattingLocale();

/// Sets the time zone of user-visible dates and calendar arithmetic ("Europe/Zurich", "UTC"); the
/// empty text returns to the host's zone. False (and nothing changes) for an unknown zone id.
bool setTimeZone(std::string_view zoneId);
/// The time zone id in use.
std::string timeZone();

/// Pins locale and time zone for the lifetime of the object and then puts the previous ones back
/// (tests; not for concurrent use with other setters).
class ScopedLocaleSettings {
public:
    ScopedLocaleSettings(std::string_view localeId, std::string_view zoneId);
    ~ScopedLocaleSettings();
    ScopedLocaleSettings(const ScopedLocaleSettings&) = delete;
    ScopedLocaleSettings& operator=(const ScopedLocaleSettings&) = delete;

private:
    std::string previousLocale_, previousZone_;
    bool hadLocale_, hadZone_;
};

/// The date alone (no time) in the medium style of the formatting locale, in the current time zone:
/// "Mar 31, 2027" in United States English.
std::string formatMediumDate(Timestamp t);

/// formatMediumDate with the locale and zone current at construction, for formatting many dates
/// (building the formatter costs far more than using it); not for concurrent use.
class MediumDateFormatter {
public:
    MediumDateFormatter();
    ~MediumDateFormatter();
    MediumDateFormatter(const MediumDateFormatter&) = delete;
    MediumDateFormatter& operator=(const MediumDateFormatter&) = delete;

    std::string format(Timestamp t) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// A whole number with the formatting locale's grouping separators: "12,345" in United States English.
std::string formatGroupedInteger(std::int64_t value);

/// `t` moved by whole months, then whole days, with the formatting locale's calendar in the current
/// time zone; none when the calendar cannot compute it.
std::optional<Timestamp> addMonthsAndDays(Timestamp t, int months, int days);

/// The first instant of the calendar day holding `t` in the current time zone (midnight, or where the
/// clocks skip midnight the instant they jump to); none outside the years 0001-9999.
std::optional<Timestamp> startOfDay(Timestamp t);

/// addMonthsAndDays and startOfDay with the locale and zone current at construction, for many dates
/// (building the calendars costs far more than using them); not for concurrent use.
class LocalCalendar {
public:
    LocalCalendar();
    ~LocalCalendar();
    LocalCalendar(const LocalCalendar&) = delete;
    LocalCalendar& operator=(const LocalCalendar&) = delete;

    std::optional<Timestamp> addMonthsAndDays(Timestamp t, int months, int days);
    std::optional<Timestamp> startOfDay(Timestamp t);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Strict date reading under fixed Unicode date patterns ("MM/yyyy", "d MMM yyyy") with the locale
/// "en_US_POSIX" in the time zone current at construction. A pattern must account for the whole
/// text; fields the pattern lacks take their start values (the 1st); the result is the start of that
/// day (see startOfDay), none outside the years 0001-9999. Two-digit years fall
/// in the 100 years that begin 80 years before the engine clock's now. Building one costs a few
/// formatters, so callers reuse it; not for concurrent use.
class PosixDateParser {
public:
    explicit PosixDateParser(const std::vector<std::string_view>& patterns);
    ~PosixDateParser();
    PosixDateParser(const PosixDateParser&) = delete;
    PosixDateParser& operator=(const PosixDateParser&) = delete;

    /// The point read by the first pattern that accepts the whole text, or none.
    std::optional<Timestamp> parse(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quenvar::text
