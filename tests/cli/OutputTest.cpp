/*
 * Compares whole output strings to pin the text the command line tool prints. Inputs are built in
 * place or parsed from JSON literals, and small helpers build the long expected cells. The table
 * tests settle widths and cuts, the item tests settle which members give a line and what is
 * masked, and the others settle how control characters and JSON scalars become text. The tests
 * share no state.
 */
#include "Output.h"

#include <gtest/gtest.h>

#include "cli/CliFixture.h"

namespace quenvar::cli {
namespace {

using json::Json;
using testing::lines;

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Pads by characterCount, not bytes, so accented text lines up. The text must not be longer than
// width: the subtraction is unsigned and would wrap to a huge count.
std::string pad(std::string s, std::size_t width) {
    s.append(width - characterCount(s), ' ');
    return s;
}

TEST(TableTest, NoRowsPrintsOnlyTheNoItemsLine) {
    EXPECT_EQ(formatTable({"ID", "TITLE"}, {}), "(no items)\n");
}

TEST(TableTest, ColumnsAreAsWideAsTheirWidestCellAndTheLastIsUnpadded) {
    const std::string out = formatTable({"ID", "NAME", "ITEMS"}, {{repeat("a", 36), "12345678", "12"}});
    EXPECT_EQ(out, lines({pad("ID", 36) + "  NAME      ITEMS", repeat("a", 36) + "  12345678  12"}));
}

TEST(TableTest, LongMiddleCellsAreCutAtFortyEightCharactersAndLastCellsNever) {
    const std::string title = repeat("é", 60);  // two bytes each: the cut counts characters
    // The 60 characters shrink to 47 plus the ellipsis, so the cut cell is exactly 48 wide, mark
    // included.
    const std::string middle = formatTable({"ID", "TITLE", "X"}, {{"1", title, "x"}});
    EXPECT_EQ(middle, lines({"ID  " + pad("TITLE", 48) + "  X", "1   " + repeat("é", 47) + "…  x"}));
    const std::string last = formatTable({"ID", "TITLE"}, {{"1", title}});
    EXPECT_EQ(last, lines({"ID  TITLE", "1   " + title}));
}

TEST(TableTest, HeaderLongerThanTheCapIsCutLikeACell) {
    const std::string header = repeat("H", 50);
    EXPECT_EQ(formatTable({header, "B"}, {{"x", "y"}}), lines({repeat("H", 47) + "…  B", pad("x", 48) + "  y"}));
}

TEST(TableTest, WidthsCountUserPerceivedCharacters) {
    // "e" + combining accent is one character; a line break in a cell is shown as U+FFFD.
    const std::string combined = "e\xCC\x81" "e\xCC\x81";
    // The combined cell is 6 bytes but 2 characters. CR and LF are replaced one by one, so the
    // second cell is 4 wide and sets the column.
    EXPECT_EQ(formatTable({"A", "B"}, {{combined, "z"}, {"a\r\nb", "z"}}),
              lines({"A     B", combined + "    z", "a\uFFFD\uFFFDb  z"}));
}

Json item(std::string_view text) { return json::parse(text); }

TEST(ItemLinesTest, SecretKindsAreMaskedUnlessRevealed) {
    const Json i = item(R"({"id":"ID-1","title":"Mail","vault":"Personal","category":"login",
        "urls":["https://a.example","https://b.example"],"tags":["work","mail"],
        "fields":[{"label":"username","value":"me","kind":"text"},
                  {"label":"password","value":"hunter22","kind":"concealed"},
                  {"label":"key","value":"-----BEGIN KEY-----","kind":"sshPrivateKey"},
                  {"label":"one-time password","value":"otpauth://totp/x?secret=ABC","kind":"totp"},
                  {"label":"empty","value":"","kind":"concealed"},
                  {"value":"no label"}],
        "totp":"123456","notes":"line one\nline two","agentAccess":true,"updatedAt":"2024-05-01T09:30:00Z"})");
    // The mask is eight dots whatever the length, so the 8-character password and the 19-character
    // key look alike. An empty secret gives no line at all. Labels with their colon fill 18
    // columns; "one-time password:" is exactly 18, so its value follows without a space.
    EXPECT_EQ(formatItem(i, false), lines({"ID:               ID-1",
                                           "Title:            Mail",
                                           "Vault:            Personal",
                                           "Category:         login",
                                           "URLs:             https://a.example, https://b.example",
                                           "Tags:             work, mail",
                                           "username:         me",
                                           "password:         ••••••••",
                                           "key:              ••••••••",
                                           "one-time password:••••••••",
                                           ":                 no label",
                                           "Notes:            line one\nline two",
                                           "Agent access:     on",
                                           "Updated:          2024-05-01T09:30:00Z"}));
    EXPECT_EQ(formatItem(i, true), lines({"ID:               ID-1",
                                          "Title:            Mail",
                                          "Vault:            Personal",
                                          "Category:         login",
                                          "URLs:             https://a.example, https://b.example",
                                          "Tags:             work, mail",
                                          "username:         me",
                                          "password:         hunter22",
                                          "key:              -----BEGIN KEY-----",
                                          // The current code, never the stored secret.
                                          "one-time password:123456",
                                          ":                 no label",
                                          "Notes:            line one\nline two",
                                          "Agent access:     on",
                                          "Updated:          2024-05-01T09:30:00Z"}));
}

TEST(ItemLinesTest, OneTimeFieldWithoutCurrentCodeStaysMaskedAndAnEmptyCodeGivesNoLine) {
    // A totp field without a label gets a default one, while other kinds keep an empty label. With
    // no top-level totp there is no current code, so even revealing leaves the mask instead of
    // printing ABC.
    const Json noCode = item(R"({"fields":[{"value":"ABC","kind":"totp"}]})");
    EXPECT_EQ(formatItem(noCode, true), lines({"one-time password:••••••••", "Agent access:     off"}));
    // An empty code drops the line like any empty value; the mask stands only for a code that is
    // absent.
    const Json emptyCode = item(R"({"fields":[{"value":"ABC","kind":"totp"}],"totp":""})");
    EXPECT_EQ(formatItem(emptyCode, true), lines({"Agent access:     off"}));
}

TEST(ItemLinesTest, LongLabelsAreCutToEighteenCharacters) {
    // The colon is part of what is cut: 30 characters plus colon are 31 and become 17 plus the
    // ellipsis, losing the colon. 17 plus colon is exactly 18 and stays whole.
    const Json i = item(R"({"fields":[{"label":"abcdefghijklmnopqrstuvwxyz0123","value":"v"},
                                      {"label":"abcdefghijklmnopq","value":"w"}]})");
    EXPECT_EQ(formatItem(i, false), lines({"abcdefghijklmnopq…v", "abcdefghijklmnopq:w", "Agent access:     off"}));
}

