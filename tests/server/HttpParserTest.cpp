/*
 * Checks how raw bytes become an HTTP request, through one-shot calls on a whole buffer and
 * through a parser object fed in pieces. http::parse gives an optional that is empty whenever
 * there is no request, while http::parseRequest also tells incomplete, drop and refuse apart. The
 * first tests fix the grammar of request line, headers, lengths and query, mostly with tables of
 * small inputs. The later ones feed bytes piecemeal and check that the answer matches the whole
 * buffer, that caps act early, and that the parser's work and memory stay bounded.
 */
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
    // Three of the five declared bytes give an empty result, the same outward answer as a head
    // that cannot be read; callers who need the reason must use parseRequest.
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
    // The line is cut at runs of spaces, the first piece is the method and the second the path,
    // and nothing checks what the pieces look like. So "GET\t/a HTTP/1.1" has a single cut: the
    // tab stays inside the method and "HTTP/1.1" lands in the path.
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
    // The kind is incomplete, not drop: the parser gives no verdict on such a head, so closing the
    // connection is left to the end of input, a timeout or the request cap.
    EXPECT_EQ(http::parseRequest("GET /\xff HTTP/1.1\r\n\r\n").kind, ParseResult::Kind::incomplete);
    // The body may hold any bytes.
    auto r = http::parse("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "\xff\xfe");
}

TEST(HttpParserTest, HeaderNamesLowerCasedValuesTrimmedLaterLineWins) {
    // X-A and x-a fold to one key, so "2" replaces "1", and HOST replaces Host the same way. Only
    // the value is trimmed: "Host : x" keeps the space before the colon and becomes the separate
    // key "host ", which must not override the real host. "Junk" has no colon and leaves no entry.
    auto r = http::parse(
        "GET / HTTP/1.1\r\nX-A: 1\r\nx-a:  2 \r\nJunk\r\nHost : x\r\nHost: first\r\nHOST: second\r\n"
        "Empty:\r\nTabbed:\t v \t\r\n\r\n");
    ASSERT_TRUE(r);
    // ElementsAre compares order too, so the pairs stand in key order, not in the order they were
    // sent; "host" sorts before "host ".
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
    // The sign decides between two outcomes. A value that cannot be read as a 64-bit number means
    // no body and the request goes on, even with a minus in front, while a readable negative
    // number or one too large for the cap drops the request.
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
        // Six bytes follow the head in each row, so a length of 3 must take "abc" and leave the
        // rest, and a length read as 0 must leave all six out of the body. The odd letter case of
        // the name checks that the lookup uses the folded key.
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
    // Guards the 7 used above: if the cap changed so that the body length no longer had seven
    // digits, the total would be off and this would stop the test before it misleads.
    ASSERT_EQ(bytes.size(), http::kMaxRequestBytes);
    auto r = http::parse(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.size(), bodyBytes);
    // Declares one byte too many but sends no body at all, so the drop has to come from the
    // declared length and not from counting what arrived.
    const std::string oneMore = head + std::to_string(bodyBytes + 1) + "\r\n\r\n";
    EXPECT_EQ(http::parseRequest(oneMore).kind, ParseResult::Kind::drop);
}

TEST(HttpParserTest, TransferCodingIsRefusedNotReadAsEmptyBody) {
    // Even "identity" is refused, so the mere presence of the header decides. The chunked text
    // after the head must not be passed off as an empty body just because no Content-Length came
    // with it.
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
    // A question mark with nothing after it gives an empty map, not an entry with an empty name.
    r = http::parse("GET /a? HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "/a");
    EXPECT_TRUE(r->query.empty());
}

TEST(HttpParserTest, QueryPairs) {
    // The empty piece between the two "&" is skipped, "=x" loses its leading "=" and becomes the
    // name x with no value, and "a=b=c" splits at its first "=". "%zz" is no valid escape and
    // stays as written, while %C3%A9 turns into the two UTF-8 bytes of é.
    auto r = http::parse("GET /v1/items?q=caf%C3%A9&limit=5&flag&=x&a=b=c&&z=%zz HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_THAT(r->query, ElementsAre(Pair("a", "b=c"), Pair("flag", ""), Pair("limit", "5"), Pair("q", "café"),
                                      Pair("x", ""), Pair("z", "%zz")));

    struct Case {
        std::string_view query;
        std::map<std::string, std::string> want;
    };
    // Leading "=" signs go first, then the piece is cut at the next "=", then both sides are
    // unescaped. For "==a=b" that leaves "a=b" and so a → b; for "a==b" the cut after a leaves
    // "=b" as the value.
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

// Feeds `bytes` in pieces of `step` bytes and returns the first answer that is not incomplete.
ParseResult feedInPieces(http::RequestParser& parser, std::string_view bytes, std::size_t step) {
    // substr shortens the last piece by itself, so the length need not be a multiple of step. A
    // step of 0 would loop forever.
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        ParseResult r = parser.feed(bytes.substr(at, step));
        if (r.kind != ParseResult::Kind::incomplete) return r;
    }
    // Relies on a default ParseResult being incomplete, which is what callers compare with when
    // the bytes run out without an answer.
    return {};
}

