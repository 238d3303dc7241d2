#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/ModelPrinters.h"
#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

// The parse result is dereferenced unchecked while the constant is initialised, so the text has to
// stay a valid UUID.
const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Skips detection and the driver, so the source is whatever the test passes in. That matters where
// the source changes the reading, as it does for the category column.
ImportResult generic(std::string_view text, ImportSource source = ImportSource::genericCSV) {
    return genericCSV(text, kVault, source);
}

// The marker keeps an absent field apart from one with an empty value, and makes a failed
// comparison readable.
std::string fieldValue(const Item& item, std::string_view label) {
    auto f = item.field(label);
    return f ? f->value : "<none>";
}

// The five columns each have a role: name becomes the title, note the notes, and url the address,
// which keeps its final slash. Only username and password become fields, hence the count of two.
TEST(GenericCsvImporterTest, ChromeExportGivesLoginsTitledByName) {
    const ImportResult r = generic("name,url,username,password,note\nSite,https://s.example/,me,pw,a note\n",
                                   ImportSource::chromeCSV);
    EXPECT_EQ(r.source, ImportSource::chromeCSV);
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    EXPECT_EQ(item.category, ItemCategory::login);
    EXPECT_EQ(item.title, "Site");
    EXPECT_EQ(item.urls, std::vector<std::string>{"https://s.example/"});
    EXPECT_EQ(item.username(), "me");
    EXPECT_EQ(item.password(), "pw");
    EXPECT_EQ(item.notes, "a note");
    EXPECT_EQ(item.fields.size(), 2u);  // no extra fields
    EXPECT_TRUE(r.warnings.empty());
}

TEST(GenericCsvImporterTest, HeaderOrderDecidesTheRoleColumnAndOtherSynonymsBecomeFields) {
    const ImportResult r = generic("name,title,password\nN,T,pw\n");
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].title, "N");
    EXPECT_EQ(fieldValue(r.items[0], "title"), "T");

    // A synonym column named like a login field sits beside that field instead of overwriting it.
    const Item beside = generic("login,username,pwd,password\nme,other,pw,pw\n").items.at(0);
    EXPECT_EQ(beside.username(), "me");
    EXPECT_EQ(beside.password(), "pw");
    std::vector<std::pair<std::string, std::string>> fields;
    for (const Field& f : beside.fields) fields.emplace_back(f.label, f.value);
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"username", "me"}, {"password", "pw"}, {"username", "other"}}));
}

// None of the five rows has a user name or password, so none may become a login. Four hold
// something worth keeping and turn into secure notes, while the row with nothing but a title
// disappears.
TEST(GenericCsvImporterTest, RowsWithoutALogin) {
    const ImportResult r = generic(
        "title,url,user,password,notes,totp,pin\n"
        "Note,,,,some text,,\n"        // notes only: a secure note
        ",https://www.only.example,,,,,\n"  // a URL only: a secure note titled by its host
        "TOTP,,,,,JBSWY3DP,\n"          // a one-time password only: kept on a secure note
        "Card,,,,,,1234\n"              // another column only: kept on a secure note
        "Bare,,,,,,\n");                // a title only: no item
    ASSERT_EQ(r.items.size(), 4u);
    for (const Item& item : r.items) EXPECT_EQ(item.category, ItemCategory::secureNote) << item.title;
    // A secure note made from a row gets no empty placeholder fields.
    EXPECT_TRUE(r.items[0].fields.empty());
    EXPECT_EQ(r.items[0].notes, "some text");
    EXPECT_EQ(r.items[1].title, "only.example");
    EXPECT_EQ(r.items[2].totpSecret(), "JBSWY3DP");
    EXPECT_EQ(fieldValue(r.items[3], "pin"), "1234");
}

