/*
 * Splits a URL authority by searching for delimiters, then checks each piece against a set of
 * allowed characters and returns the accepted pieces as written. parseUrlAuthority checks the
 * scheme, cuts the text off at the path, query or fragment and hands what is left to
 * parseAuthority, which takes off userinfo and port before it checks the host. Userinfo is
 * validated and then dropped, so the result carries no trace of it. A bad piece makes the whole
 * result nullopt, never a partly filled struct.
 */
#include "model/UrlAuthority.h"

#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

// Explicit ASCII ranges, because std::isalpha depends on the locale and is undefined for negative
// char values; bytes of non-ASCII text simply fail here.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return text::hexDigitValue(c) >= 0; }

bool isUnreservedOrSubDelim(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':                                   // unreserved
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*':    // sub-delims
        case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

bool isValidScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Non-ASCII text is allowed in names (internationalised hosts are compared as typed), but only as
// well-formed UTF-8 without white space or C1 controls, which no URL parser lets into a host.
bool isAcceptableNonAscii(std::string_view bytes) {
    if (!text::isValidUtf8(bytes)) return false;
    for (char32_t c : text::toCodePoints(bytes)) {
        // ASCII is passed over here because isValidComponent has already judged it byte by byte.
        if (c >= 0x80 && (c < 0xA0 || text::isWhitespaceOrNewline(c))) return false;
    }
    return true;
}

// Unreserved, sub-delimiters, "%HH", and for userinfo ':' and '@' (it runs to the last '@').
bool isValidComponent(std::string_view s, bool isUserinfo) {
    bool nonAscii = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative
        // and miss this branch.
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
        } else if (c == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes, while "%4" has
            // size 2 and fails before s[i + 2] is read.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!(isUnreservedOrSubDelim(c) || (isUserinfo && (c == ':' || c == '@')))) {
            return false;
        }
    }
    // UTF-8 can only be judged over whole sequences, so the loop just notes non-ASCII bytes and
    // the full text is checked once here.
    return !nonAscii || isAcceptableNonAscii(s);
}

bool isValidIPv6Literal(std::string_view s) {
    // Four characters is the shortest form, "[::]".
    if (s.size() < 4 || s.front() != '[' || s.back() != ']') return false;
    const std::string_view inner = s.substr(1, s.size() - 2);
    bool colon = false;
    for (char c : inner) {
        if (c == ':') {
            colon = true;
        } else if (!isHex(c) && c != '.') {
            return false;
        }
    }
    return colon;
}

bool isValidHostOrEmpty(std::string_view host) {
    if (host.empty()) return true;
    if (host.front() == '[') return isValidIPv6Literal(host);
    return isValidComponent(host, false);
}

}  // namespace

std::optional<UrlAuthority> parseAuthority(std::string_view authority) {
    std::string_view hostPort = authority;
    // Searching from the end turns "a@b@host" into userinfo "a@b" and host "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!isValidComponent(authority.substr(0, at), true)) return std::nullopt;
        hostPort = authority.substr(at + 1);
    }

    std::string_view host = hostPort;
    std::optional<std::string_view> port;
    // Brackets are handled before the search for a port, since the address has colons of its own.
    // "[::1]:8443" closes at index 4, giving host "[::1]" and port "8443"; text after the bracket
    // that does not start with ':' is rejected.
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = hostPort.substr(0, close + 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else if (const auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        // An unbracketed "::1" splits into host ":" and port "1", and then fails the host check
        // because a name may not contain ':'.
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }

    if (!isValidHostOrEmpty(host)) return std::nullopt;
    if (port) {
        for (char c : *port) {
            if (!isDigit(c)) return std::nullopt;
        }
    }
    UrlAuthority out;
    out.host = std::string(host);
    if (port) out.port = std::string(*port);
    return out;
}

std::optional<UrlAuthority> parseUrlAuthority(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = url.substr(0, colon);
    // "example.com:443" gets this far with "example.com" as a valid scheme, and is turned away
    // because "44" follows the colon instead of "//".
    if (!isValidScheme(scheme) || url.substr(colon + 1, 2) != "//") return std::nullopt;

    const std::string_view rest = url.substr(colon + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    auto out = parseAuthority(authority);
    if (!out) return std::nullopt;
    out->scheme = std::string(scheme);
    return out;
}

bool isValidUrlHost(std::string_view host) { return !host.empty() && isValidHostOrEmpty(host); }

}  // namespace quenvar
