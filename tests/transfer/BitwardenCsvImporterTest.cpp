/*
 * Feeds Bitwarden CSV text to the importer and compares the items, groups, tags and warnings that
 * come back. The tests on stored exports go through load, which gets a file name and in one case a
 * source as well. The rule tests mostly call bitwardenCSV through read and one, which put a fixed
 * header in front of the test's rows. Where the two entry points give different results, as with
 * an empty name, both are checked. The tests share nothing but constants, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

constexpr std::string_view kHeader = "folder,favorite,type,name,notes,fields,login_uri,login_username,login_password,login_totp\n";

ImportResult read(std::string_view rows) { return bitwardenCSV(std::string(kHeader) + std::string(rows), kVault); }
// For a single row whose item is all that matters. Groups and warnings are lost here, so tests
// that look at those call read instead.
Item one(std::string_view row) { return soleItem(read(row)); }

// ---- real exports ----

TEST(BitwardenCsvImporterTest, PassImportExportWithWindowsLineEnds) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "bitwarden-csv/pass-import__bitwarden.csv");
    const ImportResult r = load(bytes, "bitwarden.csv", kVault);
    // No source was passed to load, so this also checks that the reader was chosen correctly.
    EXPECT_EQ(r.source, ImportSource::bitwardenCSV);
    ASSERT_EQ(r.items.size(), 14u);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Bank", "Emails", "Emails/WS", "CornerCases", "Social", "Servers"}));
    const Item& aib = titled(r, "aib");
    EXPECT_EQ(aib.username(), "dpbx@fner.ws");
    EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
    EXPECT_EQ(aib.urls, std::vector<std::string>{"https://onlinebanking.aib.ie"});
    // The "fields" cell's two lines end in CR LF here; each is its own field, no value keeps a CR.
    EXPECT_EQ(valueOf(aib, "pin"), "462916");
    EXPECT_EQ(valueOf(aib, "oldpin"), "489019");
    EXPECT_EQ(titled(r, "dpbx@afoqwdr.tx").password(), "9KVHnx:.S_S;cF`=CE@e\\p{v6");
    // A folder appears with its full path in groups, but its parts become separate tags:
    // "Emails/WS" gives "Emails" and "WS".
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, (std::vector<std::string>{"Emails", "WS"}));
    const Item& note = titled(r, "note");
    EXPECT_EQ(note.category, ItemCategory::secureNote);
    // A CR LF inside the notes is part of the text and stays, unlike the line ends in the "fields"
    // cell, which only separate fields.
    EXPECT_EQ(note.notes,
              "This is a multiline note entry. Cube shank petroleum guacamole dart mower\r\nacutely slashing upper "
              "cringing lunchbox tapioca wrongful unbeaten sift.");
    EXPECT_EQ(titled(r, "empty entry").category, ItemCategory::secureNote);
    // An empty password cell makes no password field at all, rather than a field with an empty
    // value.
    EXPECT_EQ(titled(r, "empty password").password(), std::nullopt);
}

TEST(BitwardenCsvImporterTest, OrganisationExportGroupsByCollection) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "bitwarden-csv/pass-import__bitwarden-org.csv");
    // The source is named explicitly, so this test says nothing about recognising an organisation
    // export by its content.
    const ImportResult r = load(bytes, "bitwarden-org.csv", kVault, ImportSource::bitwardenCSV);
    ASSERT_EQ(r.items.size(), 14u);
    // The column is "collections" instead of "folder": read the same way, not dropped.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"CornerCases", "Emails", "Emails/WS", "Social", "Servers", "Bank"}));
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, (std::vector<std::string>{"Emails", "WS"}));
    EXPECT_EQ(valueOf(titled(r, "aib"), "oldpin"), "489019");
}

TEST(BitwardenCsvImporterTest, PassImportOtherExportWithTotpNoteAndFavourite) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "bitwarden-csv/pass-import__bitwarden-other.csv");
    const ImportResult r = load(bytes, "bitwarden-other.csv", kVault);
    EXPECT_EQ(titlesOf(r), (std::vector<std::string>{"aib", "Some Note", "Some note only item"}));
    EXPECT_EQ(r.items[0].totpSecret(), "S3F8WHZ9XNJ5J65P");
    EXPECT_EQ(r.items[1].category, ItemCategory::secureNote);
    EXPECT_EQ(r.items[1].notes, "This is a note sample.");
    // The title speaks of a note, yet the item is a login: the name plays no part in choosing the
    // category.
    EXPECT_TRUE(r.items[2].favorite);
    EXPECT_EQ(r.items[2].category, ItemCategory::login);
    EXPECT_EQ(r.items[2].notes, "Hello World!");
}

// ---- reading rules ----

TEST(BitwardenCsvImporterTest, OnlyTheExactTypeNoteMakesASecureNote) {
    // The type is compared without trimming or case folding, so "Note" and " note" both fall
    // through to login.
    EXPECT_EQ(one(",,note,n,,,,,,").category, ItemCategory::secureNote);
    EXPECT_EQ(one(",,Note,n,,,,,,").category, ItemCategory::login);
    EXPECT_EQ(one(",, note,n,,,,,,").category, ItemCategory::login);
    // A missing name column and an empty name cell differ. Without the column the reader itself
    // titles the item "Note"; with an empty cell it leaves the title empty, and the item comes out
    // of load as "Secure Note".
    EXPECT_EQ(bitwardenCSV("type,notes\nnote,text\n", kVault).items[0].title, "Note");
    EXPECT_EQ(one(",,note,,,,,,,").title, "");
    EXPECT_EQ(load(std::string(kHeader) + ",,note,,,,,,,\n", "x.csv", kVault).items[0].title, "Secure Note");
}

TEST(BitwardenCsvImporterTest, LoginUriCellHoldsSeveralWebsites) {
    const Item two = one(",,login,,,,\"https://www.a.example/login, https://b.example \",u,p,");
    EXPECT_EQ(two.title, "a.example");
    EXPECT_EQ(two.urls, (std::vector<std::string>{"https://www.a.example/login", "https://b.example"}));
    const Item none = one(",,login,,,,\",,\",u,p,");
    EXPECT_EQ(none.title, "Login");
    EXPECT_TRUE(none.urls.empty());
    // Empty pieces are dropped before trimming, not after. The pieces of ",," vanish, while "   "
    // still counts as a piece and ends up as an empty website.
    const Item blank = one(",,login,x,,,\"a.example,   ,http://\",u,p,");
    EXPECT_EQ(blank.urls, (std::vector<std::string>{"a.example", "", "http://"}));
}

TEST(BitwardenCsvImporterTest, FieldsCellLines) {
    struct Case {
        std::string_view cell;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    // A line splits at its first colon, so "Code: a:b" keeps "a:b" as its value. Both sides need
    // at least one character before trimming: "Ends here:" and ":word" are dropped, but "Empty: "
    // is kept with an empty value and "   :v" with an empty name.
    const Case kCases[] = {
        {"PIN: 1234\nCode: a:b", {{"PIN", "1234"}, {"Code", "a:b"}}},
        {"Empty: ", {{"Empty", ""}}},
        {"Ends here:\nno colon\n:word", {}},
        {"   :v", {{"", "v"}}},
        {"\n\nA:1\n\n", {{"A", "1"}}},
        {"::x\na::b", {{"a", ":b"}}},
        // Lines ending in CR LF (a file that went through Windows) split like LF, without the CR.
        {"pin: 1\r\nold: 2\r\n", {{"pin", "1"}, {"old", "2"}}},
        // Another value for the same name sits beside the first instead of replacing it.
        {"PIN: 1\npin: 2\nPIN: 1\npin: ", {{"PIN", "1"}, {"pin", "2"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cell);
        std::string cell(c.cell);
        // The quotes keep the line breaks inside one cell; without them the first break would end
        // the row. A case whose text held a double quote would have to double it.
        const Item item = one(",,login,x,,\"" + cell + "\",,,,");
        std::vector<std::pair<std::string, std::string>> got;
        for (const Field& f : item.fields) {
            got.emplace_back(f.label, f.value);
            EXPECT_EQ(f.kind, FieldKind::text);
        }
        // In the last case the second "PIN: 1" repeats a pair already present and "pin: " has no
        // value to add, so only two fields remain.
        EXPECT_EQ(got, c.fields);
    }
    // A line named like the password sits beside it: the login keeps its password.
    const Item login = one(",,login,x,,Password: other,,u,real,");
    EXPECT_EQ(login.password(), "real");
    // Labels are matched by case: the login's own field is "password", so asking for "Password"
    // finds just the custom one.
    EXPECT_EQ(valuesOf(login, "Password"), std::vector<std::string>{"other"});
    // Notes carry custom fields in the same cell.
    EXPECT_EQ(valueOf(one(",,note,n,text,PIN: 9,,,,"), "PIN"), "9");
}

TEST(BitwardenCsvImporterTest, FavouriteFolderAndLoginValues) {
    EXPECT_TRUE(one(",1,login,x,,,,,,").favorite);
    // Only the exact text "1" marks a favourite; even " 1" with a leading blank does not.
    for (std::string_view no : {"true", "yes", " 1", "0", ""}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(one(",\"" + std::string(no) + "\",login,x,,,,,,").favorite);
    }
    const ImportResult r = read("Work/Mail,,login,x,,,,,,\n,,login,y,,,,,,\n");
    // An item without a folder contributes an empty group name instead of being left out of the
    // list.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Work/Mail", ""}));
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Mail"}));

    const Item item = one(",,login,Site,the notes,,https://s.example,me, pw ,  JBSW Y3DP  ");
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"username", "password", "one-time password"}));
    // Blanks around a password may belong to it and stay. The one-time secret loses its outer
    // blanks but keeps the one in the middle.
    EXPECT_EQ(valueOf(item, "password"), " pw ");
    EXPECT_EQ(valueOf(item, "one-time password"), "JBSW Y3DP");
    EXPECT_EQ(item.notes, "the notes");
}

TEST(BitwardenCsvImporterTest, MalformedFiles) {
    // A default string_view has a null data pointer and length 0, so the reader must cope with
    // that as well as with a lone header.
    for (std::string_view empty : {std::string_view(), kHeader}) {
        const ImportResult r = bitwardenCSV(empty, kVault);
        EXPECT_TRUE(r.items.empty());
        EXPECT_TRUE(r.groups.empty());
        EXPECT_TRUE(r.warnings.empty());
    }
    // parseCSV by itself accepts an unclosed quote and takes the rest of the text as the value, so
    // this reader has to refuse it. The message names the line where the quote opens, not where
    // the text ends.
    const auto [code, message] = importErrorOf([] { read("Bank,,login,aib,\"unclosed,,,u,p,\n,,login,next,,,,,,\n"); });
    EXPECT_EQ(code, ImportError::Code::malformed);
    EXPECT_EQ(message,
              "That file could not be read: the quoted value that begins on line 2 is never closed, so the rest of "
              "the file would be read into it.");

    // Five of the ten values are present. The row is still imported, and the shortfall is only a
    // warning.
    const ImportResult shortRow = read(",,login,cut,notes\n");
    ASSERT_EQ(shortRow.items.size(), 1u);
    EXPECT_EQ(shortRow.items[0].notes, "notes");
    EXPECT_EQ(shortRow.warnings,
              std::vector<std::string>{"Row 2 has fewer values than the header; the missing values were read as empty."});

    const ImportResult longRow = read(",,login,x,,,,,,,spill\n");
    EXPECT_EQ(longRow.warnings, std::vector<std::string>{"Row 2 has values past the header's last column; those "
                                                         "values were not imported."});
}

TEST(BitwardenCsvImporterTest, ColumnsTheExportDoesNotNameAreKept) {
    const ImportResult r = bitwardenCSV("type,name,reprompt,login_password,passkey_note\nlogin,x,1,pw,kept\n", kVault);
    // An unknown column becomes a field labelled with its name, underscores turned into blanks.
    // The "reprompt" column holds 1 but makes no field.
    EXPECT_EQ(labelsOf(r.items[0]), (std::vector<std::string>{"password", "passkey note"}));
}

}  // namespace
}  // namespace quenvar::Importer
