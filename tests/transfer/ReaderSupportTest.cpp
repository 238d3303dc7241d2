/*
 * Exercises the helpers behind CSV import: the check for a quote left open, the warnings about
 * uneven rows, adding fields without losing earlier values, deriving labels, parsing times and
 * keeping unread columns. Each test hands small literal text or a hand-built item to one helper
 * and compares the exact result. Messages are compared word for word, so rewording one in the
 * helpers breaks these tests.
 */
#include "transfer/ReaderSupport.h"

#include <gtest/gtest.h>

#include "transfer/ItemBuilders.h"
#include "transfer/ReaderTestSupport.h"

namespace quenvar::Importer {
namespace {

using testing::importErrorOf;
using testing::kVault;
using testing::valuesOf;

TEST(ReaderSupportTest, QuoteThatNeverClosesIsRefusedNamingItsLine) {
    struct Case {
        std::string_view csv;
        std::optional<std::size_t> line;  // none: accepted
    };
    const Case kCases[] = {
        {"a,b\n\"x\",\"y, z\"\n", std::nullopt},
        {"a,b\n\"he said \"\"hi\"\"\",2\n", std::nullopt},
        {"a,b\r\n\"two\r\nlines\",2\r\n", std::nullopt},
        {"", std::nullopt},
        {"a,b\n1,\"open\n2,3\n4,5\n", 2},
        {"a,b\n\"multi\nline\",ok\nx,\"y\n", 4},
        {"a,b\n1,2\"", 2},             // a quote at the very end opens a value too
        {"a,b\n\"q\"\"\n", 2},          // "" inside quotes is one quote, so this one stays open
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.csv);
        if (!c.line) {
            EXPECT_NO_THROW(requireClosedQuotes(c.csv));
            // An accepted input must stop here: importErrorOf fails the test when nothing is
            // thrown, and there is no line number to read below.
            continue;
        }
        const auto [code, message] = importErrorOf([&] { requireClosedQuotes(c.csv); });
        EXPECT_EQ(code, ImportError::Code::malformed);
        EXPECT_EQ(message, "That file could not be read: the quoted value that begins on line " +
                               std::to_string(*c.line) +
                               " is never closed, so the rest of the file would be read into it.");
    }
}

TEST(ReaderSupportTest, RowsOfTheWrongLengthAreReportedByTheirRowNumbers) {
    std::vector<std::string> warnings;
    // The header is row 1, so the short rows "1,2" and "1" are rows 3 and 6. Row 5 also runs past
    // the header, but its two extra cells are empty, so it is not reported.
    warnAboutRowShapes(table("a,b,c\n1,2,3\n1,2\n1,2,3,4\n1,2,3,,\n1\n"), warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Rows 3 and 6 have fewer values than the header; the missing values were read as empty.",
                            "Row 4 has values past the header's last column; those values were not imported.",
                        }));

    warnings.clear();
    // With the flag set, the extra cell 3 counts as read and must not be reported as lost.
    warnAboutRowShapes(table("a,b\n1,2,3\n"), warnings, /*readsCellsPastHeader=*/true);
    EXPECT_TRUE(warnings.empty());

    warnings.clear();
    std::string many = "a,b\n";
    // The twelve short rows are numbered 2 to 13; the message names the first ten and only counts
    // the last two.
    for (int i = 0; i < 12; ++i) many += "x\n";
    warnAboutRowShapes(table(many), warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Rows 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more have fewer values than the header; the "
                           "missing values were read as empty.");
}

TEST(ReaderSupportTest, KeepFieldNeverOverwritesAValue) {
    Item item = make(kVault, ItemCategory::login, "t", {{"password", "one", FieldKind::concealed}}, {}, "", {}, false);
    keepField(item, "Password", "one", FieldKind::text);  // the same value: nothing new
    EXPECT_EQ(item.fields.size(), 1u);
    keepField(item, "PASSWORD", "two", FieldKind::text);  // another value: beside it
    // valuesOf matches the label exactly, case included, so it can tell the old field from the one
    // added beside it.
    EXPECT_EQ(valuesOf(item, "password"), std::vector<std::string>{"one"});
    EXPECT_EQ(valuesOf(item, "PASSWORD"), std::vector<std::string>{"two"});
    EXPECT_EQ(item.password(), "one");
    keepField(item, "note", "", FieldKind::text);  // empty: skipped
    EXPECT_FALSE(item.field("note"));
    keepField(item, "note", "", FieldKind::text, /*keepEmpty=*/true);
    ASSERT_TRUE(item.field("note"));
    keepField(item, "note", "filled", FieldKind::text);  // an empty field is filled, not doubled
    EXPECT_EQ(valuesOf(item, "note"), std::vector<std::string>{"filled"});
    // Keeping empties neither blanks a filled field nor adds an empty one next to it.
    keepField(item, "note", "", FieldKind::text, /*keepEmpty=*/true);
    EXPECT_EQ(valuesOf(item, "note"), std::vector<std::string>{"filled"});
}

