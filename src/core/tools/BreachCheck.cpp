#include "tools/BreachCheck.h"

#include <algorithm>
#include <charconv>

#include "crypto/VaultCrypto.h"
#include "net/HttpClient.h"
#include "text/LocaleFormat.h"
#include "text/Unicode.h"

namespace quenvar::BreachCheck {
namespace {

constexpr std::string_view kRangePath = "/range/";
constexpr std::size_t kPrefixLength = 5;

// Line breaks of the reply format, longest first so that CR LF counts as one.
constexpr std::string_view kLineBreaks[] = {"\r\n", "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t breakLength = 0;
        for (std::string_view b : kLineBreaks) {
            if (text.substr(i, b.size()) == b) {
                breakLength = b.size();
                break;
            }
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (i > start) lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// One optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    const std::size_t digitsFrom = (!s.empty() && s.front() == '-') ? 1 : 0;
    if (s.size() == digitsFrom) return std::nullopt;
    if (!std::all_of(s.begin() + static_cast<std::ptrdiff_t>(digitsFrom), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> rangeAddress(std::string_view baseAddress, std::string_view prefix) {
    std::string base(baseAddress);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return std::nullopt;

    const std::optional<net::UrlParts> url = net::splitUrl(base);
    if (!url) return std::nullopt;
    // The base must not carry anything the path would land behind, nor credentials.
    if (url->hasQuery || url->hasFragment || url->hasCredentials) return std::nullopt;
    // Even a prefix tells a listener something about a password: plain HTTP only on this machine.
    const std::string s = text::lowercased(url->scheme);
    if (s != "https" && !(s == "http" && net::isLoopbackHost(url->host))) return std::nullopt;

    std::string address = base + std::string(kRangePath) + std::string(prefix);
    if (!net::splitUrl(address)) return std::nullopt;
    return address;
}

namespace {

// One client per run, so consecutive prefixes share a connection; one request at a time.
class RangeClient {
public:
    explicit RangeClient(const BreachCheckSettings& settings)
        : settings_(settings),
          // The public service may sit behind the user's proxy; it only ever sees a prefix.
          http_({.environmentProxy = true, .maxReplyBytes = kMaxReplyBytes, .userAgent = "Quenvar"}) {}

    /// The parsed reply for a prefix, or none when the request failed or the reply was no range list.
    std::optional<RangeTable> fetch(std::string_view prefix) {
        const std::optional<std::string> address = rangeAddress(settings_.baseAddress, prefix);
        if (!address) return std::nullopt;

        net::HttpReply reply;
        try {
            reply = http_.send({.method = "GET",
                                .url = *address,
                                .headers = {"Add-Padding: true"},
                                .body = std::nullopt,
                                .timeout = settings_.timeout});
        } catch (const net::HttpError&) {
            return std::nullopt;
        }

        // Only a success that reads as a range list counts: a 429, a 5xx or a proxy's page would
        // otherwise pass for "no breached password with this prefix".
        if (reply.status < 200 || reply.status > 299) return std::nullopt;
        if (!text::isValidUtf8(reply.body)) return std::nullopt;
        ParsedRange parsed = parseRangeReply(reply.body);
        if (parsed.wellFormedLines == 0) return std::nullopt;
        return std::move(parsed.table);
    }

private:
    const BreachCheckSettings& settings_;
    net::HttpClient http_;
};

}  // namespace

ParsedRange parseRangeReply(std::string_view body) {
    ParsedRange out;
    for (std::string_view line : splitLines(body)) {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t colon = std::min(line.find(':', start), line.size());
            if (colon > start) pieces.push_back(line.substr(start, colon - start));
            start = colon + 1;
        }
        if (pieces.size() != 2) continue;
        const std::optional<std::int64_t> count = wholeNumber(text::trimWhitespace(pieces[1]));
        if (!count) continue;
        ++out.wellFormedLines;
        // Padding entries carry the count 0.
        if (*count < 1) continue;
        out.table.insert_or_assign(std::string(pieces[0]), *count);
    }
    return out;
}

BreachCheckResult check(std::vector<Item> items, const BreachCheckSettings& settings) {
    BreachCheckResult result;
    std::unordered_map<std::string, RangeTable> cache;
    RangeClient client(settings);
    for (const Item& item : items) {
        const std::optional<std::string> password = item.password();
        if (!password) continue;
        const std::string digest = VaultCrypto::sha1Hex(*password);
        const std::string prefix = digest.substr(0, kPrefixLength);
        const std::string suffix = digest.substr(kPrefixLength);

        auto cached = cache.find(prefix);
        if (cached == cache.end()) {
            std::optional<RangeTable> table = client.fetch(prefix);
            if (!table) {
                result.uncheckedItemIds.push_back(item.id);
                continue;
            }
            cached = cache.emplace(prefix, std::move(*table)).first;
        }
        if (const auto hit = cached->second.find(suffix); hit != cached->second.end()) {
            result.findings.push_back({VudududuzaReport::Finding::Kind::compromised, item.id,
                                       "Seen " + text::formatGroupedInteger(hit->second) + " times in data breaches"});
        }
    }
    return result;
}

}  // namespace quenvar::BreachCheck

namespace quenvar::Vudududuza {

std::vector<Finding> compromisedPasswords(std::vector<Item> items, const BreachCheckSettings& settings) {
    return BreachCheck::check(std::move(items), settings).findings;
}

std::future<BreachCheckResult> compromisedPasswordsAsync(std::vector<Item> items, BreachCheckSettings settings) {
    return std::async(std::launch::async, [items = std::move(items), settings = std::move(settings)]() mutable {
        return BreachCheck::check(std::move(items), settings);
    });
}

}  // namespace quenvar::Vudududuza
