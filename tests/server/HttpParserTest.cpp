#include "server/HttpParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenvar {
namespace {

using http::ParseResult;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::string_view kStatusHead = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(HttpParserTest, MinimalRequestParsesWithEmptyBody) {
    auto r = http::parse(kStatusHead);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->path, "/v1/status");
    EXPECT_TRUE(r->query.empty());
    EXPECT_THAT(r->headers, ElementsAre(Pair("host", "127.0.0.1")));
    EXPECT_EQ(r->body, "");
}

TEST(HttpParserTest, BodyCompletesOnlyWithContentLengthBytesAndExtraBytesAreIgnored) {
    const std::string head = "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    EXPECT_FALSE(http::parse(head + "abc"));
    auto r = http::parse(head + "abcde");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "abcde");
    r = http::parse(head + "abcdeXYZ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "abcde");
}

TEST(HttpParserTest, RequestLine) {
    struct Case {
        std::string_view head;
        bool parses;
        std::string_view method, path;
    };
    const Case kCases[] = {
        {"get /x\r\n\r\n", true, "get", "/x"},                      // no version, case kept
        {"GET  /a   HTTP/1.1\r\n\r\n", true, "GET", "/a"},          // runs of spaces
        {"GET /a HTTP/1.1 trailing words\r\n\r\n", true, "GET", "/a"},
        {"GET\r\n\r\n", false, "", ""},                             // one piece
        {"GET\t/a\r\n\r\n", false, "", ""},                         // a tab is no separator
        {"GET\t/a HTTP/1.1\r\n\r\n", true, "GET\t/a", "HTTP/1.1"},
        {"\r\n\r\n", false, "", ""},                                // empty request line
        {"GET /a HTTP/1.1\n\n", false, "", ""},                     // LF-only lines never end the head
        {"GET /a HTTP/1.1\nHost: x\r\n\r\n", true, "GET", "/a"},    // lone LF stays in the line
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.head);
        auto r = http::parse(c.head);
        ASSERT_EQ(r.has_value(), c.parses);
        if (r) {
            EXPECT_EQ(r->method, c.method);
            EXPECT_EQ(r->path, c.path);
        }
    }
}

TEST(HttpParserTest, HeadThatIsNotUtf8NeverParses) {
    EXPECT_FALSE(http::parse("GET /\xff HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(http::parseRequest("GET /\xff HTTP/1.1\r\n\r\n").kind, ParseResult::Kind::incomplete);
    // The body may hold any bytes.
    auto r = http::parse("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "\xff\xfe");
}

TEST(HttpParserTest, HeaderNamesLowerCasedValuesTrimmedLaterLineWins) {
    auto r = http::parse(
        "GET / HTTP/1.1\r\nX-A: 1\r\nx-a:  2 \r\nJunk\r\nHost : x\r\nHost: first\r\nHOST: second\r\n"
        "Empty:\r\nTabbed:\t v \t\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_THAT(r->headers, ElementsAre(Pair("empty", ""), Pair("host", "second"), Pair("host ", "x"),
                                        Pair("tabbed", "v"), Pair("x-a", "2")));
}

TEST(HttpParserTest, ContentLengthForms) {
    struct Case {
        std::string_view value;
        ParseResult::Kind kind;
        std::size_t bodyLength;
    };
    using K = ParseResult::Kind;
    const Case kCases[] = {
        {"3", K::request, 3},
        {"+3", K::request, 3},
        {"  3  ", K::request, 3},                   // header values are trimmed
        {"003", K::request, 3},
        {"abc", K::request, 0},                     // unreadable: no body
        {"", K::request, 0},
        {"3 3", K::request, 0},
        {"0x3", K::request, 0},
        {"3.0", K::request, 0},
        {"+", K::request, 0},
        {"-", K::request, 0},
        {"-0", K::request, 0},
        {"99999999999999999999", K::request, 0},    // beyond 64 bits counts as 0
        {"-99999999999999999999", K::request, 0},
        {"-1", K::drop, 0},                         // negative: closed without a reply
        {"-9223372036854775808", K::drop, 0},
        {"4000000", K::drop, 0},                    // head + body can never fit the cap
        {"9223372036854775807", K::drop, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const std::string bytes = "POST / HTTP/1.1\r\ncontent-LENGTH: " + std::string(c.value) + "\r\n\r\nabcdef";
        auto result = http::parseRequest(bytes);
        ASSERT_EQ(result.kind, c.kind);
        if (c.kind == K::request) {
            EXPECT_EQ(result.request.body.size(), c.bodyLength);
        }
    }
}

TEST(HttpParserTest, BodyUpToTheCapCompletes) {
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: ";
    const std::size_t headBytes = head.size() + 7 + 4;  // seven digits and the blank line
    const std::size_t bodyBytes = http::kMaxRequestBytes - headBytes;
    const std::string bytes = head + std::to_string(bodyBytes) + "\r\n\r\n" + std::string(bodyBytes, 'x');
    ASSERT_EQ(bytes.size(), http::kMaxRequestBytes);
    auto r = http::parse(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.size(), bodyBytes);
    const std::string oneMore = head + std::to_string(bodyBytes + 1) + "\r\n\r\n";
    EXPECT_EQ(http::parseRequest(oneMore).kind, ParseResult::Kind::drop);
}

TEST(HttpParserTest, TransferCodingIsRefusedNotReadAsEmptyBody) {
    for (std::string_view value : {"chunked", "gzip, chunked", "identity"}) {
        SCOPED_TRACE(value);
        auto result = http::parseRequest("POST /v1/pair HTTP/1.1\r\nTransfer-Encoding: " + std::string(value) +
                                         "\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        EXPECT_EQ(result.kind, ParseResult::Kind::refuse);
        EXPECT_FALSE(result.message.empty());
    }
}

TEST(HttpParserTest, TargetSplitsAtFirstQuestionMarkAndPathKeepsEscapes) {
    auto r = http::parse("GET /v1/items/My%20Item?x=1?2 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "/v1/items/My%20Item");
    EXPECT_THAT(r->query, ElementsAre(Pair("x", "1?2")));
    r = http::parse("GET /a? HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "/a");
    EXPECT_TRUE(r->query.empty());
}

TEST(HttpParserTest, QueryPairs) {
    auto r = http::parse("GET /v1/items?q=caf%C3%A9&limit=5&flag&=x&a=b=c&&z=%zz HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_THAT(r->query, ElementsAre(Pair("a", "b=c"), Pair("flag", ""), Pair("limit", "5"), Pair("q", "café"),
                                      Pair("x", ""), Pair("z", "%zz")));

    struct Case {
        std::string_view query;
        std::map<std::string, std::string> want;
    };
    const Case kCases[] = {
        {"a=1&b&=c&d=x=y", {{"a", "1"}, {"b", ""}, {"c", ""}, {"d", "x=y"}}},
        {"v=%41", {{"v", "A"}}},
        {"===", {}},                          // only "=" signs: skipped
        {"==a=b", {{"a", "b"}}},              // leading "=" skipped
        {"a==b", {{"a", "=b"}}},
        {"a=", {{"a", ""}}},
        {"k=1&k=2", {{"k", "2"}}},            // later duplicate wins
        {"p=a+b", {{"p", "a+b"}}},            // "+" is not a space
        {"e=%C3", {{"e", "%C3"}}},            // escape that is not UTF-8 stays as written
        {"e=%4", {{"e", "%4"}}},
        {"%41%42=%43", {{"AB", "C"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.query);
        auto parsed = http::parse("GET /?" + std::string(c.query) + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->query, c.want);
    }
}

}  // namespace
}  // namespace quenvar