TEST(ReaderSupportTest, LabelsFromColumnAndKeyNames) {
    // Underscores and the step from a small letter or digit to a capital become one space, and
    // everything is lowercased. A run of capitals stays one word, and doubled or trailing
    // underscores leave no extra space.
    const std::pair<std::string_view, std::string_view> kCases[] = {
        {"place_of_birth", "place of birth"}, {"socialSecurityNumber", "social security number"},
        {"address_door_code", "address door code"}, {"zipOrPostalCode", "zip or postal code"},
        {"TOTP KEY", "totp key"}, {"x__y_", "x y"}, {"item2Name", "item2 name"}, {"", ""},
    };
    for (const auto& [name, label] : kCases) EXPECT_EQ(labelFromName(name), label) << name;
}

TEST(ReaderSupportTest, DateTimesWithAndWithoutAFractionOfASecond) {
    const Timestamp whole = *parseISO8601("2024-03-01T09:30:00Z");
    EXPECT_EQ(parseDateTime("2024-03-01T09:30:00Z"), whole);
    EXPECT_EQ(parseDateTime("2024-03-01T09:30:00.000Z"), whole);
    EXPECT_EQ(parseDateTime("2024-03-01T09:30:00.25Z"), whole + std::chrono::milliseconds(250));
    // Digits beyond microseconds are cut off, not rounded: .1234567 gives 123456, where rounding
    // would give 123457.
    EXPECT_EQ(parseDateTime("2024-03-01T09:30:00.1234567Z"), whole + std::chrono::microseconds(123456));
    // The offset is taken off, so 10:30 at +01:00 is 09:30 UTC.
    EXPECT_EQ(parseDateTime("2024-03-01T10:30:00.5+01:00"), whole + std::chrono::milliseconds(500));
    // A date needs a time, a decimal point needs digits after it, and a fraction does not excuse a
    // missing zone.
    for (std::string_view bad : {"", "2024-03-01", "2024-03-01T09:30:00.Z", "2024-03-01T09:30:00.5", "yesterday"}) {
        EXPECT_EQ(parseDateTime(bad), std::nullopt) << bad;
    }
}

TEST(ReaderSupportTest, ColumnsNoMappingReadAreKeptAsFields) {
    const CsvTable t = table("name,pin_code,Shoe Size,,name\nx,1234,44,loose,y\n");
    Item item = make(kVault, ItemCategory::login, "t", {}, {}, "", {}, false);
    // Both columns called "name" count as read, so the last cell, "y", is not kept and three
    // fields remain out of five columns.
    keepUnreadColumns(item, t, t.rows[0], {"name"});
    ASSERT_EQ(item.fields.size(), 3u);
    EXPECT_EQ(item.fields[0].label, "pin code");
    EXPECT_EQ(item.fields[0].kind, FieldKind::concealed);
    EXPECT_EQ(item.fields[1].label, "shoe size");
    EXPECT_EQ(item.fields[1].kind, FieldKind::text);
    // A column without a name is labelled by its position in the header, counted from 1.
    EXPECT_EQ(item.fields[2].label, "column 4");
    EXPECT_EQ(item.fields[2].value, "loose");

    // Two columns of one name, or two without a name, each keep their own cell.
    const CsvTable twice = table("name,code,code,,\nx,1,2,a,b\n");
    Item both = make(kVault, ItemCategory::login, "t", {}, {}, "", {}, false);
    keepUnreadColumns(both, twice, twice.rows[0], {"name"});
    EXPECT_EQ(valuesOf(both, "code"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(valuesOf(both, "column 4"), std::vector<std::string>{"a"});
    EXPECT_EQ(valuesOf(both, "column 5"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace quenvar::Importer
