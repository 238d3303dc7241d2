/*
 * Turns a list of items into findings and the findings into a score. offlineReport keeps the
 * active items, runs the reuse, strength and two-factor checks on those that have a password, then
 * the http and expiry checks on all active ones. Dismissals are removed before scoring, so a
 * dismissed finding costs nothing. The score is derived from the same per-kind breakdown the
 * report carries. Raw kind names tie the parts together: they form finding ids, match stored
 * dismissals and feed the hashes. No state outlives a call.
 */
#include "tools/Vudududuza.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "model/DomainMatcher.h"
#include "model/FieldKind.h"
#include "model/ItemCategory.h"
#include "platform/Clock.h"
#include "text/LocaleFormat.h"
#include "text/Unicode.h"
#include "tools/PasswordStrength.h"

namespace quenvar {
namespace {

using Kind = VudududuzaReport::Finding::Kind;
using Finding = VudududuzaReport::Finding;
using ScoreLine = VudududuzaReport::ScoreLine;

// The maxima add up to 100 (40 + 25 + 20 + 5 + 5 + 2 + 3), so the score reaches 0 only when every
// kind costs its full maximum. The raw names are compared with the strings in an item's
// dismissedFindings; renaming one would stop existing dismissals from matching.
constexpr struct {
    Kind kind;
    std::string_view raw;
    std::int64_t maxPenalty;
} kKinds[] = {
    {Kind::compromised, "compromised", 40}, {Kind::weak, "weak", 25},
    {Kind::reused, "reused", 20},           {Kind::unsecured, "unsecured", 5},
    {Kind::twoFactorAvailable, "twoFactorAvailable", 5},
    {Kind::expiring, "expiring", 2},        {Kind::expired, "expired", 3},
};

// scoreBreakdown walks this array, so its order is the order of the lines, and a kind left out
// here would cost nothing.
constexpr Kind kAllKinds[] = {Kind::compromised, Kind::weak,     Kind::reused, Kind::unsecured,
                              Kind::twoFactorAvailable, Kind::expiring, Kind::expired};

constexpr auto kExpiringWindow = std::chrono::seconds(5'184'000);  // 60 days

// U+2011 NON-BREAKING HYPHEN keeps "two‑factor" on one line.
constexpr std::string_view kTwoFactorSuffix = " supports two\u2011factor authentication";

// The result depends on the order of the calls, which suits vectors, whose equality depends on
// order too.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The value the audit rates: the "password" field's, else the first concealed field's; none when
// empty. The same rule as Item::password().
std::optional<std::string> auditPassword(const Item& item) { return item.password(); }

// Expiry values are read under fixed patterns; the parsers are built once per report, on first need.
class ExpiryDateReader {
public:
    // The flag picks one of two independent parsers, so a month-and-year value is not tried
    // against the day patterns, nor the reverse.
    std::optional<Timestamp> read(std::string_view value, bool monthYear) {
        auto& parser = monthYear ? monthYear_ : day_;
        if (!parser) {
            parser = monthYear ? std::make_unique<text::PosixDateParser>(std::vector<std::string_view>{
                                     "MM/yy", "MM/yyyy", "yyyy-MM", "MMyy", "MM-yyyy"})
                               : std::make_unique<text::PosixDateParser>(std::vector<std::string_view>{
                                     "yyyy-MM-dd", "dd/MM/yyyy", "MM/dd/yyyy", "yyyy/MM/dd", "d MMM yyyy",
                                     "MMM d, yyyy"});
        }
        const std::optional<Timestamp> parsed = parser->parse(text::trimWhitespace(value));
        // Day-precise dates are returned as parsed; only month-and-year values move on to the end
        // of their month.
        if (!parsed || !monthYear) return parsed;
        // A card is good through the whole month: count from the start of its last day. Calendar
        // arithmetic keeps the time of day, which is not midnight when the 1st began late (clocks skipped
        // midnight), hence the final start of day.
        if (!calendar_) calendar_ = std::make_unique<text::LocalCalendar>();
        // One month forward, then one day back: "02/2027" parses as 1 February 2027, becomes 1
        // March, then 28 February. This finds the last day without a table of month lengths or a
        // leap-year test.
        const std::optional<Timestamp> lastDay = calendar_->addMonthsAndDays(*parsed, 1, -1);
        // If the calendar step fails, the parsed start of the month is still returned, so a
        // readable value is not lost.
        if (!lastDay) return parsed;
        return calendar_->startOfDay(*lastDay).value_or(*lastDay);
    }

private:
    // Filled in by read on demand, so a reader changes while it is used and must not be shared
    // between threads without a lock.
    std::unique_ptr<text::PosixDateParser> day_, monthYear_;
    std::unique_ptr<text::LocalCalendar> calendar_;
};

// The two vectors run in parallel: passwords[i] belongs to audited[i], so they must have the same
// length.
void appendReuse(const std::vector<const Item*>& audited, const std::vector<std::string>& passwords,
                 std::vector<Finding>& out) {
    // Groups keyed by the NFC form (ASCII is its own), so canonically equivalent passwords count as one; groups are
    // visited in the order of their first item, which keeps reports stable from run to run.
    std::unordered_map<std::string, std::size_t> groupOf;
    std::vector<std::vector<const Item*>> groups;
    for (std::size_t i = 0; i < audited.size(); ++i) {
        const std::string& pw = passwords[i];
        const bool ascii = std::all_of(pw.begin(), pw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // groups.size() is the index a new group will get. For a known password try_emplace
        // ignores it and yields the earlier index. Passwords A, B, A give group 0 with items 0 and
        // 2, and group 1 with item 1.
        auto [it, inserted] = groupOf.try_emplace(ascii ? pw : text::nfc(pw), groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(audited[i]);
    }
    for (const auto& group : groups) {
        if (group.size() < 2) continue;
        // The number includes the item itself and is fixed before dismissals are applied, so
        // dismissing reuse on one item does not lower the number shown on the others.
        const std::string detail = "Used by " + std::to_string(group.size()) + " items";
        for (const Item* item : group) out.push_back({Kind::reused, item->id, detail});
    }
}

std::vector<Finding> dismissalsApplied(std::span<const Finding> findings, const std::vector<const Item*>& items) {
    // The first item of an id decides, even one that dismissed nothing.
    std::unordered_map<Uuid, const std::vector<std::string>*> dismissed;
    // try_emplace leaves an existing entry alone, which is what makes the first item win. The map
    // only borrows the items' vectors, so the items must outlive this call.
    for (const Item* item : items) dismissed.try_emplace(item->id, &item->dismissedFindings);
    std::vector<Finding> out;
    out.reserve(findings.size());
    for (const Finding& f : findings) {
        const auto it = dismissed.find(f.itemId);
        if (it != dismissed.end()) {
            const std::vector<std::string>& kinds = *it->second;
            // Matching is by kind, not by single finding: dismissing "expired" on an item hides
            // the findings for all its expired fields.
            if (std::find(kinds.begin(), kinds.end(), rawValue(f.kind)) != kinds.end()) continue;
        }
        out.push_back(f);
    }
    return out;
}

// Labels are nearly always ASCII; only others need the full Unicode lower-casing.
bool isExpiryLabel(std::string_view label) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    if (std::all_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(label);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The stem matches anywhere in the label, so "Expires", "Expiry date" and "Card
        // expiration" all count.
        return lower.find("expir") != std::string::npos;
    }
    return text::lowercased(label).find("expir") != std::string::npos;
}

// Yields a finding only for a login that has no filled one-time-code field and whose website is on
// the built-in list.
std::optional<Finding> twoFactorFinding(const Item& item) {
    if (item.category != ItemCategory::login) return std::nullopt;
    // A one-time-code field left empty does not count as set up, so such an item can still get the
    // finding.
    if (auto totp = item.field(FieldKind::totp); totp && !totp->value.empty()) return std::nullopt;
    // Only the first non-empty address is considered; a listed site further down the item's
    // addresses gives no finding.
    const auto website = std::find_if(item.urls.begin(), item.urls.end(), [](const auto& u) { return !u.empty(); });
    if (website == item.urls.end()) return std::nullopt;
    const std::optional<std::string> host = DomainMatcher::host(*website);
    if (!host || !Vudududuza::isTwoFactorSite(DomainMatcher::registrableDomain(*host))) return std::nullopt;
    // The lookup uses the registrable domain but the text shows the full host: "mail.google.com"
    // is found through "google.com" and named as "mail.google.com".
    return Finding{Kind::twoFactorAvailable, item.id, *host + std::string(kTwoFactorSuffix)};
}

}  // namespace

// The detail is not part of the id, so two expired fields on one item give findings with the same
// id.
std::string VudududuzaReport::Finding::id() const { return std::string(rawValue(kind)) + ":" + itemId.upper(); }

std::string_view VudududuzaReport::ScoreLine::id() const { return rawValue(kind); }

std::vector<VudududuzaReport::Finding> VudududuzaReport::items(Finding::Kind kind) const {
    std::vector<Finding> out;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(out),
                 [kind](const Finding& f) { return f.kind == kind; });
    return out;
}

std::span<const VudududuzaReport::Finding::Kind> allFindingKinds() { return kAllKinds; }

std::string_view rawValue(VudududuzaReport::Finding::Kind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.raw;
    // A value outside the table gives an empty view. Otherwise the view points to a literal and
    // stays valid for the whole program.
    return {};
}

std::optional<VudududuzaReport::Finding::Kind> findingKindFromRaw(std::string_view raw) {
    for (const auto& k : kKinds)
        if (k.raw == raw) return k.kind;
    return std::nullopt;
}

namespace Vudududuza {

std::int64_t maxPenalty(Finding::Kind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.maxPenalty;
    return 0;
}

// Builds a new reader, and with it a new parser, on each call; offlineReport keeps one reader for
// its whole loop instead.
std::optional<Timestamp> parseDate(std::string_view value, bool monthYear) {
    return ExpiryDateReader().read(value, monthYear);
}

std::vector<Finding> applyDismissals(std::span<const Finding> findings, std::span<const Item> items) {
    std::vector<const Item*> pointers;
    pointers.reserve(items.size());
    for (const Item& item : items) pointers.push_back(&item);
    return dismissalsApplied(findings, pointers);
}

std::vector<ScoreLine> scoreBreakdown(const VudududuzaReport& report, std::int64_t total) {
    // Keeps the division below defined when the caller passes 0 or a negative total.
    const std::int64_t t = std::max<std::int64_t>(total, 1);
    std::vector<ScoreLine> lines;
    for (Kind kind : kAllKinds) {
        // A set of ids, so an item with two expiring fields counts once.
        std::unordered_set<Uuid> affected;
        for (const Finding& f : report.findings)
            if (f.kind == kind) affected.insert(f.itemId);
        if (affected.empty()) continue;
        const auto count = static_cast<std::int64_t>(affected.size());
        // Share of items × 2.5, capped at 1, then × the kind's maximum: a kind costs its full
        // maximum once it touches 40 % of the items. The order of these steps fixes the rounding.
        const double share = static_cast<double>(count) / static_cast<double>(t) * 2.5;
        // With 2 weak items of 10 the share is 0.5 and the result 12.5, which std::round takes
        // away from zero to 13. With 5 of 10 the share is 1.25, capped to 1, for the full 25.
        const double scaled = std::min(share, 1.0) * static_cast<double>(maxPenalty(kind));
        // The floor of 1 keeps a rare problem visible in the score: one expiring item of 200
        // scales to 0.025 and rounds to 0, yet costs 1 point.
        const auto points = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(scaled)), 1);
        lines.push_back({kind, count, points});
    }
    return lines;
}