// The category column counts only for the own export, and its values have to match exactly. There
// "creditCard" keeps the Visa row although the rest of it is empty, while "CreditCard" names
// nothing and that row is dropped. The value "card" is unknown too, but the row survives as a
// secure note because it has notes.
TEST(GenericCsvImporterTest, OwnExportCategoryColumn) {
    const std::string csv =
        "title,url,username,password,otpauth,notes,tags,category\n"
        "\"Visa\",\"\",\"\",\"\",\"\",\"\",\"\",\"creditCard\"\n"
        "\"Wrong case\",\"\",\"\",\"\",\"\",\"\",\"\",\"CreditCard\"\n"
        "\"Word\",\"\",\"\",\"\",\"\",\"n\",\"\",\"card\"\n";
    const ImportResult own = generic(csv, ImportSource::quenvarCSV);
    ASSERT_EQ(own.items.size(), 2u);
    EXPECT_EQ(own.items[0].category, ItemCategory::creditCard);
    EXPECT_EQ(own.items[1].title, "Word");  // "Wrong case" names no category and holds nothing
    EXPECT_EQ(own.items[1].category, ItemCategory::secureNote);

    // Any other source ignores the column, and it never becomes a field.
    const ImportResult other = generic(csv, ImportSource::genericCSV);
    // Without the category, Visa and "Wrong case" are both bare titles, so only the row with notes
    // is left.
    ASSERT_EQ(other.items.size(), 1u);
    EXPECT_EQ(other.items[0].category, ItemCategory::secureNote);
    EXPECT_FALSE(other.items[0].field("category"));
}

// Of the 17 columns, title fills its role, password is the first field and four more are copied
// under their names in lower case. Ten are bookkeeping names that are left out even though they
// hold values, and the last is left out because its cell is empty.
TEST(GenericCsvImporterTest, ExtraColumnsKindsAndTheNamesNeverCopied) {
    const ImportResult r = generic(
        "title,password,PIN,Shipping Address,Member ID,Secret Q,guid,icon,created,last modified,timecreated,"
        "timelastused,timepasswordchanged,httprealm,formactionorigin,archived,empty\n"
        "t,pw,1,2,3,4,g,i,c,l,tc,tl,tp,h,f,a,\n");
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    ASSERT_EQ(item.fields.size(), 5u);  // password, pin, shipping address, member id, secret q
    EXPECT_EQ(item.fields[1].label, "pin");
    EXPECT_EQ(item.fields[1].kind, FieldKind::concealed);
    EXPECT_EQ(item.fields[2].label, "shipping address");
    EXPECT_EQ(item.fields[2].kind, FieldKind::concealed);  // its name contains "pin"
    EXPECT_EQ(item.fields[3].label, "member id");
    EXPECT_EQ(item.fields[3].kind, FieldKind::text);
    EXPECT_EQ(item.fields[4].kind, FieldKind::concealed);
}

// Yes and y both mark a favourite, whatever their case. The folder cell is split at slashes and
// commas and the parts are trimmed, so "x, y" gives x and y. Groups are collected before a row is
// judged, which is why "Lost" is listed although its row gives no item.
TEST(GenericCsvImporterTest, FavouriteTagsAndGroups) {
    const ImportResult r = generic(
        "title,password,favorite,folder\n"
        "a,1,Yes,Work/Mail\n"
        "b,2, yes,\"x, y\"\n"
        "c,3,y,\n"
        "skipped,,,Lost\n");
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_TRUE(r.items[0].favorite);
    EXPECT_FALSE(r.items[1].favorite);  // a leading blank is no yes
    EXPECT_TRUE(r.items[2].favorite);
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Mail"}));
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Work", "Mail", "x", "y", "Lost"}));  // a skipped row's too
}

