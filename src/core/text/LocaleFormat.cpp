#include "text/LocaleFormat.h"

#include <chrono>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/parsepos.h>
#include <unicode/resbund.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/Clock.h"
#include "text/IcuString.h"

namespace quenvar::text {
namespace {

struct Settings {
    std::mutex mutex;
    std::optional<std::string> locale;  // none: the process default
    std::optional<std::string> zone;    // none: the host's zone
};

Settings& settings() {
    static Settings s;
    return s;
}

icu::Locale localeFromId(std::string_view id) {
    const std::string s(id);
    if (s.find('-') != std::string::npos && s.find('_') == std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale l = icu::Locale::forLanguageTag(s, status);
        if (U_SUCCESS(status)) return l;
    }
    return icu::Locale::createCanonical(s.c_str());
}

icu::Locale currentLocale() {
    Settings& st = settings();
    std::lock_guard lock(st.mutex);
    return st.locale ? localeFromId(*st.locale) : icu::Locale::getDefault();
}

std::unique_ptr<icu::TimeZone> zoneFromId(std::string_view id) {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toUnicode(id)));
    icu::UnicodeString got;
    if (!tz || tz->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return tz;
}

std::unique_ptr<icu::TimeZone> currentZone() {
    Settings& st = settings();
    std::lock_guard lock(st.mutex);
    if (st.zone) {
        if (auto tz = zoneFromId(*st.zone)) return tz;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

UDate toUDate(Timestamp t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// ICU's calendar reaches millions of years: a moment outside the years 0001-9999 is none, like the
// date texts the engine reads, and never a conversion that overflows into some other date.
std::optional<Timestamp> fromUDate(UDate d) {
    using namespace std::chrono;
    constexpr double kFirst = static_cast<double>(floor<milliseconds>(kEarliestTimestamp.time_since_epoch()).count());
    constexpr double kLast = static_cast<double>(floor<milliseconds>(kLatestTimestamp.time_since_epoch()).count());
    if (!(d >= kFirst && d <= kLast)) return std::nullopt;
    return Timestamp(duration_cast<Timestamp::duration>(duration<double, std::milli>(d)));
}

// Where clocks skip midnight (a change to summer time at 00:00) the day starts at the first instant
// that exists; where they repeat it, at the first of the two.
std::unique_ptr<icu::Calendar> dayStartCalendar(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(zone.clone(), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return cal;
}

// The start of the given calendar day in `local`'s zone.
std::optional<Timestamp> dayStart(icu::Calendar& local, int32_t extendedYear, int32_t month, int32_t day) {
    UErrorCode status = U_ZERO_ERROR;
    local.clear();
    local.set(UCAL_EXTENDED_YEAR, extendedYear);
    local.set(UCAL_MONTH, month);
    local.set(UCAL_DATE, day);
    const UDate d = local.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(d);
}

}  // namespace

bool setFormattingLocale(std::string_view localeId) {
    if (!localeId.empty()) {
        const icu::Locale l = localeFromId(localeId);
        if (l.isBogus() || std::string_view(l.getLanguage()).empty()) return false;
        // A locale ICU has no data for at all falls back to the root; refuse it rather than
        // formatting in a language the caller did not ask for.
        UErrorCode status = U_ZERO_ERROR;
        icu::ResourceBundle bundle(nullptr, l, status);
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return false;
    }
    Settings& st = settings();
    std::lock_guard lock(st.mutex);
    if (localeId.empty())
        st.locale.reset();
    else
        st.locale = std::string(localeId);
    return true;
}

std::string formattingLocale() { return currentLocale().getName(); }

bool setTimeZone(std::string_view zoneId) {
    if (!zoneId.empty() && !zoneFromId(zoneId)) return false;
    Settings& st = settings();
    std::lock_guard lock(st.mutex);
    if (zoneId.empty())
        st.zone.reset();
    else
        st.zone = std::string(zoneId);
    return true;
}

std::string timeZone() {
    icu::UnicodeString id;
    currentZone()->getID(id);
    return toUtf8(id);
}

ScopedLocaleSettings::ScopedLocaleSettings(std::string_view localeId, std::string_view zoneId) {
    {
        Settings& st = settings();
        std::lock_guard lock(st.mutex);
        hadLocale_ = st.locale.has_value();
        hadZone_ = st.zone.has_value();
        previousLocale_ = st.locale.value_or("");
        previousZone_ = st.zone.value_or("");
    }
    setFormattingLocale(localeId);
    setTimeZone(zoneId);
}

ScopedLocaleSettings::~ScopedLocaleSettings() {
    setFormattingLocale(hadLocale_ ? previousLocale_ : "");
    setTimeZone(hadZone_ ? previousZone_ : "");
}

struct MediumDateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

MediumDateFormatter::MediumDateFormatter() : impl_(std::make_unique<Impl>()) {
    impl_->format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, currentLocale()));
    if (impl_->format) impl_->format->adoptTimeZone(currentZone().release());
}

MediumDateFormatter::~MediumDateFormatter() = default;

std::string MediumDateFormatter::format(Timestamp t) const {
    // ICU without locale data is the only way to get here; the ISO day still names the date.
    if (!impl_->format) return formatISO8601(t).substr(0, 10);
    icu::UnicodeString out;
    impl_->format->format(toUDate(t), out);
    return toUtf8(out);
}

std::string formatMediumDate(Timestamp t) { return MediumDateFormatter().format(t); }

std::string formatGroupedInteger(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out =
        icu::number::NumberFormatter::withLocale(currentLocale()).formatInt(value, status).toString(status);
    if (U_FAILURE(status)) return std::to_string(value);
    return toUtf8(out);
}

struct LocalCalendar::Impl {
    std::unique_ptr<icu::Calendar> months;  // the formatting locale's own calendar
    std::unique_ptr<icu::Calendar> days;    // Gregorian, for the start of a day
};

LocalCalendar::LocalCalendar() : impl_(std::make_unique<Impl>()) {
    const std::unique_ptr<icu::TimeZone> zone = currentZone();
    UErrorCode status = U_ZERO_ERROR;
    impl_->months.reset(icu::Calendar::createInstance(zone->clone(), currentLocale(), status));
    if (U_FAILURE(status)) impl_->months.reset();
    impl_->days = dayStartCalendar(*zone);
}

LocalCalendar::~LocalCalendar() = default;

std::optional<Timestamp> LocalCalendar::addMonthsAndDays(Timestamp t, int months, int days) {
    icu::Calendar* cal = impl_->months.get();
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(t), status);
    cal->add(UCAL_MONTH, months, status);
    cal->add(UCAL_DATE, days, status);
    const UDate d = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(d);
}

std::optional<Timestamp> LocalCalendar::startOfDay(Timestamp t) {
    icu::Calendar* cal = impl_->days.get();
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(t), status);
    const int32_t year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = cal->get(UCAL_MONTH, status);
    const int32_t day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return dayStart(*cal, year, month, day);
}