// Works from the report's findings and does not read its breakdown field, so findings must be
// filled in first. Lines of 13 and 3 points give 84.
std::int64_t computeScore(const VudududuzaReport& report, std::int64_t total) {
    std::int64_t penalty = 0;
    for (const ScoreLine& line : scoreBreakdown(report, total)) penalty += line.points;
    return std::clamp<std::int64_t>(100 - penalty, 0, 100);
}

// Findings come out in the order of the checks: reuse first, then weak and two-factor item by
// item, then http, then expiry. The vectors of pointers refer to the caller's items and are
// dropped on return.
VudududuzaReport offlineReport(std::span<const Item> items) {
    std::vector<const Item*> active;
    active.reserve(items.size());
    for (const Item& item : items)
        if (item.isActive()) active.push_back(&item);

    std::vector<const Item*> audited;
    std::vector<std::string> passwords;
    for (const Item* item : active) {
        // Both vectors grow together here, which keeps the pairing appendReuse relies on. An item
        // without a password is skipped by the reuse, strength and two-factor checks.
        if (auto pw = auditPassword(*item)) {
            audited.push_back(item);
            passwords.push_back(std::move(*pw));
        }
    }

    std::vector<Finding> findings;
    appendReuse(audited, passwords, findings);

    for (std::size_t i = 0; i < audited.size(); ++i) {
        const PasswordStrength strength = PasswordStrength::evaluate(passwords[i]);
        if (strength.score <= 1) findings.push_back({Kind::weak, audited[i]->id, std::string(rawValue(strength.level))});
        if (auto f = twoFactorFinding(*audited[i])) findings.push_back(std::move(*f));
    }

    for (const Item* item : active) {
        // any_of stops at the first match, so an item gets one finding however many of its
        // addresses use http.
        if (std::any_of(item->urls.begin(), item->urls.end(), [](const auto& u) { return DomainMatcher::isInsecure(u); }))
            findings.push_back({Kind::unsecured, item->id, "Website uses http://"});
    }

    // Read once, so all fields are judged against the same moment.
    const Timestamp current = now();
    ExpiryDateReader dates;
    std::unique_ptr<text::MediumDateFormatter> dateText;
    for (const Item* item : active) {
        for (const Field& field : item->fields) {
            // The label test comes first, so date parsing, with the parsers it builds, is spent
            // only on fields that look like an expiry.
            if (field.value.empty() || !isExpiryLabel(field.label)) continue;
            const std::optional<Timestamp> date = dates.read(field.value, field.kind == FieldKind::monthYear);
            if (!date) continue;
            Kind kind;
            // The past is tested first because a past date would also satisfy the window test. A
            // date equal to the current moment is expiring; one exactly 60 days ahead gives no
            // finding.
            if (*date < current)
                kind = Kind::expired;
            else if (*date < current + kExpiringWindow)
                kind = Kind::expiring;
            else
                continue;
            if (!dateText) dateText = std::make_unique<text::MediumDateFormatter>();
            findings.push_back({kind, item->id, field.label + " " + dateText->format(*date)});
        }
    }

    VudududuzaReport report;
    report.findings = dismissalsApplied(findings, active);
    // Counts all active items, including those without a password, so they lower the share each
    // kind affects.
    const auto total = std::max<std::int64_t>(static_cast<std::int64_t>(active.size()), 1);
    report.breakdown = scoreBreakdown(report, total);
    report.score = computeScore(report, total);
    return report;
}

}  // namespace Vudududuza
}  // namespace quenvar

