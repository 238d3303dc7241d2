/*
 * Checks how a URL is split into scheme, host and port, and that doubtful input is refused as a
 * whole and not repaired. The full parser needs a scheme, the second entry point takes an
 * authority alone, as in a Host header, and the host check judges a single name or bracketed
 * address. Refusal is an empty optional in the two parsers and false in the host check.
 */
#include "model/UrlAuthority.h"

#include <string>

#include <gtest/gtest.h>

namespace quenvar {
namespace {

TEST(UrlAuthorityTest, SplitsSchemeHostAndPort) {
    struct Case {
        std::string_view url;
        std::string scheme, host;
        std::optional<std::string> port;
    };
    // User information is dropped (u:p@ leaves h.example), the host keeps its letter case and an
    // IPv6 address its brackets.
    const Case kCases[] = {
        {"https://Example.com/a", "https", "Example.com", std::nullopt},
        {"http://u:p@h.example:8080?x", "http", "h.example", "8080"},
        {"svn+ssh://h#frag", "svn+ssh", "h", std::nullopt},
        {"http://h:/", "http", "h", ""},
        {"http://[::ffff:10.0.0.1]:443", "http", "[::ffff:10.0.0.1]", "443"},
        {"file:///tmp", "file", "", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.url));
        const auto a = parseUrlAuthority(c.url);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->scheme, c.scheme);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
    }
}

TEST(UrlAuthorityTest, RejectsWhatAUrlParserWouldNot) {
    const std::string_view kBad[] = {
        "example.com",       "https:example.com",  "ht tp://h",     "https://h:8o",      "https://h:1:2",
        "https://h h",       "https://h\t",        "https://h|x",   "https://[::1]:x",   "https://[g::1]",
        "https://[]",        "https://h^",         "https://u\\@h", "https://u v@h",     "https://%zz",
        "https://\x7F",      "https://\xFF\xFE",   "https://h\"",   "https://{h}",       "https://h`",
    };
    for (const auto url : kBad) {
        SCOPED_TRACE(std::string(url));
        EXPECT_EQ(parseUrlAuthority(url), std::nullopt);
    }
}

TEST(UrlAuthorityTest, AuthorityAloneForHostHeaders) {
    const auto a = parseAuthority("127.0.0.1:7878");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->scheme, "");
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, "7878");
    // The colons inside the brackets belong to the address and do not start a port.
    EXPECT_EQ(parseAuthority("[::1]")->host, "[::1]");
    EXPECT_EQ(parseAuthority("localhost:port"), std::nullopt);
}

TEST(UrlAuthorityTest, ValidHostIsNonEmptyAndWellFormed) {
    EXPECT_TRUE(isValidUrlHost("example.com"));
    EXPECT_TRUE(isValidUrlHost("[::1]"));
    EXPECT_FALSE(isValidUrlHost(""));
    EXPECT_FALSE(isValidUrlHost("a b"));
    // A host with a port is an authority, not a host, so the colon is refused here.
    EXPECT_FALSE(isValidUrlHost("a:1"));
    EXPECT_FALSE(isValidUrlHost("a/b"));
}

}  // namespace
}  // namespace quenvar
