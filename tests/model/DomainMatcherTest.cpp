#include "model/DomainMatcher.h"

#include <string>

#include <gtest/gtest.h>

namespace quenvar {
namespace {

TEST(DomainMatcherTest, HostNormalisesWhatTheUserTyped) {
    struct Case {
        std::string_view url;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {" \tHTTPS://WWW.Example.COM:8443/Path?q=1#frag\n", "example.com"},
        {"example.com", "example.com"},
        {"example.com:8080/login", "example.com"},
        {"ftp://files.example.org/pub", "files.example.org"},
        {"ssh://git@github.com:22/x.git", "github.com"},
        {"https://user:pass@accounts.example.com/", "accounts.example.com"},
        {"https://a@b@example.com", "example.com"},
        {"www.www.example.com", "www.example.com"},
        {"wwwexample.com", "wwwexample.com"},
        {"mywww.example.com", "mywww.example.com"},
        {"sub.www.example.com", "sub.www.example.com"},
        {"www.", ""},
        {"https://www.", ""},
        {"192.168.1.1:8080", "192.168.1.1"},
        {"http://[::1]:7878/v1", "[::1]"},
        {"[2001:DB8::1]", "[2001:db8::1]"},
        {"example.com.", "example.com."},
        {"B\xC3\x9C" "CHER.de", "b\xC3\xBC" "cher.de"},  // lower-cased whole text
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"a%41.com", "a%41.com"},
        {"example.com/path with spaces", "example.com"},
        {"example.com?next=https://other.com", std::nullopt},  // "://" present, so no scheme is assumed
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"https://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:ann@example.com", "example.com"},  // no "://": read as https://mailto:ann@…
        {"exa mple.com", std::nullopt},
        {"https://exa mple.com", std::nullopt},
        {"https://example.com:80a/", std::nullopt},
        {"https://example.com\\@evil.com/", std::nullopt},
        {"https://ex<ample.com", std::nullopt},
        {"https://[::1", std::nullopt},
        {"https://[::1]x", std::nullopt},
        {"https://[example.com]", std::nullopt},
        {"https://a%4.com", std::nullopt},
        {"1https://example.com", std::nullopt},
        {"://example.com", std::nullopt},
        {"https:/example.com", "https"},  // no "://": read as https://https:/…
        {"https://example\xC2\xA0.com", std::nullopt},  // no-break space inside the host
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.url));
        EXPECT_EQ(DomainMatcher::host(c.url), c.want);
    }
}

TEST(DomainMatcherTest, RegistrableDomainKeepsTwoLabelsOrThreeUnderAListedSuffix) {
    struct Case {
        std::string_view host;
        std::string_view want;
    };
    const Case kCases[] = {
        {"a.b.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"co.uk", "co.uk"},
        {"login.example.com", "example.com"},
        {"a.b.c.example.com", "example.com"},
        {"localhost", "localhost"},
        {"", ""},
        {"example.com.", "example.com."},
        {".example.com", ".example.com"},
        {"a..example.com", "example.com"},
        {"www.example.com.", "example.com"},
        {"192.168.1.1", "1.1"},
        {"Login.Example.COM", "Example.COM"},
        {"shop.example.CO.UK", "CO.UK"},
        {"shop.example.com.au", "example.com.au"},
        {"shop.example.co.ma", "example.co.ma"},
        {"shop.example.com.cn", "com.cn"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.host));
        EXPECT_EQ(DomainMatcher::registrableDomain(c.host), c.want);
    }
}

TEST(DomainMatcherTest, MatchesSameHostOrSameRegistrableDomain) {
    struct Case {
        std::string_view itemURL, pageHost;
        bool want;
    };
    const Case kCases[] = {
        {"https://www.example.com/login", "example.com", true},
        {"https://accounts.example.com", "mail.example.com", true},
        {"example.com", "login.example.com", true},
        {"https://example.org", "example.com", false},
        {"https://alice.co.uk", "bob.co.uk", false},
        {"https://shop.alice.co.uk", "alice.co.uk", true},
        {"", "example.com", false},
        {"", "", false},
        {"localhost:3000", "localhost", true},
        {"https://example.com", "EXAMPLE.COM", false},  // the page host is taken as normalised
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.itemURL) + " vs " + std::string(c.pageHost));
        EXPECT_EQ(DomainMatcher::matches(c.itemURL, c.pageHost), c.want);
    }
}

TEST(DomainMatcherTest, InsecureMeansAPlainHttpScheme) {
    struct Case {
        std::string_view url;
        bool want;
    };
    const Case kCases[] = {
        {"http://example.com", true}, {"HTTP://EXAMPLE.COM", true}, {"https://example.com", false},
        {"example.com", false},       {" http://example.com", false}, {"ftp://example.com", false},
        {"http:/example.com", false}, {"http://", true},              {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.url));
        EXPECT_EQ(DomainMatcher::isInsecure(c.url), c.want);
    }
}

}  // namespace
}  // namespace quenvar
