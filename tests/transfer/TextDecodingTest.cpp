/*
 * Tests that decodeText turns bytes of various encodings into UTF-8. Each case runs through
 * decoded, and the table covers byte order marks, UTF-16 recognised by its NUL bytes, and the
 * single-byte fallback.
 */
#include "transfer/TextDecoding.h"

#include <gtest/gtest.h>

namespace quenvar::Importer {
namespace {

std::string decoded(std::string_view bytes) {
    std::string storage;
    // Copied into a string of its own while storage is still alive, as the result may refer to it.
    return std::string(decodeText(bytes, storage));
}

// Built byte by byte because a plain literal converted to std::string would end at its first NUL.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(TextDecodingTest, EncodingsInTheirOrder) {
    struct Case {
        const char* what;
        std::string in, want;
    };
    // Two cases traced: 3D D8 00 DE is the surrogate pair D83D DE00, which gives F0 9F 98 80. A
    // D800 followed by 'a' has no partner, so even the mark is read as single bytes, FF becoming
    // C3 BF.
    const Case kCases[] = {
        {"UTF-8 as it is, its mark kept", "\xEF\xBB\xBFh\xC3\xA9", "\xEF\xBB\xBFh\xC3\xA9"},
        {"UTF-16LE with a mark", bytes({0xFF, 0xFE, 'h', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}), "h\xC3\xA9\xF0\x9F\x98\x80"},
        {"UTF-16BE with a mark", bytes({0xFE, 0xFF, 0, 'h', 0x20, 0xAC}), "h\xE2\x82\xAC"},
        {"UTF-16LE by its NUL bytes", bytes({'a', 0, 'b', 0, 0xE9, 0}), "ab\xC3\xA9"},
        {"Latin-1 is not taken for UTF-16", "Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me"},
        {"Windows-1252 at 0x80-0x9F", "\x80\x82\x8A\x93\x94\x96\x97\x99\x9F",
         "\u20AC\u201A\u0160\u201C\u201D\u2013\u2014\u2122\u0178"},
        {"the five bytes Windows-1252 leaves undefined read as Latin-1", "\x81\x8D\x8F\x90\x9D",
         "\u0081\u008D\u008F\u0090\u009D"},
        {"a lone surrogate is no UTF-16", bytes({0xFF, 0xFE, 0x00, 0xD8, 'a', 0}), bytes({0xC3, 0xBF, 0xC3, 0xBE, 0, 0xC3, 0x98, 'a', 0})},
        {"odd length with NULs is no UTF-16", bytes({'a', 0, 'b'}), bytes({'a', 0, 'b'})},
        {"NULs on both sides are no UTF-16", bytes({'a', 0, 0, 'b'}), bytes({'a', 0, 0, 'b'})},
        {"empty", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoded(c.in), c.want);
    }
}

}  // namespace
}  // namespace quenvar::Importer