TEST(ItemLinesTest, MembersOfTheWrongTypeCountAsAbsent) {
    // One element of the wrong type drops the whole list: the 1 in urls and the bare "x" in fields
    // take the valid entries with them. Documents are laxer: a missing name is shown empty, a
    // missing size as 0.
    const Json i = item(R"({"id":7,"title":["x"],"urls":["a",1],"tags":"work","fields":[{"value":"v"},"x"],
        "documents":[{"fileName":"a.pdf","size":2048},{"size":1},{}],"agentAccess":"yes","notes":""})");
    EXPECT_EQ(formatItem(i, false),
              lines({"Documents:        a.pdf (2048 bytes),  (1 bytes),  (0 bytes)", "Agent access:     off"}));
    const Json noDocuments = item(R"({"documents":[]})");
    EXPECT_EQ(formatItem(noDocuments, false), lines({"Agent access:     off"}));
}

TEST(DisplayTextTest, ControlCharactersAreShownAsReplacementCharacters) {
    struct Case {
        std::string text;
        // When true, tabs and newlines are kept and CR LF becomes one newline; a CR on its own is
        // still replaced.
        bool lineBreaks;
        std::string shown;
    };
    const std::string r = "\uFFFD";
    // Two-byte controls such as U+009B give one mark, not two. The explicit length 4 keeps the
    // embedded NUL, and the literal is split after \x9B because the digit 1 would be read as part
    // of the hex escape.
    const Case kCases[] = {
        {"\x1b]0;pwned\x07\x1b[2JMail", false, r + "]0;pwned" + r + r + "[2JMail"},
        {std::string("a\0b\x7f", 4) + "c\xC2\x9B" + "1m\xC2\x85", false, "a" + r + "b" + r + "c" + r + "1m" + r},
        {"tab\tand\nline\r\nend\r", false, "tab" + r + "and" + r + "line" + r + r + "end" + r},
        {"tab\tand\nline\r\nend\r", true, "tab\tand\nline\nend" + r},
        // Not control characters: U+00A0, U+00C2 itself, other letters and emoji.
        {"\xC2\xA0\xC3\x82 Åland 😀", false, "\xC2\xA0\xC3\x82 Åland 😀"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(displayText(c.text, c.lineBreaks), c.shown);
    }
}

TEST(ItemLinesTest, ControlCharactersNeverReachTheTerminalButNotesKeepTheirLines) {
    const Json item = json::parse(R"({"id":"X","title":"\u001b]0;t\u0007Mail","category":"login",
        "fields":[{"label":"user\u009b","kind":"text","value":"me\u001b[2J"},
                  {"label":"key","kind":"sshPrivateKey","value":"line 1\nline 2"}],
        "notes":"one\n\ttwo\u001b[H","agentAccess":false})");
    const std::string r = "\uFFFD";
    // Revealed, since a mask would hide the key's line break. A mark counts as one character:
    // "user", mark and colon make 6, so 12 spaces follow.
    EXPECT_EQ(formatItem(item, true),
              lines({"ID:               X", "Title:            " + r + "]0;t" + r + "Mail", "Category:         login",
                     "user" + r + ":            me" + r + "[2J", "key:              line 1", "line 2",
                     "Notes:            one", "\ttwo" + r + "[H", "Agent access:     off"}));
}

TEST(TextFormTest, TextNumbersAndBooleans) {
    // A whole float loses its fraction, so 2.0 reads 2. Null cannot be told from a missing member:
    // both give an empty string.
    const Json v = item(R"({"s":"x","i":42,"n":-3,"f":2.0,"t":true,"z":false,"null":null})");
    EXPECT_EQ(textForm(member(v, "s")), "x");
    EXPECT_EQ(textForm(member(v, "i")), "42");
    EXPECT_EQ(textForm(member(v, "n")), "-3");
    EXPECT_EQ(textForm(member(v, "f")), "2");
    EXPECT_EQ(textForm(member(v, "t")), "1");
    EXPECT_EQ(textForm(member(v, "z")), "0");
    EXPECT_EQ(textForm(member(v, "null")), "");
    EXPECT_EQ(textForm(member(v, "missing")), "");
}

}  // namespace
}  // namespace quenvar::cli
