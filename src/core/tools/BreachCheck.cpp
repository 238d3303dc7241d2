#include "tools/BreachCheck.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "crypto/VaultCrypto.h"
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

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

bool curlReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct RangeTarget {
    std::string address;
    bool loopback = false;
};

std::optional<RangeTarget> rangeTarget(std::string_view baseAddress, std::string_view prefix) {
    std::string base(baseAddress);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return std::nullopt;

    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    // The base must not carry anything the path would land behind, nor credentials.
    if (urlPart(url.get(), CURLUPART_QUERY) || urlPart(url.get(), CURLUPART_FRAGMENT) ||
        urlPart(url.get(), CURLUPART_USER))
        return std::nullopt;
    // Even a prefix tells a listener something about a password: plain HTTP only on this machine.
    const std::string s = text::lowercased(*scheme), h = text::lowercased(*host);
    const bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
    if (s != "https" && !(s == "http" && loopback)) return std::nullopt;

    RangeTarget target{base + std::string(kRangePath) + std::string(prefix), loopback};
    UrlHandle check(curl_url());
    if (!check || curl_url_set(check.get(), CURLUPART_URL, target.address.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return target;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* body = static_cast<std::string*>(userdata);
    const std::size_t n = size * count;
    // Returning short makes curl abort the transfer (CURLE_WRITE_ERROR): an oversized reply fails.
    if (body->size() + n > kMaxReplyBytes) return 0;
    body->append(data, n);
    return n;
}

// One easy handle per run, so consecutive prefixes share a connection; one request at a time.
class RangeClient {
public:
    explicit RangeClient(const BreachCheckSettings& settings) : settings_(settings) {
        if (curlReady()) easy_.reset(curl_easy_init());
        headers_.reset(curl_slist_append(nullptr, "Add-Padding: true"));
    }

    /// The parsed reply for a prefix, or none when the request failed or the reply was no range list.
    std::optional<RangeTable> fetch(std::string_view prefix) {
        if (!easy_ || !headers_) return std::nullopt;
        const std::optional<RangeTarget> target = rangeTarget(settings_.baseAddress, prefix);
        if (!target) return std::nullopt;

        std::string body;
        CURL* c = easy_.get();
        curl_easy_setopt(c, CURLOPT_URL, target->address.c_str());
        // A service on this machine is never reached through a proxy from the environment.
        curl_easy_setopt(c, CURLOPT_NOPROXY, target->loopback ? "*" : nullptr);
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_.get());
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Quenvar");
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collectBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;

        // Only a success that reads as a range list counts: a 429, a 5xx or a proxy's page would
        // otherwise pass for "no breached password with this prefix".
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return std::nullopt;
        if (!text::isValidUtf8(body)) return std::nullopt;
        ParsedRange parsed = parseRangeReply(body);
        if (parsed.wellFormedLines == 0) return std::nullopt;
        return std::move(parsed.table);
    }

private:
    const BreachCheckSettings& settings_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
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

std::optional<std::string> rangeAddress(std::string_view baseAddress, std::string_view prefix) {
    if (auto target = rangeTarget(baseAddress, prefix)) return std::move(target->address);
    return std::nullopt;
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
