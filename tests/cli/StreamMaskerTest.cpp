#include <gtest/gtest.h>

#include "StreamMasker.h"

namespace quenvar::cli {
namespace {

// The stream fed in pieces of `step` bytes (0: all at once), then finished.
std::string masked(const std::vector<std::string>& secrets, std::string_view stream, std::size_t step) {
    StreamMasker masker(secrets, "[x]");
    std::string out;
    if (step == 0) step = stream.size() + 1;
    for (std::size_t at = 0; at < stream.size(); at += step) masker.feed(stream.substr(at, step), out);
    masker.finish(out);
    return out;
}

TEST(StreamMaskerTest, PiecesOfAnySizeGiveTheSameResult) {
    struct Case {
        std::vector<std::string> secrets;
        std::string stream, want;
    };
    const Case kCases[] = {
        {{"secret"}, "a secret, secre, secret", "a [x], secre, [x]"},
        // The longest secret that starts at a position wins, even when it needs more bytes.
        {{"abcd", "abcdefgh"}, "abcdefgh abcdefg abcd", "[x] [x]efg [x]"},
        // A match that failed late is re-scanned from its next byte.
        {{"aab"}, "aaab aa", "a[x] aa"},
        {{"tok-1"}, "tok-tok-1tok-", "tok-[x]tok-"},
        {{"é€"}, "é€é\xE2", "[x]é\xE2"},
        {{"zz"}, "", ""},
    };
    for (const auto& c : kCases) {
        for (std::size_t step : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(c.stream + " step " + std::to_string(step));
            EXPECT_EQ(masked(c.secrets, c.stream, step), c.want);
        }
    }
}

TEST(StreamMaskerTest, OnlyATailThatCouldStillBeASecretIsHeldBack) {
    StreamMasker masker({"password1"}, "[x]");
    std::string out;
    masker.feed("first line\nthen pass", out);
    EXPECT_EQ(out, "first line\nthen ");
    masker.feed("w", out);
    EXPECT_EQ(out, "first line\nthen ");
    masker.feed("x", out);
    EXPECT_EQ(out, "first line\nthen passwx");
    masker.feed("password", out);
    masker.finish(out);
    EXPECT_EQ(out, "first line\nthen passwxpassword");
}

}  // namespace
}  // namespace quenvar::cli
