/*
 * Exercises a password audit from items to findings to a score between 0 and 100. Report tests
 * build items with small helpers, run the offline audit and turn its findings into short strings,
 * because item ids are random. Their fixture pins locale, time zone and clock, on which expiry
 * results and date wording depend. Tests outside the fixture call dismissal, scoring, raw-value
 * and site-list code directly on hand-made data. One penalty rule runs through the expected
 * numbers: share of affected items divided by 0.4, capped at 1, times the kind's maximum, rounded,
 * and at least 1.
 */
#include "tools/Vudududuza.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "model/DomainMatcher.h"
#include "model/Field.h"
#include "platform/Clock.h"
#include "support/ModelPrinters.h"
#include "text/LocaleFormat.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = VudududuzaReport::Finding::Kind;
using Line = VudududuzaReport::ScoreLine;

// Distinct passwords that rate far above "Weak" (17 characters of all four classes, no pattern).
std::string strong(int i) { return std::string("Tq8#Zr?w!Lp3$Vx") + char('a' + i % 26) + char('A' + i / 26 % 26); }

// The random id keeps two items with equal content apart, which the reuse cases need, and lets
// describe map a finding back to its item.
Item makeItem(ItemCategory category, std::vector<Field> fields = {}, std::vector<std::string> urls = {}) {
    Item item;
    item.id = Uuid::random();
    item.category = category;
    item.fields = std::move(fields);
    item.urls = std::move(urls);
    return item;
}

// The label matters: a field labelled password, in any case, supplies the value the audit rates,
// ahead of other concealed fields.
Field pw(std::string value) { return Field::make("password", std::move(value), FieldKind::concealed); }

// Items of the login category are the ones the two-factor cases expect findings for, so the tests
// use this helper when that check should take part.
Item login(std::string password, std::vector<std::string> urls = {}) {
    return makeItem(ItemCategory::login, {pw(std::move(password))}, std::move(urls));
}

// "index:kind:detail" per finding, to compare whole reports readably.
std::vector<std::string> describe(const std::vector<VudududuzaReport::Finding>& findings,
                                  const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& f : findings) {
        // A finding whose id belongs to none of the items keeps the question mark, so it shows up
        // as a mismatch instead of being dropped.
        std::string index = "?";
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].id == f.itemId) index = std::to_string(i);
        out.push_back(index + ":" + std::string(rawValue(f.kind)) + ":" + f.detail);
    }
    return out;
}

// Dereferences the parse result without a check, so the argument must be a valid ISO 8601 literal.
Timestamp at(std::string_view iso) { return *parseISO8601(iso); }

// New York in June is UTC-4; the clock stands at noon there on 15 June 2026.
class VudududuzaTest : public ::testing::Test {
protected:
    // Declaration order matters here: the clock has to exist before the override that refers to
    // it, and members are destroyed in reverse, so the override goes first. Tests move the time
    // later by calling set on the same clock.
    text::ScopedLocaleSettings locale_{"en_US", "America/New_York"};
    FixedClock clock_{at("2026-06-15T16:00:00Z")};
    ScopedClockOverride clockOverride_{clock_};
};

