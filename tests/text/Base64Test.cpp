#include "text/Base64.h"

#include <gtest/gtest.h>

namespace quenvar::text {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// RFC 4648 section 10 test vectors.
TEST(Base64Test, Rfc4648Vectors) {
    struct Case { std::string_view raw, b64, b32; };
    const Case kCases[] = {
        {"", "", ""},
        {"f", "Zg==", "MY"},
        {"fo", "Zm8=", "MZXQ"},
        {"foo", "Zm9v", "MZXW6"},
        {"foob", "Zm9vYg==", "MZXW6YQ"},
        {"fooba", "Zm9vYmE=", "MZXW6YTB"},
        {"foobar", "Zm9vYmFy", "MZXW6YTBOI"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(base64Encode(c.raw), c.b64);
        EXPECT_EQ(base64Decode(c.b64), bytesOf(c.raw));
        EXPECT_EQ(base32Encode(asBytes(c.raw)), c.b32);
        EXPECT_EQ(base32Decode(c.b32), bytesOf(c.raw));
    }
}

TEST(Base64Test, StrictDecodingRefusesEveryDeviation) {
    const std::string_view kBad[] = {
        "Zg",         // missing padding
        "Zg=",        // short padding
        "Zh==",       // unused bits set
        "Zm9=",       // unused bits set with one pad
        "Zm 9v",      // blank
        "Zm9v\n",     // line break
        "Zm-v",       // url alphabet
        "Z===",       // too much padding
        "Zg==Zg==",   // padding in the middle
        "====",
    };
    for (auto text : kBad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
}

// Every byte value in every position of a group, for texts of every length up to a few groups:
// encoding and strict decoding are each other's inverse, also into a buffer of the exact size.
TEST(Base64Test, RoundTripsEveryByteValueAtEveryLength) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t length = 0; length <= 256; ++length) {
        const std::span<const std::uint8_t> bytes(all.data(), length);
        SCOPED_TRACE(length);
        const std::string text = base64Encode(bytes);
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(text), Bytes(bytes.begin(), bytes.end()));
        ASSERT_EQ(base64DecodedSize(text), length);
        Bytes into(length);
        EXPECT_TRUE(base64DecodeInto(text, into));
        EXPECT_EQ(into, Bytes(bytes.begin(), bytes.end()));
    }
    Bytes wrongSize(2);
    EXPECT_FALSE(base64DecodeInto("Zm9v", wrongSize));
    EXPECT_FALSE(base64DecodedSize("Zm9").has_value());
}

// A bad digit in any group of a long text, also in the first and the last, is found.
TEST(Base64Test, StrictDecodingFindsABadDigitAnywhere) {
    const std::string good = base64Encode(Bytes(300, 0x5A));
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{201}, good.size() - 5, good.size() - 1}) {
        for (char bad : {'-', '_', '=', ' ', '\0', '\x80'}) {
            std::string text = good;
            text[at] = bad;
            SCOPED_TRACE(::testing::PrintToString(text.substr(at)));
            EXPECT_FALSE(base64Decode(text).has_value());
        }
    }
}

TEST(Base64Test, Base64UrlHasNoPadding) {
    const Bytes b = {0xfb, 0xff, 0xfe};
    EXPECT_EQ(base64UrlEncode(b), "-__-");
    EXPECT_EQ(base64UrlEncode(Bytes{0xff}), "_w");
}

TEST(Base64Test, Base32DecodingForgivesWhatPeopleType) {
    EXPECT_EQ(base32Decode("mzxw 6ytb-oi=="), bytesOf("foobar"));
    EXPECT_EQ(base32Decode("0189"), Bytes{});
    EXPECT_EQ(base32Encode(Bytes{0}), "AA");
    const Bytes twenty(20, 0xA5);
    EXPECT_EQ(base32Encode(twenty).size(), 32u);
    EXPECT_EQ(base32Decode(base32Encode(twenty)), twenty);
}

TEST(Base64Test, PercentDecoding) {
    struct Case { std::string_view text; std::optional<std::string> want; };
    const Case kCases[] = {
        {"plain", "plain"},
        {"a%2Fb%2fc", "a/b/c"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"a+b", "a+b"},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%G1", std::nullopt},
        {"%FF", std::nullopt},      // not UTF-8
        {"100%", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentDecode(c.text), c.want);
    }
}

TEST(Base64Test, HexIsLowerCase) { EXPECT_EQ(hexEncode(Bytes{0x00, 0xAB, 0x7f}), "00ab7f"); }

TEST(Base64Test, HexDigitValueInEitherCase) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\xC3'}) EXPECT_EQ(hexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace quenvar::text