std::string headWithLines(std::size_t headerLines, std::size_t lineBytes = 8) {
    std::string head = "POST /x HTTP/1.1\r\n";
    for (std::size_t i = 0; i < headerLines; ++i) {
        std::string line = "X" + std::to_string(i) + ": ";
        // The max keeps resize from shortening a line whose name and colon already exceed
        // lineBytes, which would cut off the colon.
        line.resize(std::max(lineBytes, line.size()), 'v');
        head += line + "\r\n";
    }
    return head;
}

TEST(HttpParserTest, PiecesGiveTheSameAnswerAsTheWholeBuffer) {
    const std::string kCases[] = {
        std::string(kStatusHead),
        "POST /v1/pair?a=1 HTTP/1.1\r\nContent-Length: 12\r\nHost: x\r\n\r\n{\"name\":\"x\"}extra",
        "GET / HTTP/1.1\r\nA: 1\r\n\r\n",          // CR LF CR LF split across every boundary
        "\r\n\r\nGET / HTTP/1.1\r\n\r\n",           // an empty request line: unreadable
        "GET /\xff HTTP/1.1\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nHost: h\r\n\r\n0\r\n\r\n",
        "GET / HTTP/1.1\r\r\n\n\r\n\r\n",          // stray CR and LF around the real end
        "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n",
        headWithLines(http::kMaxHeaderLines) + "\r\n",
        headWithLines(http::kMaxHeaderLines + 1) + "\r\n",
    };
    for (const std::string& bytes : kCases) {
        SCOPED_TRACE(bytes.substr(0, 60));
        // The whole-buffer answer is the reference here, so this test proves agreement only;
        // whether the answer is right is settled by the other tests.
        const ParseResult whole = http::parseRequest(bytes);
        // Step 1 cuts at every boundary, including each one inside CR LF CR LF. At 64 the 44-byte
        // status request arrives in a single feed, which covers the other extreme.
        for (std::size_t step : {1, 2, 3, 5, 64}) {
            SCOPED_TRACE(step);
            // A parser handles one request and ignores input after its answer, so each step size
            // needs a fresh one.
            http::RequestParser parser;
            const ParseResult pieces = feedInPieces(parser, bytes, step);
            EXPECT_EQ(pieces.kind, whole.kind);
            EXPECT_EQ(pieces.request, whole.request);
            EXPECT_EQ(pieces.message, whole.message);
        }
    }
}

TEST(HttpParserTest, HeadIsCappedInBytesAndLines) {
    using K = ParseResult::Kind;
    // n leaves out the four bytes of CR LF CR LF that the callers append, because the byte cap is
    // measured without them.
    auto headOfBytes = [](std::size_t n) {
        std::string head = "GET / HTTP/1.1\r\nX: ";
        head.resize(n, 'a');
        return head;
    };
    struct Case {
        const char* name;
        std::string bytes;
        K kind;
    };
    const Case kCases[] = {
        {"head of exactly the byte cap", headOfBytes(http::kMaxHeadBytes) + "\r\n\r\n", K::request},
        {"one byte more", headOfBytes(http::kMaxHeadBytes + 1) + "\r\n\r\n", K::drop},
        {"the line cap", headWithLines(http::kMaxHeaderLines) + "\r\n", K::request},
        {"one line more", headWithLines(http::kMaxHeaderLines + 1) + "\r\n", K::drop},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(http::parseRequest(c.bytes).kind, c.kind);
    }

    // Past a cap the answer comes at once, without waiting for the end of the head.
    http::RequestParser lines;
    // Reaching the line cap is still allowed, since the blank line may come next; the one further
    // header line in the following feed is what tips it over.
    EXPECT_EQ(lines.feed(headWithLines(http::kMaxHeaderLines)).kind, K::incomplete);
    EXPECT_EQ(lines.feed("Y: 1\r\n").kind, K::drop);
    http::RequestParser bytes;
    // A head of exactly the cap is finished at cap + 4 bytes, once its CR LF CR LF is in. At cap +
    // 3 the count alone rules nothing out, but one more byte without that ending proves the head
    // too long.
    EXPECT_EQ(bytes.feed(headOfBytes(http::kMaxHeadBytes + 3)).kind, K::incomplete);
    EXPECT_EQ(bytes.feed("a").kind, K::drop);
    std::string noColons = "GET / HTTP/1.1\r\n";  // lines without a colon count too
    // The <= is meant: it adds kMaxHeaderLines + 1 lines, one past the cap.
    for (std::size_t i = 0; i <= http::kMaxHeaderLines; ++i) noColons += "junk\r\n";
    EXPECT_EQ(http::parseRequest(noColons + "\r\n").kind, K::drop);
}

