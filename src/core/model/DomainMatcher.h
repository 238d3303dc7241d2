#pragma once
// Site matching for website entries: the normalised host of what the user typed, the registrable
// domain of a host, whether an entry belongs to the site a client is on, and the plain-HTTP test.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::DomainMatcher {

/// The host of a website text (trimmed, lower-cased, "https://" assumed when it has no "://",
/// port/userinfo/path dropped, one leading "www." removed), or none when the text is empty or
/// names no host. The host "www." alone yields the empty text.
std::optional<std::string> host(std::string_view url);

/// The last two labels of a host, or three under a known two-label suffix ("co.uk"); fewer than
/// three labels leaves the text as given. No trimming or case change.
std::string registrableDomain(std::string_view host);

/// True when the item's website has `pageHost` as host or shares its registrable domain. The page
/// host is taken as already normalised.
bool matches(std::string_view itemURL, std::string_view pageHost);

/// True when the text begins with "http://", in any letter case (no trimming).
bool isInsecure(std::string_view url);

}  // namespace quenvar::DomainMatcher
