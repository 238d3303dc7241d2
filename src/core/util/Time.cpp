/*
 * Converts between microsecond time stamps, UTC calendar fields and ISO 8601 text. Writing goes
 * through toCivilUTC, which floors to the second, and reading goes through fromCivilUTC, which
 * checks the calendar before the zone offset is applied. Failed reads come back as an empty
 * optional, not an exception. The functions share no state, so they can be called in any order.
 */
#include "util/Time.h"

#include <cmath>
#include <cstdio>

namespace quenvar {
namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits, so signs and blanks fail. On failure `value` may be unset or
// hold only the leading digits, so use it only after true.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

Timestamp systemNow() { return time_point_cast<microseconds>(system_clock::now()); }

// The cast drops what is finer than a microsecond toward zero, unlike the flooring functions
// below.
Timestamp timestampFromSeconds(double secondsSince1970) {
    return Timestamp(duration_cast<microseconds>(duration<double>(secondsSince1970)));
}

// Floor, not a cast, keeps moments before 1970 in order: -0.5 s gives -1, where a cast would give
// 0.
std::int64_t secondsSince1970(Timestamp t) { return floor<seconds>(t.time_since_epoch()).count(); }

Timestamp wholeSeconds(Timestamp t) { return Timestamp(floor<seconds>(t.time_since_epoch())); }

CivilTime toCivilUTC(Timestamp t) {
    const auto secs = floor<seconds>(t);
    // Flooring to the day keeps the remainder within 0 to 86399 before 1970 too: -1 s is day -1
    // plus 86399 s, so 1969-12-31 23:59:59.
    const auto day = floor<days>(secs);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> hms(secs - day);
    return CivilTime{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), static_cast<unsigned>(hms.hours().count()),
                     static_cast<unsigned>(hms.minutes().count()), static_cast<unsigned>(hms.seconds().count())};
}

std::optional<Timestamp> fromCivilUTC(const CivilTime& c) {
    const year_month_day ymd{year(c.year), month(c.month), day(c.day)};
    // ok() knows month lengths and leap years, so 30 February is refused; second 60 is refused
    // too, so leap seconds do not read.
    if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    // Years beyond four digits are refused rather than carried into dates no text can name.
    if (c.year < 0 || c.year > 9999) return std::nullopt;
    return Timestamp(sys_days(ymd)) + hours(c.hour) + minutes(c.minute) + seconds(c.second);
}

std::string formatISO8601(Timestamp t) {
    const CivilTime c = toCivilUTC(t);
    if (c.year >= 0 && c.year <= 9999) {
        // Digits by hand: a vault's save writes some 50,000 dates.
        char buf[20];
        // Writes exactly two digits, so v must be below 100; the year goes in as two halves, 2026
        // as 20 and 26.
        auto two = [&](std::size_t at, unsigned v) {
            buf[at] = static_cast<char>('0' + v / 10);
            buf[at + 1] = static_cast<char>('0' + v % 10);
        };
        two(0, static_cast<unsigned>(c.year) / 100);
        two(2, static_cast<unsigned>(c.year) % 100);
        buf[4] = '-';
        two(5, c.month);
        buf[7] = '-';
        two(8, c.day);
        buf[10] = 'T';
        two(11, c.hour);
        buf[13] = ':';
        two(14, c.minute);
        buf[16] = ':';
        two(17, c.second);
        buf[19] = 'Z';
        // The buffer has no terminating NUL, so the length must be passed.
        return std::string(buf, sizeof buf);
    }
    // Other years may need more than four digits or a sign; parseISO8601 does not read such text
    // back.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

std::optional<Timestamp> parseISO8601(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS followed by Z or +HH:MM / -HH:MM.
    int y, mo, d, h, mi, se;
    // The size test must come before s[4] and the later direct indexing; digitsAt checks its own
    // bounds.
    if (!digitsAt(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, d) || s[10] != 'T' || !digitsAt(s, 11, 2, h) || s[13] != ':' ||
        !digitsAt(s, 14, 2, mi) || s[16] != ':' || !digitsAt(s, 17, 2, se)) {
        return std::nullopt;
    }
    std::string_view zone = s.substr(19);
    int offsetMinutes = 0;
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digitsAt(zone, 1, 2, oh) || !digitsAt(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // The sign applies to hours and minutes together, so -00:30 is -30.
        offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    auto t = fromCivilUTC(CivilTime{y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<unsigned>(h),
                                    static_cast<unsigned>(mi), static_cast<unsigned>(se)});
    if (!t) return std::nullopt;
    // An offset can carry the moment out of the years 0000-9999, where the writer cannot name it in
    // four digits: a file holding it would never read back.
    constexpr Timestamp kFirstNameable{sys_days(year(0) / January / 1)};
    // Local time is UTC plus the offset, so it is subtracted: 14:07 at +02:00 becomes 12:07 UTC.
    const Timestamp utc = *t - minutes(offsetMinutes);
    if (utc < kFirstNameable || utc > kLatestTimestamp) return std::nullopt;
    return utc;
}

}  // namespace quenvar