TEST_F(VudududuzaTest, WorkedExampleScores78) {
    std::vector<Item> items = {
        makeItem(ItemCategory::password, {pw("kxvbtmqz")}),  // eight letters: "Weak"
        makeItem(ItemCategory::password, {pw("Shared#Pass9!Word")}),
        makeItem(ItemCategory::server, {pw("Shared#Pass9!Word")}),
        makeItem(ItemCategory::database, {pw("Shared#Pass9!Word")}),
        login(strong(0), {"https://github.com/login"}),
    };
    // These five only bring the total to ten. Their passwords are strong and distinct, so they add
    // no findings but lower the share that each finding kind has.
    for (int i = 1; i <= 5; ++i) items.push_back(makeItem(ItemCategory::secureNote, {pw(strong(i))}));

    const VudududuzaReport report = Vudududuza::offlineReport(items);

    // Findings come by check, not by item: the reuse group leads although item 0 has a finding
    // too, and the weak and two-factor findings follow in item order.
    EXPECT_THAT(describe(report.findings, items),
                ElementsAre("1:reused:Used by 3 items", "2:reused:Used by 3 items", "3:reused:Used by 3 items",
                            "0:weak:Weak", "4:twoFactorAvailable:github.com supports two\u2011factor authentication"));
    // With ten items, 1 weak is 0.1 / 0.4 = 0.25 of 25, so 6.25 rounds to 6; 3 reused are 0.75 of
    // 20, so 15. Adding 1 for two-factor gives 22, and 100 - 22 = 78. Lines follow the order of
    // the kinds, which differs from the order of the findings.
    EXPECT_THAT(report.breakdown,
                ElementsAre(Line{Kind::weak, 1, 6}, Line{Kind::reused, 3, 15}, Line{Kind::twoFactorAvailable, 1, 1}));
    EXPECT_EQ(report.score, 78);
    EXPECT_EQ(report.items(Kind::reused).size(), 3u);
}

// The inactive items would have plenty to report if they were read: both have the same very weak
// password, and the trashed one also has an http address on a two-factor site.
TEST_F(VudududuzaTest, NothingActiveScoresAPerfect100) {
    Item trashed = login("password", {"http://github.com"});
    trashed.trashedAt = now();
    Item archived = login("password");
    archived.archived = true;

    for (const auto& items : {std::vector<Item>{}, std::vector<Item>{trashed, archived}}) {
        const VudududuzaReport report = Vudududuza::offlineReport(items);
        EXPECT_EQ(report, VudududuzaReport{});
    }
    // Inactive items never count toward the total: one weak active item among them costs the full 25.
    const std::vector<Item> mixed = {trashed, archived, makeItem(ItemCategory::password, {pw("kxvbtmqz")})};
    // One of one active item is past the 40 % cap, so the full 25 applies. If all three items
    // counted, the share would be 1/3 and the cost 0.833 × 25, rounded to 21.
    EXPECT_THAT(Vudududuza::offlineReport(mixed).breakdown, ElementsAre(Line{Kind::weak, 1, 25}));
}

// Expected strings are in the form describe returns and in report order; an empty list means that
// the items must yield no finding at all.
struct FindingsCase {
    std::string_view name;
    std::vector<Item> items;
    std::vector<std::string> want;
};

Field concealed(std::string label, std::string value) {
    return Field::make(std::move(label), std::move(value), FieldKind::concealed);
}
Field totp(std::string value) { return Field::make("one-time password", std::move(value), FieldKind::totp); }
// The kind can be changed because it decides how the value is read: a monthYear field takes values
// such as 06/26, while a text field with an expiry label gives no finding.
Field date(std::string label, std::string value, FieldKind kind = FieldKind::date) {
    return Field::make(std::move(label), std::move(value), kind);
}
// Secure notes keep the two-factor check out of the way, so a case can look at passwords,
// addresses or dates alone.
Item note(std::vector<Field> fields, std::vector<std::string> urls = {}) {
    return makeItem(ItemCategory::secureNote, std::move(fields), std::move(urls));
}