TEST(HttpParserTest, TricklingBytesSearchEachByteOnceAndParseTheHeadOnce) {
    // The largest head the caps allow, then a body, all one byte at a time.
    const std::string head = headWithLines(http::kMaxHeaderLines - 1, 320);
    const std::string body(20'000, 'b');
    const std::string bytes = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    http::RequestParser parser;
    ASSERT_LE(bytes.size() - body.size() - 4, http::kMaxHeadBytes);
    ParseResult r;
    for (char c : bytes) {
        r = parser.feed(std::string_view(&c, 1));
        if (r.kind != ParseResult::Kind::incomplete) break;
    }
    ASSERT_EQ(r.kind, ParseResult::Kind::request);
    EXPECT_EQ(r.request.body, body);
    // Some 20,000 feeds follow the end of the head, and none of them may parse it again.
    EXPECT_EQ(parser.work().headParses, 1u);
    // A CR that arrives last is looked at again with the next byte; nothing else is. Searching the
    // whole buffer after every byte would cost about two billion.
    EXPECT_LE(parser.work().bytesSearched, 2 * (bytes.size() - body.size()));
    EXPECT_EQ(parser.received(), bytes.size());
}

TEST(HttpParserTest, MemoryFollowsTheBytesThatCount) {
    using K = ParseResult::Kind;
    // After the head only the body is held.
    http::RequestParser parser;
    // 100 lines of 602 bytes make a head of about 60 KB, far above the 8192 bytes allowed below,
    // so passing that check means the raw head has been let go.
    std::string bigHead = headWithLines(100, 600) + "Content-Length: 10\r\n\r\n";
    ASSERT_LT(bigHead.size(), http::kMaxHeadBytes);
    EXPECT_EQ(parser.feed(bigHead + "abc").kind, K::incomplete);
    EXPECT_TRUE(parser.headParsed());
    EXPECT_LT(parser.heldBytes(), 8192u);
    auto r = parser.feed("defghij" + std::string(100'000, 'x'));  // bytes past the body are not kept
    ASSERT_EQ(r.kind, K::request);
    EXPECT_EQ(r.request.body, "abcdefghij");
    EXPECT_LT(parser.heldBytes(), 64u);

    // A head that can never be read holds nothing while the peer goes on sending, and the
    // request cap still counts every byte.
    http::RequestParser unreadable;
    EXPECT_EQ(unreadable.feed("GET /\xff HTTP/1.1\r\n\r\n").kind, K::incomplete);
    EXPECT_FALSE(unreadable.headParsed());
    const std::string chunk(65'536, 'z');
    std::size_t fed = 0;
    ParseResult last;
    // The bound on fed ends the loop if the parser never drops, so a broken cap shows as a failed
    // check instead of a hang.
    while (last.kind == K::incomplete && fed <= http::kMaxRequestBytes) {
        last = unreadable.feed(chunk);
        fed += chunk.size();
        ASSERT_LT(unreadable.heldBytes(), 64u);
    }
    EXPECT_EQ(last.kind, K::drop);
    EXPECT_GT(unreadable.received(), http::kMaxRequestBytes);
    EXPECT_EQ(unreadable.feed(std::string(kStatusHead)).kind, K::incomplete);  // finished: ignored
}

}  // namespace
}  // namespace quenvar