std::optional<Timestamp> addMonthsAndDays(Timestamp t, int months, int days) {
    return LocalCalendar().addMonthsAndDays(t, months, days);
}

std::optional<Timestamp> startOfDay(Timestamp t) { return LocalCalendar().startOfDay(t); }

struct PosixDateParser::Impl {
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The formats read calendar days in UTC, which has no gaps: read in the user's zone, a day whose
    // midnight the clocks skip would not parse at all. The day then starts in the user's zone.
    std::unique_ptr<icu::Calendar> utc, local;
};

PosixDateParser::PosixDateParser(const std::vector<std::string_view>& patterns) : impl_(std::make_unique<Impl>()) {
    const icu::Locale posix("en_US_POSIX");
    const std::unique_ptr<icu::TimeZone> zone = currentZone();
    const std::unique_ptr<icu::TimeZone> utcZone(icu::TimeZone::getGMT()->clone());
    impl_->local = dayStartCalendar(*zone);
    {
        UErrorCode status = U_ZERO_ERROR;
        auto utc = std::make_unique<icu::GregorianCalendar>(utcZone->clone(), posix, status);
        if (U_SUCCESS(status)) impl_->utc = std::move(utc);
    }
    if (!impl_->local || !impl_->utc) return;

    // The window for two-digit years starts 80 years before the engine's now, not the wall
    // clock's, so that a pinned clock gives the same century every time.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(zone->clone(), posix, status));
    std::optional<UDate> centuryStart;
    if (U_SUCCESS(status) && cal) {
        cal->setTime(toUDate(quenvar::now()), status);
        cal->add(UCAL_YEAR, -80, status);
        const UDate d = cal->getTime(status);
        if (U_SUCCESS(status)) centuryStart = d;
    }

    for (std::string_view p : patterns) {
        status = U_ZERO_ERROR;
        auto fmt = std::make_unique<icu::SimpleDateFormat>(toUnicode(p), posix, status);
        if (U_FAILURE(status)) continue;
        // Strict: no calendar overflow (13/25), no whitespace or numeric leniency, no partial
        // literals and no alternative month forms.
        fmt->setLenient(false);
        fmt->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
        fmt->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
        fmt->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
        fmt->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
        fmt->adoptTimeZone(utcZone->clone());
        if (centuryStart) fmt->set2DigitYearStart(*centuryStart, status);
        if (U_FAILURE(status)) continue;
        impl_->formats.push_back(std::move(fmt));
    }
}

PosixDateParser::~PosixDateParser() = default;

std::optional<Timestamp> PosixDateParser::parse(std::string_view text) const {
    const icu::UnicodeString s = toUnicode(text);
    for (const auto& fmt : impl_->formats) {
        icu::ParsePosition pos(0);
        const UDate d = fmt->parse(s, pos);
        if (pos.getErrorIndex() >= 0 || pos.getIndex() != s.length()) continue;
        UErrorCode status = U_ZERO_ERROR;
        impl_->utc->setTime(d, status);
        const int32_t year = impl_->utc->get(UCAL_EXTENDED_YEAR, status);
        const int32_t month = impl_->utc->get(UCAL_MONTH, status);
        const int32_t day = impl_->utc->get(UCAL_DATE, status);
        if (U_FAILURE(status)) return std::nullopt;
        return dayStart(*impl_->local, year, month, day);
    }
    return std::nullopt;
}

}  // namespace quenvar::text