TEST(GenericCsvImporterTest, KeePassRowsInTheRecycleBinAreSkippedAndCounted) {
    const ImportResult r =
        load(::quenvar::testing::dataFile("keepassxc_recycle_bin_rows.csv"), "keepassxc.csv", kVault);
    EXPECT_EQ(r.source, ImportSource::keePassCSV);
    // Entries of a deleted group are in the bin too; a group of that name deeper down is not the bin.
    EXPECT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].password(), "live-pw");
    EXPECT_EQ(r.items[1].password(), "kept-pw");
    EXPECT_EQ(r.warnings, std::vector<std::string>{"2 entries in the recycle bin were not imported."});
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Root", "Email", "Projects", "Recycle Bin"}));
    // Other sources have no recycle bin: a generic file's group of that name is just a group.
    EXPECT_EQ(generic("group,title,password\nRoot/Recycle Bin,x,pw\n").items.size(), 1u);
}

// The row has two cells under five headers. The three absent ones read as empty, so there is no
// user name or password and the row becomes a secure note.
TEST(GenericCsvImporterTest, ShortRowsReadAsEmpty) {
    const ImportResult r = generic("title,url,username,password,notes\nOnly,https://o.example\n");
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].category, ItemCategory::secureNote);
    EXPECT_EQ(r.items[0].title, "Only");
}

// importCSV tries the driver first and falls back to the older column matching when the driver
// refuses the file. importGenericCSV is that older matching called directly.
TEST(GenericCsvImporterTest, OlderEntryPoints) {
    // The driver reads it: exactly its items.
    const auto viaDriver = importCSV("name,url,username,password,note\nSite,https://s.example,me,pw,\n", kVault);
    ASSERT_EQ(viaDriver.size(), 1u);
    EXPECT_EQ(viaDriver[0].fields.size(), 2u);

    // No password column: the driver refuses it, and the older matching reads it with the login template.
    const auto fallback = importCSV("website,login\nhttps://www.x.example,me\n", kVault);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].title, "x.example");
    // The template's fields are all there, filled or not. The driver's route above gives just the
    // two that have values.
    EXPECT_EQ(fallback[0].fields.size(), 3u);
    EXPECT_EQ(fallback[0].username(), "me");
    EXPECT_TRUE(importCSV("a,b\n1,2\n", kVault).empty());

    EXPECT_TRUE(importGenericCSV("title,password\n", kVault).empty());
    // The first row has only a user name and tags, so it gets a stock title. Its tag cell splits
    // at commas and the slash into four trimmed parts, and the empty ones stay, unlike in the
    // driver. The last row is blank and gives nothing.
    const auto older = importGenericCSV(
        "title,url,username,notes,tags\n,,me,,\"a, ,b/ \"\nnote,,,text,\n,,,,\n", kVault);
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[0].title, "Imported login");
    EXPECT_EQ(older[0].tags, (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(older[1].category, ItemCategory::secureNote);
    EXPECT_TRUE(older[1].fields.empty());
}

// All five ways in have to throw the same error with the same text, so no route can return the
// rows before the break as if the import had worked.
TEST(GenericCsvImporterTest, AQuoteThatNeverClosesRefusesTheFileOnEveryPath) {
    // Read on, the second row's password would swallow the third row: a partial import.
    const std::string cut = "name,url,username,password\nA,https://a.example,me,pw\nB,https://b.example,me,\"pw\n"
                            "C,https://c.example,me,pw\n";
    const std::string message =
        "That file could not be read: the quoted value that begins on line 3 is never closed, so the rest of the "
        "file would be read into it.";
    struct Case {
        std::string name;
        // The entry points return different types, and a void function lets one table hold them by
        // discarding the result.
        std::function<void()> read;
    };
    const Case kCases[] = {
        {"generic reader", [&] { generic(cut); }},
        {"as a browser export", [&] { generic(cut, ImportSource::chromeCSV); }},
        {"through the driver", [&] { load(cut, "export.csv", kVault); }},
        {"older entry point", [&] { importCSV(cut, kVault); }},
        {"older column matching", [&] { importGenericCSV(cut, kVault); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "read as a success";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.code(), ImportError::Code::malformed);
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // A quote that closes, even across lines, still reads.
    EXPECT_EQ(generic("title,notes\nA,\"two\nlines\"\n").items.at(0).notes, "two\nlines");
}

}  // namespace
}  // namespace quenvar::Importer
