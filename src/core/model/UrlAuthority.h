#pragma once
// A small, strict reader of the authority part of a URL ("scheme://userinfo@host:port/…"): enough
// to name the site a website entry or a Host header points at. Paths, queries and fragments are
// not looked at.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

struct UrlAuthority {
    /// As written; empty when only an authority was parsed.
    std::string scheme;
    /// As written (no case change, no percent-decoding); an IPv6 literal keeps its brackets
    /// ("[::1]"); empty when the URL has an empty authority ("file:///tmp").
    std::string host;
    /// The digits after the host's ':', when there is one (possibly empty, as "host:" allows).
    std::optional<std::string> port;
};

/// Reads "scheme://authority" up to the first '/', '?' or '#'. None when the text does not begin
/// with a valid scheme followed by "://", or the authority is malformed (see parseAuthority).
std::optional<UrlAuthority> parseUrlAuthority(std::string_view url);

/// Reads "[userinfo@]host[:port]": userinfo runs to the last '@'; the port must be digits; the host
/// is a bracketed IPv6 literal or a name of unreserved, sub-delimiter, percent-encoded or non-ASCII
/// (well-formed UTF-8, no white space or controls) characters. None otherwise.
std::optional<UrlAuthority> parseAuthority(std::string_view authority);

/// True when `host` is a well-formed host as parseAuthority accepts it (the empty text is not).
bool isValidUrlHost(std::string_view host);

}  // namespace quenvar
