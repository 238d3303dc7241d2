/*
 * Pins the contract of the generator's options: default values, raw mode names, the JSON form, and
 * equality with hashing. The JSON tests start from a written object and read it back, then remove
 * or replace one key at a time on a fresh copy, so a failure points to that key alone.
 */
#include "tools/GeneratorOptions.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quenvar {
namespace {

using json::Json;

TEST(GeneratorOptionsTest, DefaultsMatchTheDocumentedTable) {
    GeneratorOptions o;
    EXPECT_EQ(o.mode, GeneratorOptions::Mode::random);
    EXPECT_EQ(o.length, 20);
    EXPECT_TRUE(o.digits);
    EXPECT_TRUE(o.symbols);
    EXPECT_EQ(o.words, 4);
    EXPECT_EQ(o.separator, "-");
    EXPECT_TRUE(o.capitalize);
    EXPECT_EQ(o.pinLength, 6);
}

TEST(GeneratorOptionsTest, ModeRawValuesAreExact) {
    EXPECT_EQ(rawValue(GeneratorOptions::Mode::memorable), "memorable");
    EXPECT_EQ(generatorModeFromRaw("pin"), GeneratorOptions::Mode::pin);
    // Matching is exact: no case folding, no trimming and no fallback mode, so "PIN" and " random"
    // give nullopt although "pin" and "random" are modes.
    for (auto text : {"words", "Random", "PIN", "", " random"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(generatorModeFromRaw(text), std::nullopt);
    }
}

TEST(GeneratorOptionsTest, JsonRoundTripKeepsAllEightFields) {
    GeneratorOptions o;
    o.mode = GeneratorOptions::Mode::memorable;
    // A length of -3 must survive the round trip: the JSON layer keeps out-of-range numbers as
    // they are, and clamping is left to the generator.
    o.length = -3;
    o.digits = false;
    o.words = 7;
    o.separator = " + ";
    o.pinLength = 9;
    Json j = toJson(o);
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j["mode"], "memorable");
    EXPECT_EQ(generatorOptionsFromJson(j), o);
    EXPECT_EQ(generatorOptionsFromJson(json::parse(json::writeSorted(j))), o);
}

TEST(GeneratorOptionsTest, ReadingRequiresEveryKeyWithItsType) {
    const Json good = toJson(GeneratorOptions{});
    for (const auto& [key, value] : good.items()) {
        SCOPED_TRACE("without " + key);
        Json j = good;
        j.erase(key);
        EXPECT_THROW(generatorOptionsFromJson(j), json::JsonError);
    }
    struct Case {
        const char* key;
        Json value;
    };
    // Near misses count as errors too: a boolean is not a number, 20.5 is not whole, and 1e30 and
    // 2^64 - 1 are whole but do not fit a signed 64-bit integer.
    const Case kBad[] = {{"mode", "words"},     {"mode", 1},           {"length", "20"},   {"length", 20.5},
                         {"length", nullptr},   {"digits", 1},         {"symbols", "true"}, {"words", true},
                         {"separator", 0},      {"capitalize", nullptr}, {"pinLength", 1e30},
                         {"length", 18446744073709551615ULL}};
    for (const auto& c : kBad) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        Json j = good;
        j[c.key] = c.value;
        EXPECT_THROW(generatorOptionsFromJson(j), json::JsonError);
    }
    EXPECT_THROW(generatorOptionsFromJson(Json::array()), json::JsonError);
    // A whole number written with a fraction part is still that number.
    Json j = good;
    j["length"] = 32.0;
    EXPECT_EQ(generatorOptionsFromJson(j).length, 32);
}

TEST(GeneratorOptionsTest, EqualOptionsHashAlike) {
    GeneratorOptions a, b;
    b.separator = "+";
    std::unordered_set<GeneratorOptions> set{a, a, b};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quenvar
