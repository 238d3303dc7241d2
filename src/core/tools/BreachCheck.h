#pragma once
// The breached-password check: for each item password, only the first five hex digits of its SHA-1
// leave the machine (a k-anonymity range query); the other 35 are looked up in the service's reply.
// Networked and blocking; compromisedPasswordsAsync runs it on a thread of its own. Requests are
// strictly one at a time, and nothing outlives a call.

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Item.h"
#include "tools/Vudududuza.h"
#include "util/Uuid.h"

namespace quenvar {

/// Where and how the range service is asked.
struct BreachCheckSettings {
    /// The public Pwned Passwords range service.
    static constexpr std::string_view kDefaultBaseAddress = "https://api.pwnedpasswords.com";

    /// Scheme and host (and optional port and path) in front of "/range/<prefix>". Must be https://,
    /// or http:// to a loopback host only.
    std::string baseAddress{kDefaultBaseAddress};
    /// Whole-request limit per prefix.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

/// What one run found: the compromised findings in item order, and the items whose password could
/// not be checked (a failed request or a reply that was not a range list), so that a caller never
/// takes an unchecked password for a safe one.
struct BreachCheckResult {
    std::vector<VudududuzaReport::Finding> findings;
    std::vector<Uuid> uncheckedItemIds;

    friend bool operator==(const BreachCheckResult&, const BreachCheckResult&) = default;
};

namespace BreachCheck {

/// A range reply: suffix (35 upper-case hex digits as sent) to the number of times it was seen.
using RangeTable = std::unordered_map<std::string, std::int64_t>;

/// Replies larger than this are refused: a real one is some 40 KB even with padding.
inline constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;

/// A parsed reply. `wellFormedLines` counts every "suffix:count" line, padding (count 0) included,
/// which tells a range list from an error or proxy page.
struct ParsedRange {
    RangeTable table;
    std::size_t wellFormedLines = 0;
};

/// Reads a range reply: one "suffix:count" per line, any Unicode line break; counts below 1, and
/// lines that are not exactly two non-empty pieces around ":" with a whole number (blanks and tabs
/// around it allowed) are dropped; a later line for a suffix replaces an earlier one.
ParsedRange parseRangeReply(std::string_view body);

/// The address for one prefix: the base address without trailing "/", then "/range/" and the
/// prefix. None when the base is not https://, or http:// to 127.0.0.1, localhost or [::1].
std::optional<std::string> rangeAddress(std::string_view baseAddress, std::string_view prefix);

/// Finds which of the items' passwords appear in the breach corpus (items are neither filtered nor
/// dismissals applied). Never throws; a failure costs only the items whose prefix failed, and a
/// failed prefix is asked again for the next item that needs it.
BreachCheckResult check(std::vector<Item> items, const BreachCheckSettings& settings = {});

}  // namespace BreachCheck

namespace Vudududuza {

/// The `compromised` findings of BreachCheck::check, in item order.
std::vector<Finding> compromisedPasswords(std::vector<Item> items, const BreachCheckSettings& settings = {});

/// BreachCheck::check on a thread of its own, over its own copy of the items.
std::future<BreachCheckResult> compromisedPasswordsAsync(std::vector<Item> items, BreachCheckSettings settings = {});

}  // namespace Vudududuza
}  // namespace quenvar
