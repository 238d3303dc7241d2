#pragma once
// The Vudududuza audit: one finding per problem and item (weak, reused, plain-HTTP, two-factor
// available, expiring or expired), minus the kinds the user dismissed, scored 0-100 with a per-kind
// breakdown. Offline, synchronous, reads only its argument, the clock, the formatting locale and the
// time zone. The `compromised` kind comes from the breached-password check (BreachCheck.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Item.h"
#include "util/Time.h"
#include "util/Uuid.h"

namespace quenvar {

struct VudududuzaReport {
    struct Finding {
        /// In kind order: the order of the breakdown.
        enum class Kind { compromised, weak, reused, unsecured, twoFactorAvailable, expiring, expired };

        Kind kind = Kind::weak;
        Uuid itemId;
        /// The user-visible explanation.
        std::string detail;

        /// Raw kind, ":" and the upper-case item id.
        std::string id() const;

        friend bool operator==(const Finding&, const Finding&) = default;
    };

    struct ScoreLine {
        Finding::Kind kind = Finding::Kind::weak;
        /// Distinct items with at least one finding of this kind.
        std::int64_t count = 0;
        /// Deducted from 100; at least 1.
        std::int64_t points = 0;

        /// The kind's raw value.
        std::string_view id() const;

        friend bool operator==(const ScoreLine&, const ScoreLine&) = default;
    };

    std::vector<Finding> findings;
    std::int64_t score = 100;
    std::vector<ScoreLine> breakdown;

    /// This report's findings of one kind, in report order.
    std::vector<Finding> items(Finding::Kind kind) const;

    friend bool operator==(const VudududuzaReport&, const VudududuzaReport&) = default;
};

/// The seven kinds in kind order.
std::span<const VudududuzaReport::Finding::Kind> allFindingKinds();
/// The case name ("twoFactorAvailable").
std::string_view rawValue(VudududuzaReport::Finding::Kind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<VudududuzaReport::Finding::Kind> findingKindFromRaw(std::string_view raw);

namespace Vudududuza {

using Finding = VudududuzaReport::Finding;
using ScoreLine = VudududuzaReport::ScoreLine;

/// Audits the active items (not trashed, not archived) and scores them. Never fails.
VudududuzaReport offlineReport(std::span<const Item> items);

/// The findings that survive the dismissals recorded on `items`, in their order. When two items
/// share an id the first one's dismissals count; findings of items not in the list stay.
std::vector<Finding> applyDismissals(std::span<const Finding> findings, std::span<const Item> items);

/// One line per kind present in the report's findings, in kind order, over `total` items (at least 1).
std::vector<ScoreLine> scoreBreakdown(const VudududuzaReport& report, std::int64_t total);

/// 100 minus the points of scoreBreakdown(report, total), kept within 0...100.
std::int64_t computeScore(const VudududuzaReport& report, std::int64_t total);

/// The most a kind can cost; the seven add up to 100.
std::int64_t maxPenalty(Finding::Kind kind);

/// True when the registrable domain is one of the built-in sites known to offer two-factor sign-in.
bool isTwoFactorSite(std::string_view registrableDomain);
/// The 80 built-in two-factor sites (lower-case ASCII registrable domains).
std::span<const std::string_view> twoFactorSites();

/// Reads an expiry field's value: day-precise patterns, or month-and-year ones when `monthYear`
/// (then the start of the month's last day). Midnight in the current time zone; none when no
/// pattern accepts the value.
std::optional<Timestamp> parseDate(std::string_view value, bool monthYear);

}  // namespace Vudududuza
}  // namespace quenvar

template <>
struct std::hash<quenvar::VudududuzaReport::Finding::Kind> {
    std::size_t operator()(quenvar::VudududuzaReport::Finding::Kind kind) const noexcept;
};
template <>
struct std::hash<quenvar::VudududuzaReport::Finding> {
    std::size_t operator()(const quenvar::VudududuzaReport::Finding& f) const noexcept;
};
template <>
struct std::hash<quenvar::VudududuzaReport::ScoreLine> {
    std::size_t operator()(const quenvar::VudududuzaReport::ScoreLine& s) const noexcept;
};
template <>
struct std::hash<quenvar::VudududuzaReport> {
    std::size_t operator()(const quenvar::VudududuzaReport& r) const noexcept;
};