TEST_F(VudududuzaTest, FindingsPerKind) {
    // All three rate as strong and differ from each other, so a case that uses them gets reuse
    // findings only where it repeats one on purpose.
    const std::string s0 = strong(0), s1 = strong(1), s2 = strong(2);
    const std::vector<FindingsCase> kCases = {
        {"two items sharing a password each say n = 2; a case difference is another password",
         {note({pw(s0)}), note({pw(s1)}), note({pw(s0)}), note({pw(text::uppercased(s1))})},
         {"0:reused:Used by 2 items", "2:reused:Used by 2 items"}},
        {"canonically equivalent passwords are one password",
         {note({pw("Caf\u00e9-Tq8#Zr?w!Lp3")}), note({pw("Cafe\u0301-Tq8#Zr?w!Lp3")})},
         {"0:reused:Used by 2 items", "1:reused:Used by 2 items"}},
        {"reuse groups come in the order of their first item",
         {note({pw(s2)}), note({pw(s1)}), note({pw(s0)}), note({pw(s0)}), note({pw(s1)}), note({pw(s2)})},
         {"0:reused:Used by 2 items", "5:reused:Used by 2 items", "1:reused:Used by 2 items",
          "4:reused:Used by 2 items", "2:reused:Used by 2 items", "3:reused:Used by 2 items"}},
        {"history plays no part", {[&] {
             // The lambda runs on the spot because the history has to be added after the item is
             // built. The old version holds the same password as the current one, so counting
             // history would make it look reused.
             Item i = note({pw(s0)});
             i.history.push_back(ItemVersion{now(), "old", {pw(s0)}, ""});
             return i;
         }()},
         {}},
        {"weak gives the level's title and comes right before the item's own two-factor finding",
         {login("password", {"https://accounts.google.com"}), note({pw("kxvbtmqz")})},
         {"0:weak:Very weak", "0:twoFactorAvailable:accounts.google.com supports two\u2011factor authentication",
          "1:weak:Weak"}},
        {"a concealed field stands in only when no field is labelled password",
         {note({concealed("PIN", "1234")}), note({concealed("PIN", ""), concealed("secret", "kxvbtmqz")})},
         {"0:weak:Very weak"}},
        {"an empty Password field leaves the item without audit password; http and expiry still count",
         {makeItem(ItemCategory::login,
                   {Field::make("Password", "", FieldKind::text), concealed("secret", "kxvbtmqz"),
                    date("Expires", "2026-01-31")},
                   {"http://github.com"}),
          note({pw("kxvbtmqz")})},
         {"1:weak:Weak", "0:unsecured:Website uses http://", "0:expired:Expires Jan 31, 2026"}},
        {"two-factor: host normalised, subdomains and three-label suffixes match",
         {login(s0, {"", "HTTPS://WWW.GitHub.com/settings"}), login(s1, {"gist.github.com"}),
          login(s2, {"https://www.amazon.co.uk/"})},
         {"0:twoFactorAvailable:github.com supports two\u2011factor authentication",
          "1:twoFactorAvailable:gist.github.com supports two\u2011factor authentication",
          "2:twoFactorAvailable:amazon.co.uk supports two\u2011factor authentication"}},
        {"two-factor: only the first totp field and the first non-empty website count",
         {makeItem(ItemCategory::login, {pw(s0), totp(""), totp("JBSWY3DPEHPK3PXP")}, {"github.com"}),
          makeItem(ItemCategory::login, {pw(s1), totp("JBSWY3DPEHPK3PXP")}, {"github.com"}),
          login(s2, {"https://", "github.com"})},
         {"0:twoFactorAvailable:github.com supports two\u2011factor authentication"}},
        {"two-factor: never for other categories, unknown sites or logins without a password",
         {makeItem(ItemCategory::password, {pw(s0)}, {"github.com"}), login(s1, {"example.com"}),
          makeItem(ItemCategory::login, {}, {"github.com"})},
         {}},
        {"plain http in any case, once per item; https or a leading blank is not",
         {note({}, {"HTTP://example.com", "http://example.org"}), note({}, {"https://example.com"}),
          note({}, {" http://example.com"}), note({}, {"ftp://example.com", "hTtP://x"})},
         {"0:unsecured:Website uses http://", "3:unsecured:Website uses http://"}},
        {"expiry: today's date is expired from midnight; within 60 days expiring",
         {note({date("Expires", "2026-06-15")}), note({date("Expires", "2026-06-16")}),
          note({date("Expires", "2026-08-14")}), note({date("Expires", "2026-08-15")})},
         {"0:expired:Expires Jun 15, 2026", "1:expiring:Expires Jun 16, 2026", "2:expiring:Expires Aug 14, 2026"}},
        {"expiry: labels containing expir in any case; other labels and empty values are skipped",
         {note({date("Expires on", "2026-01-02"), date("EXPIRATION", "2026-01-03"), date("Valid until", "2026-01-04"),
                date("expiry", "")})},
         {"0:expired:Expires on Jan 2, 2026", "0:expired:EXPIRATION Jan 3, 2026"}},
        {"expiry: day first when valid, month first otherwise; no date, no finding",
         {note({date("Expires", "03/04/2026"), date("Expires", "04/13/2026"), date("Expires", "13/25/2026"),
                date("Expires", "soon")})},
         {"0:expired:Expires Apr 3, 2026", "0:expired:Expires Apr 13, 2026"}},
        {"expiry: a far-future date that stands for never is no finding",
         {note({date("Expires", "12/31/9999"), date("Expires", "9999-12-31")})},
         {}},
        {"expiry: month and year runs to the start of the month's last day",
         {makeItem(ItemCategory::creditCard, {date("expiry date", "06/26", FieldKind::monthYear)}),
          makeItem(ItemCategory::creditCard, {date("expiry date", "05/2026", FieldKind::monthYear)}),
          makeItem(ItemCategory::creditCard, {date("expiry date", "07/26", FieldKind::text)})},
         {"0:expiring:expiry date Jun 30, 2026", "1:expired:expiry date May 31, 2026"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same vector goes to the audit and to describe, since the indexes in the expected
        // strings are positions in it. EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ(describe(Vudududuza::offlineReport(c.items).findings, c.items), c.want);
    }
}

// A month and year expires at the start of the month's last day, here 30 June 00:00 in New York,
// which is 04:00 UTC. The two checks sit one second before and one second after that moment; the
// exact instant is not pinned.
TEST_F(VudududuzaTest, MonthYearTurnsExpiredAtTheLastDaysMidnightInTheUsersZone) {
    const std::vector<Item> items = {note({date("Expires", "06/2026", FieldKind::monthYear)})};
    clock_.set(at("2026-06-30T03:59:59Z"));  // 23:59:59 on 29 June in New York
    EXPECT_THAT(describe(Vudududuza::offlineReport(items).findings, items),
                ElementsAre("0:expiring:Expires Jun 30, 2026"));
    // Moving the fixture's clock is enough to change the result, as the report is computed afresh
    // from the same items.
    clock_.set(at("2026-06-30T04:00:01Z"));
    EXPECT_THAT(describe(Vudududuza::offlineReport(items).findings, items),
                ElementsAre("0:expired:Expires Jun 30, 2026"));
}

// The inner settings take over from the fixture's en_US and New York until the test ends. The
// label still qualifies through the letters "expir" in its brackets, and is printed as it stands;
// only the date changes form, to 31.03.2026 instead of Mar 31, 2026.
TEST_F(VudududuzaTest, ExpiryDetailFollowsTheFormattingLocale) {
    text::ScopedLocaleSettings german("de_DE", "Europe/Berlin");
    const std::vector<Item> items = {note({date("Ablauf (expiry)", "2026-03-31")})};
    EXPECT_THAT(describe(Vudududuza::offlineReport(items).findings, items),
                ElementsAre("0:expired:Ablauf (expiry) 31.03.2026"));
}

// The flag selects between two separate sets of patterns: a full date is refused when month and
// year is asked for, and 04/27 is refused when it is not. An empty optional as the expected value
// means the text must not parse.
TEST_F(VudududuzaTest, ParseDateReadsTheFixedPatternsAtMidnightInTheUsersZone) {
    struct Case {
        std::string_view value;
        bool monthYear;
        std::optional<std::string_view> want;
    };
    // Midnight in New York is 04:00 UTC in summer and 05:00 UTC in winter, which explains the two
    // hours below. Month and year values resolve to the last day, so 02/28 is February 2028, a
    // leap year, and gives the 29th. Two-digit years do not all land in this century: 28 becomes
    // 2028 but 99 becomes 1999.
    const Case kCases[] = {
        {"2027-04-03", false, "2027-04-03T04:00:00Z"},
        {"03/04/2027", false, "2027-04-03T04:00:00Z"},
        {"04/13/2027", false, "2027-04-13T04:00:00Z"},
        {"2027/04/03", false, "2027-04-03T04:00:00Z"},
        {"3 Apr 2027", false, "2027-04-03T04:00:00Z"},
        {"Apr 3, 2027", false, "2027-04-03T04:00:00Z"},
        {"2027-01-15", false, "2027-01-15T05:00:00Z"},  // winter time
        {" \t2027-04-03\t ", false, "2027-04-03T04:00:00Z"},
        {"2027-04-03\n", false, std::nullopt},  // line breaks are not trimmed
        {"13/25/2027", false, std::nullopt},
        {"2027-02-30", false, std::nullopt},
        {"2027-04-03x", false, std::nullopt},
        {"2027-04", false, std::nullopt},
        {"", false, std::nullopt},
        {"04/27", true, "2027-04-30T04:00:00Z"},
        {"04/2027", true, "2027-04-30T04:00:00Z"},
        {"2027-04", true, "2027-04-30T04:00:00Z"},
        {"0427", true, "2027-04-30T04:00:00Z"},
        {"04-2027", true, "2027-04-30T04:00:00Z"},
        {"02/28", true, "2028-02-29T05:00:00Z"},
        {"12/99", true, "1999-12-31T05:00:00Z"},
        {"13/27", true, std::nullopt},
        {"9999-12-31", false, "9999-12-31T05:00:00Z"},
        {"12/9999", true, "9999-12-31T05:00:00Z"},
        {"2027-04-03", true, std::nullopt},
        {"04/27", false, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const std::optional<Timestamp> got = Vudududuza::parseDate(c.value, c.monthYear);
        // Must come before the dereferences below: once both sides agree on having a value,
        // checking got alone also covers want. As an ASSERT it ends the whole test, so later cases
        // do not run after a failure here.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(formatISO8601(*got), *c.want);
        }
    }
}

// A day whose midnight is skipped starts at the first moment that exists: in Santiago 01:00 at
// UTC-3, which is 04:00 UTC. In Havana midnight comes twice, at 04:00 and 05:00 UTC, and the
// earlier one is wanted. The value 08/09/2024 also guards the pattern order: if the missing
// midnight made the day-first reading fail, the month-first one would turn it into 9 August.
TEST_F(VudududuzaTest, ParseDateStartsTheDayWhereClocksSkipOrRepeatMidnight) {
    struct Case {
        std::string_view zone, value;
        bool monthYear;
        std::string_view want;
    };
    const Case kCases[] = {
        // Chile springs forward from 00:00 to 01:00 on 8 September 2024: the day still parses, day first.
        {"America/Santiago", "2024-09-08", false, "2024-09-08T04:00:00Z"},
        {"America/Santiago", "08/09/2024", false, "2024-09-08T04:00:00Z"},
        {"America/Santiago", "Sep 8, 2024", false, "2024-09-08T04:00:00Z"},
        // Cuba falls back from 01:00 to 00:00 on 3 November 2024: the first of the two midnights.
        {"America/Havana", "2024-11-03", false, "2024-11-03T04:00:00Z"},
        // Paraguay skipped midnight on 1 October 2023; the card's last day still starts at midnight.
        {"America/Asuncion", "10/23", true, "2023-10-31T03:00:00Z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::string(c.value));
        // Declared inside the loop so that each case has its own zone, in place of the fixture's
        // New York, only while its value is parsed and checked.
        text::ScopedLocaleSettings zone("en_US", c.zone);
        const std::optional<Timestamp> got = Vudududuza::parseDate(c.value, c.monthYear);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(formatISO8601(*got), c.want);
    }
}

TEST_F(VudududuzaTest, DismissalsRemoveOnlyThatKindOnThatItem) {
    Item weakAndHttp = note({pw("kxvbtmqz")}, {"http://example.com"});
    // Names must equal the raw value exactly: "weak" takes effect, "Unsecured" does not because of
    // its capital, and an unknown name is ignored rather than treated as an error.
    weakAndHttp.dismissedFindings = {"weak", "Unsecured", "noSuchKind"};
    Item weakToo = note({pw("qzvbtmkx")});
    const std::vector<Item> items = {weakAndHttp, weakToo};

    const VudududuzaReport report = Vudududuza::offlineReport(items);

    EXPECT_THAT(describe(report.findings, items), ElementsAre("1:weak:Weak", "0:unsecured:Website uses http://"));
    // The breakdown is made after dismissals, so one weak item is left, not two. One of two items
    // is 50 %, above the 40 % cap, so both kinds cost their maximum: 100 - 25 - 5 = 70.
    EXPECT_THAT(report.breakdown, ElementsAre(Line{Kind::weak, 1, 25}, Line{Kind::unsecured, 1, 5}));
    EXPECT_EQ(report.score, 70);
}

TEST(VudududuzaDismissalsTest, FirstItemOfAnIdWinsAndUnknownItemsKeepTheirFindings) {
    Item first;
    first.id = Uuid::random();
    first.dismissedFindings = {"weak"};
    // Copying keeps the id, which gives two items that claim the same findings but dismiss
    // different kinds.
    Item sameId = first;
    sameId.dismissedFindings = {"reused"};
    const Uuid stranger = Uuid::random();
    const std::vector<VudududuzaReport::Finding> findings = {
        {Kind::reused, first.id, "Used by 2 items"}, {Kind::weak, first.id, "Weak"}, {Kind::weak, stranger, "Weak"}};

    // Only the first item's list counts. If the lists were merged or the last one won, the reused
    // finding would be gone as well. The rest keep their order.
    EXPECT_THAT(Vudududuza::applyDismissals(findings, std::vector<Item>{first, sameId}),
                ElementsAre(findings[0], findings[2]));
    EXPECT_EQ(Vudududuza::applyDismissals(findings, {}), findings);
}

// Each finding gets an id of its own, so the count given is also the number of distinct items
// affected. Breakdown and score are not filled in; the scoring functions work from the findings.
VudududuzaReport reportOf(std::vector<std::pair<Kind, int>> kindsAndItemCounts) {
    VudududuzaReport r;
    for (auto [kind, count] : kindsAndItemCounts)
        for (int i = 0; i < count; ++i) r.findings.push_back({kind, Uuid::random(), ""});
    return r;
}

TEST(VudududuzaScoreTest, PointsScaleWithTheShareOfItemsAndStayWithin0To100) {
    // One unsecured item among 1000: 0.0125 rounds to 0 and is raised to 1.
    EXPECT_THAT(Vudududuza::scoreBreakdown(reportOf({{Kind::unsecured, 1}}), 1000),
                ElementsAre(Line{Kind::unsecured, 1, 1}));
    EXPECT_EQ(Vudududuza::computeScore(reportOf({{Kind::unsecured, 1}}), 1000), 99);

    // Every kind at 40 % or more: each costs its maximum, and the score bottoms out at 0.
    VudududuzaReport all;
    for (Kind k : allFindingKinds()) all.findings.push_back({k, Uuid::random(), ""});
    std::vector<Line> full;
    // The expected lines are built in the order of allFindingKinds and compared as a vector, so
    // this also fixes the order of the breakdown.
    for (Kind k : allFindingKinds()) full.push_back({k, 1, Vudududuza::maxPenalty(k)});
    EXPECT_EQ(Vudududuza::scoreBreakdown(all, 2), full);
    EXPECT_EQ(Vudududuza::computeScore(all, 2), 0);

    // Without compromised the audit cannot fall below 40.
    VudududuzaReport offline = reportOf({{Kind::weak, 5}, {Kind::reused, 5}, {Kind::unsecured, 5},
                                         {Kind::twoFactorAvailable, 5}, {Kind::expiring, 5}, {Kind::expired, 5}});
    // The six kinds left have maximums that add up to 60, which puts the 40 for compromised out of
    // reach of this report.
    EXPECT_EQ(Vudududuza::computeScore(offline, 5), 40);

    // Halves round away from zero: 1 of 4 expired is 0.625 × 3 = 1.875 → 2; 1 of 8 weak 0.3125 × 25 = 7.8125 → 8;
    // 3 of 20 reused 0.375 × 20 = 7.5 → 8.
    EXPECT_THAT(Vudududuza::scoreBreakdown(reportOf({{Kind::expired, 1}}), 4), ElementsAre(Line{Kind::expired, 1, 2}));
    EXPECT_THAT(Vudududuza::scoreBreakdown(reportOf({{Kind::weak, 1}}), 8), ElementsAre(Line{Kind::weak, 1, 8}));
    EXPECT_THAT(Vudududuza::scoreBreakdown(reportOf({{Kind::reused, 3}}), 20), ElementsAre(Line{Kind::reused, 3, 8}));

    // A total below 1 counts as 1; the stored breakdown is not read.
    VudududuzaReport stale = reportOf({{Kind::weak, 1}});
    stale.breakdown = {Line{Kind::compromised, 9, 40}};
    // Raising the total to 1 avoids dividing by 0 and makes the share 1 of 1, so weak costs its
    // full 25. Had the stale line been used, compromised would appear with 40 instead.
    EXPECT_THAT(Vudududuza::scoreBreakdown(stale, 0), ElementsAre(Line{Kind::weak, 1, 25}));
    EXPECT_EQ(Vudududuza::computeScore(stale, -3), 75);
}

TEST(VudududuzaScoreTest, LinesCountDistinctItems) {
    const Uuid id = Uuid::random();
    VudududuzaReport r;
    r.findings = {{Kind::expired, id, "a"}, {Kind::expired, id, "b"}};
    // Two expired fields on one item count once: 0.1 / 0.4 × 3 = 0.75, rounded to 1. Counted
    // twice, they would give 1.5 and cost 2.
    EXPECT_THAT(Vudududuza::scoreBreakdown(r, 10), ElementsAre(Line{Kind::expired, 1, 1}));
}

TEST(VudududuzaKindTest, RawValuesIdsAndPenalties) {
    std::int64_t sum = 0;
    for (Kind k : allFindingKinds()) {
        SCOPED_TRACE(rawValue(k));
        EXPECT_EQ(findingKindFromRaw(rawValue(k)), k);
        sum += Vudududuza::maxPenalty(k);
    }
    // The maximums must add up to exactly 100 for the worst report to reach 0; raising one means
    // lowering another.
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(rawValue(Kind::twoFactorAvailable), "twoFactorAvailable");
    // Raw values are matched with case, and text that is no kind gives an empty optional.
    EXPECT_EQ(findingKindFromRaw("Weak"), std::nullopt);
    EXPECT_EQ(findingKindFromRaw(""), std::nullopt);

    const Uuid id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The id joins raw kind and item id and leaves out the detail. The id was parsed from lower
    // case but is written in upper case, so text comparisons have to expect that form.
    EXPECT_EQ((VudududuzaReport::Finding{Kind::expired, id, "x"}.id()), "expired:E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ((Line{Kind::reused, 2, 3}.id()), "reused");
    // The hash is that of the raw text, so renaming a raw value changes it too.
    EXPECT_EQ(std::hash<Kind>{}(Kind::weak), std::hash<std::string_view>{}("weak"));
}

TEST(VudududuzaTwoFactorSitesTest, EightyDistinctLowerCaseRegistrableDomains) {
    const auto sites = Vudududuza::twoFactorSites();
    EXPECT_EQ(sites.size(), 80u);
    // A set drops repeats, so an equal size proves that no domain is listed twice.
    EXPECT_EQ(std::set<std::string_view>(sites.begin(), sites.end()).size(), 80u);
    for (std::string_view s : sites) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }));
        // An entry with a subdomain in front would be cut down to something shorter here and fail.
        EXPECT_EQ(DomainMatcher::registrableDomain(s), s);
        EXPECT_TRUE(Vudududuza::isTwoFactorSite(s));
    }
    EXPECT_FALSE(Vudududuza::isTwoFactorSite("GitHub.com"));
}

}  // namespace
}  // namespace quenvar