std::size_t std::hash<quenvar::VudududuzaReport::Finding::Kind>::operator()(
    quenvar::VudududuzaReport::Finding::Kind kind) const noexcept {
    // Hashes the raw name, so the value follows the table's text and not the enum's numbering.
    return std::hash<std::string_view>{}(quenvar::rawValue(kind));
}

std::size_t std::hash<quenvar::VudududuzaReport::Finding>::operator()(
    const quenvar::VudududuzaReport::Finding& f) const noexcept {
    // Covers the same three fields the defaulted equality compares, so equal findings hash alike.
    std::size_t h = std::hash<quenvar::VudududuzaReport::Finding::Kind>{}(f.kind);
    h = quenvar::combine(h, std::hash<quenvar::Uuid>{}(f.itemId));
    return quenvar::combine(h, std::hash<std::string>{}(f.detail));
}

std::size_t std::hash<quenvar::VudududuzaReport::ScoreLine>::operator()(
    const quenvar::VudududuzaReport::ScoreLine& s) const noexcept {
    std::size_t h = std::hash<quenvar::VudududuzaReport::Finding::Kind>{}(s.kind);
    h = quenvar::combine(h, std::hash<std::int64_t>{}(s.count));
    return quenvar::combine(h, std::hash<std::int64_t>{}(s.points));
}

std::size_t std::hash<quenvar::VudududuzaReport>::operator()(const quenvar::VudududuzaReport& r) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(r.score);
    // Findings and lines are mixed in sequence: the same findings in another order make an unequal
    // report and normally another hash.
    for (const auto& f : r.findings) h = quenvar::combine(h, std::hash<quenvar::VudududuzaReport::Finding>{}(f));
    for (const auto& s : r.breakdown) h = quenvar::combine(h, std::hash<quenvar::VudududuzaReport::ScoreLine>{}(s));
    return h;
}
