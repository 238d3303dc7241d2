/*
 * Checks the CSV helpers from the bottom up: parseCSV cuts text into rows of cells, dict pairs one
 * header with one row, and table cleans the header and offers the rows by column name. cleanTags,
 * which splits a single cell into tags, is tested on its own. The last test holds parseCSV to the
 * limits on cell size, rows and cells, just at and just past them.
 */
#include "transfer/CsvReader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"

namespace quenvar::Importer {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvReaderTest, TokenizerRules) {
    struct Case {
        const char* name;
        std::string text;
        Rows want;
    };
    // A quote switches quoting on or off wherever it stands, so x"y"z reads as xyz. Line ends
    // inside quotes are kept; outside them a lone CR vanishes. Rows with nothing but empty cells
    // are dropped, which is why a lone quote gives no row, while "a," keeps its empty second cell.
    // A combining accent right after a comma must not stop the comma from separating.
    const Case kCases[] = {
        {"quoted comma", "a,\"b,c\",d", {{"a", "b,c", "d"}}},
        {"doubled quotes", "\"He said \"\"hi\"\"\"", {{"He said \"hi\""}}},
        {"quote in the middle of a cell", "x\"y\"z", {{"xyz"}}},
        {"quote at the start, text after", "\"ab\"cd", {{"abcd"}}},
        {"line break inside quotes", "\"a\nb\",c\nd", {{"a\nb", "c"}, {"d"}}},
        {"CR LF inside quotes stays", "\"a\r\nb\"", {{"a\r\nb"}}},
        {"CR LF ends rows", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"lone CRs are dropped", "a\rb\rc", {{"abc"}}},
        {"blank lines and commas-only lines", "\n\na\n,,\n\n,\nb\n", {{"a"}, {"b"}}},
        {"trailing comma", "a,", {{"a", ""}}},
        {"unclosed quote takes the rest", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
        {"quote at the very end", "a\"", {{"a"}}},
        {"ragged rows", "a,b,c\nd", {{"a", "b", "c"}, {"d"}}},
        {"empty text", "", {}},
        {"lone quote", "\"", {}},
        {"combining mark after a comma", "a,\xCC\x81x", {{"a", "\xCC\x81x"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCSV(c.text), c.want);
    }
}

TEST(CsvReaderTest, TableLowerCasesAndTrimsTheHeaderAndMapsRowsByName) {
    // Trimming covers the tab and the no-break space, and lower-casing reaches letters outside
    // ASCII. The last row's fourth value has no column to go to.
    const CsvTable t = table(" Name \t,URL,Ünïcode\u00A0\nx\n1,2,3,4\n");
    EXPECT_EQ(t.header, (std::vector<std::string>{"name", "url", "ünïcode"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].value("name"), "x");
    EXPECT_FALSE(t.rows[0].has("url"));  // too short: absent, not empty
    // value returns an empty string for an absent cell too, so only has can tell the two apart.
    EXPECT_EQ(t.rows[0].value("url"), "");
    EXPECT_EQ(t.rows[1].value("ünïcode"), "3");
    EXPECT_FALSE(t.rows[1].has("missing"));
    EXPECT_TRUE(t.hasColumn("url"));

    const CsvTable empty = table("");
    EXPECT_TRUE(empty.header.empty());
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(table("a,b\n").rows.empty());
}

TEST(CsvReaderTest, RepeatedColumnNameTakesTheLaterCellTheRowHas) {
    const CsvTable t = table("a,a\n1,2\n3\n");
    EXPECT_EQ(t.rows[0].value("a"), "2");
    // The row "3" has no second cell, so the later column does not overwrite the first with
    // nothing.
    EXPECT_EQ(t.rows[1].value("a"), "3");
    EXPECT_EQ(dict({"a", "a"}, {"1", "2"}), (std::map<std::string, std::string>{{"a", "2"}}));
    // An empty column name is a valid key, and the fourth value, having no key, is dropped.
    EXPECT_EQ(dict({"a", "b", ""}, {"1", "2", "3", "4"}),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"", "3"}}));
    EXPECT_EQ(dict({"a", "b"}, {"1"}), (std::map<std::string, std::string>{{"a", "1"}}));
}

TEST(CsvReaderTest, CleanTagsSplitsTrimsAndDropsNone) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    };
    // Comma, semicolon, slash and bar separate tags; backslash and line break do not. Only the
    // lower-case "(none)" is dropped, repeated tags stay, and the wide blank U+3000 is trimmed
    // like any other.
    const Case kCases[] = {
        {"Work, Personal;Finance/Tax|(none)", {"Work", "Personal", "Finance", "Tax"}},
        {"(None)", {"(None)"}},
        {" , ;", {}},
        {"", {}},
        {"a,a,\u3000b\t", {"a", "a", "b"}},
        {"Emails\\WS", {"Emails\\WS"}},
        {"line\nbreak", {"line\nbreak"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cleanTags(c.text), c.want);
    }
}

TEST(CsvReaderTest, LimitsAreRefusedWithAClearError) {
    const std::string longCell = "\"" + std::string(kMaxCsvCellBytes + 1, 'x') + "\"";
    // EXPECT_THROW alone would check neither the code nor the message, so the exception is caught
    // by hand and reaching the next line counts as a failure.
    try {
        parseCSV(longCell);
        ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        EXPECT_STREQ(e.what(), "That file is too large to import: one of its values is longer than 16 MB.");
    }
    EXPECT_NO_THROW(parseCSV(std::string(kMaxCsvCellBytes, 'x')));

    std::string manyRows;
    manyRows.reserve((kMaxCsvRows + 1) * 2);
    for (std::size_t i = 0; i <= kMaxCsvRows; ++i) manyRows += "x\n";
    EXPECT_THROW(parseCSV(manyRows), ImportError);
    // The loop wrote one row more than allowed. Cutting the text back by one two-byte row leaves
    // exactly the limit, which must pass.
    manyRows.resize(kMaxCsvRows * 2);
    EXPECT_EQ(parseCSV(manyRows).size(), kMaxCsvRows);

    // Values count whether they are kept or dropped with a blank row: a row of nothing but commas
    // would otherwise take 32 bytes of memory for each of its bytes.
    const std::string commas(kMaxCsvCells, ',');
    try {
        parseCSV(commas);
        ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        EXPECT_STREQ(e.what(), "That file is too large to import: it has more than 4000000 values.");
    }
    // "a" is one cell and the second line has kMaxCsvCells - 1, which together reach the limit
    // exactly. The final x keeps that line from being dropped as blank.
    EXPECT_EQ(parseCSV("a\n" + std::string(kMaxCsvCells - 2, ',') + "x").at(1).size(), kMaxCsvCells - 1);
}

}  // namespace
}  // namespace quenvar::Importer
