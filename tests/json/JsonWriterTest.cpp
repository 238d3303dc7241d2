#include "json/Json.h"

#include <gtest/gtest.h>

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
