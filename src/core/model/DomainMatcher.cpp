#include "model/DomainMatcher.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/UrlAuthority.h"
#include "text/Unicode.h"

namespace quenvar::DomainMatcher {
namespace {

// The only public suffixes under which a registrable domain keeps three labels.
constexpr std::array<std::string_view, 21> kTwoLevelTLDs = {
    "co.uk",  "org.uk", "ac.uk",  "gov.uk", "com.au", "net.au", "org.au",
    "co.nz",  "co.jp",  "co.kr",  "com.br", "com.mx", "com.ar", "co.za",
    "co.in",  "com.sg", "com.hk", "com.tr", "com.sa", "com.eg", "co.ma",
};

bool isTwoLevelTLD(std::string_view s) {
    return std::find(kTwoLevelTLDs.begin(), kTwoLevelTLDs.end(), s) != kTwoLevelTLDs.end();
}

std::string joined(const std::vector<std::string_view>& labels, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < labels.size(); ++i) {
        if (i > from) out += '.';
        out += labels[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> host(std::string_view url) {
    std::string text = text::lowercased(text::trimWhitespaceAndNewlines(url));
    if (text.empty()) return std::nullopt;
    if (text.find("://") == std::string::npos) text.insert(0, "https://");

    auto authority = parseUrlAuthority(text);
    if (!authority || authority->host.empty()) return std::nullopt;
    // This view points into authority, so both returns copy it into a new string.
    const std::string_view h = authority->host;
    if (h.substr(0, 4) == "www.") return std::string(h.substr(4));
    return std::string(h);
}

std::string registrableDomain(std::string_view host) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (start <= host.size()) {
        const auto dot = host.find('.', start);
        const auto end = dot == std::string_view::npos ? host.size() : dot;
        // Empty labels are skipped, so "a.example.com." still counts three labels and gives
        // "example.com".
        if (end > start) labels.push_back(host.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels.size() < 3) return std::string(host);
    const std::size_t n = labels.size();
    const std::string lastTwo = joined(labels, n - 2);
    // At least three labels exist here, so n - 3 cannot wrap. "shop.example.co.uk" ends in "co.uk"
    // and keeps "example.co.uk"; "shop.example.com" keeps "example.com".
    return isTwoLevelTLD(lastTwo) ? joined(labels, n - 3) : lastTwo;
}

bool matches(std::string_view itemURL, std::string_view pageHost) {
    const auto itemHost = host(itemURL);
    if (!itemHost) return false;
    // Equal hosts have equal registrable domains, so this only saves splitting them.
    if (*itemHost == pageHost) return true;
    return registrableDomain(*itemHost) == registrableDomain(pageHost);
}

bool isInsecure(std::string_view url) {
    // Lower-casing can only turn ASCII letters into "http" here, so an ASCII test is exact.
    constexpr std::string_view kPrefix = "http://";
    if (url.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace quenvar::DomainMatcher
