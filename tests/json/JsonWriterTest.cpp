#include "json/Json.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "support/NestedJson.h"
#include "text/Unicode.h"

namespace quenvar::json {
namespace {

TEST(JsonWriterTest, SortedCompactEscapesSlashes) {
    const Json v = Json::parse(R"({"url":"https://a.example/x","b":[1,true,null],"a":{"z":1,"Z":2},"n":-3})");
    EXPECT_EQ(writeSorted(v), R"({"a":{"Z":2,"z":1},"b":[1,true,null],"n":-3,"url":"https:\/\/a.example\/x"})");
}

TEST(JsonWriterTest, KeysSortInCodePointOrder) {
    Json v = Json::object();
    for (const char* k : {"fileName", "fields", "createdAt", "category", "\xC3\xA9", "z"}) v[k] = 0;
    EXPECT_EQ(writeSorted(v), "{\"category\":0,\"createdAt\":0,\"fields\":0,\"fileName\":0,\"z\":0,\"\xC3\xA9\":0}");
}

TEST(JsonWriterTest, StringEscapes) {
    const Json v = std::string("q\"b\\n\n t\t c\x01 \xE2\x80\x91 \x7f", 18);
    EXPECT_EQ(writeSorted(v), "\"q\\\"b\\\\n\\n t\\t c\\u0001 \xE2\x80\x91 \x7f\"");
}

TEST(JsonWriterTest, IllFormedUtf8IsReplacedNotFatal) {
    const Json v = Json{{"k", std::string("a\xFF" "b")}};
    EXPECT_EQ(writeSorted(v), "{\"k\":\"a\xEF\xBF\xBD" "b\"}");
    EXPECT_EQ(writePretty(v), "{\n  \"k\": \"a\xEF\xBF\xBD" "b\"\n}");
}

TEST(JsonWriterTest, Numbers) {
    EXPECT_EQ(writeSorted(Json(0.68)), "0.68");
    EXPECT_EQ(writeSorted(Json(1.0)), "1");
    EXPECT_EQ(writeSorted(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(writeSorted(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

TEST(JsonWriterTest, StreamingWriterPlacesCommasAndEscapesLikeTheTree) {
    std::string out;
    Writer w(out);
    w.beginObject();
    w.key("a/");
    w.beginArray();
    w.endArray();
    w.key("b");
    w.beginArray();
    w.integer(std::numeric_limits<std::int64_t>::min());
    w.boolean(false);
    w.beginObject();
    w.endObject();
    w.string(std::string("x/\"\x01\xFF", 5));
    w.endArray();
    w.key("c");
    w.integer(0);
    w.endObject();
    EXPECT_EQ(out, "{\"a\\/\":[],\"b\":[-9223372036854775808,false,{},\"x\\/\\\"\\u0001\xEF\xBF\xBD\"],\"c\":0}");
}

// The writers look at eight bytes at a time and check UTF-8 on the way; each byte that needs care,
// at every offset of a word and at the end of the text, must come out as a byte-by-byte writer
// would write it: repaired by the Unicode library, then escaped.
TEST(JsonWriterTest, EveryByteNeedingCareAtEveryOffsetIsWrittenAsByteByByte) {
    auto reference = [](std::string_view raw) {
        const std::string valid = text::toValidUtf8(raw);
        std::string out = "\"";
        for (unsigned char c : valid) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += "\\/"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        return out + "\"";
    };
    const std::string kPieces[] = {
        "/", "\"", "\\", std::string(1, '\0'), "\x1f", "\x7f", " ", "\n",
        "\xC3\xA9",          // é
        "\xE2\x80\x91",      // non-breaking hyphen
        "\xF0\x9F\x98\x80",  // an emoji, four bytes
        "\xED\x9F\xBF", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",  // the last before each gap, and U+FFFF
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",  // overlong
        "\xED\xA0\x80", "\xED\xBF\xBF",                                     // surrogates
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",                    // past U+10FFFF
        "\x80", "\xBF",                                                     // a stray tail byte
        "\xC3", "\xE2\x80", "\xF0\x9F\x98", "\xE2\x41\x41",                  // cut short
    };
    for (const std::string& piece : kPieces) {
        for (std::size_t before = 0; before <= 9; ++before) {
            for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{12}}) {
                const std::string raw = std::string(before, 'a') + piece + std::string(after, 'b');
                SCOPED_TRACE(::testing::PrintToString(raw));
                EXPECT_EQ(writeSorted(Json(raw)), reference(raw));
                std::string streamed;
                Writer w(streamed);
                w.string(raw);
                EXPECT_EQ(streamed, reference(raw));
            }
        }
    }
}

// A long text with an escape every few bytes (base64 has a "/" in 64 characters) outgrows the
// room made for it unescaped, many times over.
TEST(JsonWriterTest, StreamedTextDenseWithEscapesGrowsAsNeeded) {
    std::string raw;
    for (int i = 0; i < 5000; ++i) raw += (i % 3 == 0) ? "/" : (i % 7 == 0) ? "\x01" : "Ab+";
    std::string streamed;
    Writer w(streamed);
    w.beginObject();
    w.key(raw);
    w.string(raw);
    w.endObject();
    const std::string text = writeSorted(Json(raw));
    EXPECT_EQ(streamed, "{" + text + ":" + text + "}");
}

// Texts past the writer's own buffer go straight to the output; one found ill-formed far into it
// is written again from its start, repaired, as a short one is.
TEST(JsonWriterTest, LongIllFormedTextIsRepairedLikeAShortOne) {
    for (const std::string& bad : {std::string("\xFF"), std::string("\xE2\x80"), std::string("\xED\xA0\x80")}) {
        const std::string raw = std::string(600, 'a') + "/\"" + bad + std::string(600, 'b') + bad;
        SCOPED_TRACE(::testing::PrintToString(bad));
        std::string streamed = "[";  // what the output held before stays
        Writer w(streamed);
        w.beginObject();
        w.key("short");
        w.string(raw);
        w.key(raw);
        w.string("short");
        w.endObject();
        const std::string text = writeSorted(Json(raw));
        EXPECT_EQ(streamed, "[{\"short\":" + text + "," + text + ":\"short\"}");
    }
}

// The one pretty layout of the system, pinned.
TEST(JsonWriterTest, PrettyLayoutGolden) {
    const Json v = Json::parse(R"({"b":[1,{"y":[],"x":{}}],"a":"s/t","c":{"d":null}})");
    EXPECT_EQ(writePretty(v),
              "{\n"
              "  \"a\": \"s\\/t\",\n"
              "  \"b\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": {},\n"
              "      \"y\": []\n"
              "    }\n"
              "  ],\n"
              "  \"c\": {\n"
              "    \"d\": null\n"
              "  }\n"
              "}");
    EXPECT_EQ(writePretty(Json::array()), "[]");
}

TEST(JsonWriterTest, CompactKeepsInsertionOrder) {
    OrderedJson v;
    v["title"] = "x/y";
    v["category"] = "login";
    EXPECT_EQ(writeCompact(v), R"({"title":"x\/y","category":"login"})");
}

TEST(JsonParseTest, LimitsRefuseDeepOrLargeInputBeforeParsing) {
    const std::string deep(100000, '[');
    EXPECT_THROW(parse(deep), JsonError);
    EXPECT_FALSE(tryParse(std::string(10, '['), ParseLimits{1000, 5}));
    EXPECT_TRUE(tryParse("[[[[1]]]]", ParseLimits{1000, 5}));
    EXPECT_TRUE(tryParse(R"({"s":"[[[[[[[[[[[["})", ParseLimits{1000, 2}));  // brackets in text do not count
    EXPECT_FALSE(tryParse(R"({"a":1})", ParseLimits{3, 10}));
}

using quenvar::testing::nestedJson;

TEST(JsonParseTest, TreesAtTheDefaultDepthAreReadWrittenCopiedAndFreed) {
    const std::string text = nestedJson(ParseLimits{}.maxDepth);
    {
        Json tree = parse(text);
        EXPECT_EQ(writeSorted(tree), text);
        EXPECT_EQ(tree.dump(), text);
        EXPECT_FALSE(writePretty(tree).empty());
        const Json copy = tree;
        EXPECT_EQ(copy, tree);
    }  // both trees are freed here
    try {
        parse(nestedJson(ParseLimits{}.maxDepth + 1));
        ADD_FAILURE() << "no NestingError";
    } catch (const NestingError& e) {
        EXPECT_STREQ(e.what(), "The JSON text is nested more than 512 levels deep.");
    }
}

TEST(JsonParseTest, FaultsAreJsonErrors) {
    for (std::string_view bad : {"", "{", "{\"a\":}", "[1,]", "\"\xFF\"", "{} x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse(bad), JsonError);
        EXPECT_FALSE(tryParse(bad));
    }
    EXPECT_EQ(parse(R"({"a":"\/"})")["a"], "/");
}

}  // namespace
}  // namespace quenvar::json
