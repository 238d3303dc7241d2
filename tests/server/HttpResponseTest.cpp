/*
 * Checks how a reply object becomes the bytes sent on the wire, and which browser origins may read
 * it. Replies are built by hand or by the json and error helpers, serialized with a pointer to the
 * request's Origin value, and split back into status line, headers and body for comparison. The
 * serializer adds the framing headers itself, and adds the cross-origin ones only for origins it
 * accepts.
 */
#include "server/HttpResponse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/RawHttpClient.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(HttpResponseTest, JsonReplyIsCompactSortedAndEscapesSlash) {
    auto r = HTTPResponse::json(json::Json{{"b", 1}, {"a", "x/y"}}, 201);
    EXPECT_EQ(r.status, 201);
    // The input gives b before a, so the order here comes from sorting.
    EXPECT_EQ(r.body, R"({"a":"x\/y","b":1})");
    EXPECT_THAT(r.headers, ElementsAre(Pair("Content-Type", "application/json")));
    EXPECT_EQ(HTTPResponse::error("Use POST", 405).body, R"({"error":"Use POST"})");
}

TEST(HttpResponseTest, ReplyFramingWithoutOrigin) {
    auto wire = testing::splitReply(http::serializeReply(HTTPResponse::error("No such route", 404), nullptr));
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 404 Status");
    // The length 25 is that of the body below: 9 bytes for {"error":, 15 for the quoted text and 1
    // for the closing brace.
    EXPECT_THAT(wire.headers, ElementsAre(Pair("Cache-Control", "no-store"), Pair("Connection", "close"),
                                          Pair("Content-Length", "25"), Pair("Content-Type", "application/json")));
    EXPECT_EQ(wire.body, R"({"error":"No such route"})");

    wire = testing::splitReply(http::serializeReply(HTTPResponse::json(json::Json::object()), nullptr));
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 200 OK");

    // Built without the json helper, so no Content-Type is there to send; the length is still
    // stated, as 0.
    HTTPResponse empty{204, {}, {}};
    wire = testing::splitReply(http::serializeReply(empty, nullptr));
    EXPECT_EQ(wire.statusLine, "HTTP/1.1 204 Status");
    EXPECT_EQ(wire.headers.at("Content-Length"), "0");
    EXPECT_FALSE(wire.headers.contains("Content-Type"));
}

TEST(HttpResponseTest, FramingHeadersReplaceTheReplysOwn) {
    HTTPResponse r{200, "abc", {{"Content-Length", "999"}, {"Connection", "keep-alive"}, {"X-Own", "1"}}};
    auto wire = testing::splitReply(http::serializeReply(r, nullptr));
    EXPECT_EQ(wire.headers.at("Content-Length"), "3");
    EXPECT_EQ(wire.headers.at("Connection"), "close");
    EXPECT_EQ(wire.headers.at("X-Own"), "1");
}

TEST(HttpResponseTest, CrossOriginHeadersOnlyForExtensionOrigins) {
    struct Case {
        std::optional<std::string> origin;
        bool allowed, cors;
    };
    // The two flags are separate answers. A request without an origin is allowed but gets no
    // cross-origin headers, and the last row passes the scheme check yet must not be echoed.
    const Case kCases[] = {
        {std::nullopt, true, false},
        {"Chrome-Extension://ABC", true, true},
        {"moz-extension://1234", true, true},
        {"SAFARI-WEB-EXTENSION://x", true, true},
        {"https://example.com", false, false},
        {"http://127.0.0.1:7878", false, false},
        {"null", false, false},
        {"chrome-extension:/x", false, false},
        {"", false, false},
        {"chrome-extension://x\nX-Injected: 1", true, false},  // never echo a value with a bare LF
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.origin.value_or("(none)"));
        // A null pointer means the header was missing, which is allowed; a pointer to an empty
        // string means it was sent empty, which is not.
        const std::string* origin = c.origin ? &*c.origin : nullptr;
        EXPECT_EQ(http::allowedOrigin(origin), c.allowed);
        auto wire = testing::splitReply(http::serializeReply(HTTPResponse::json(json::Json::object()), origin));
        EXPECT_EQ(wire.headers.contains("Access-Control-Allow-Origin"), c.cors);
        if (c.cors) {
            // Echoed in the sender's letter case, although the scheme is matched without regard to
            // case.
            EXPECT_EQ(wire.headers.at("Access-Control-Allow-Origin"), *c.origin);
            EXPECT_EQ(wire.headers.at("Access-Control-Allow-Headers"), "Authorization, Content-Type");
            EXPECT_EQ(wire.headers.at("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
            EXPECT_EQ(wire.headers.at("Vary"), "Origin");
        } else {
            EXPECT_FALSE(wire.headers.contains("Vary"));
        }
    }
}

}  // namespace
}  // namespace quenvar
