#include <gtest/gtest.h>

#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

// Ends with a line break because rows are appended to it directly.
constexpr std::string_view kHeader = "Name,Url,MatchUrl,Login,Pwd,Note,Folder,RfFieldsV2\n";

// A row that yields no item, or more than one, fails the calling test through soleItem.
Item one(std::string_view row, std::string_view header = kHeader) {
    return soleItem(roboForm(std::string(header) + std::string(row), kVault));
}

TEST(RoboFormImporterTest, PassImportExportWithFormFieldsSpillingPastTheHeader) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "roboform-csv/pass-import__roboform.csv");
    const ImportResult r = load(bytes, "roboform.csv", kVault);
    EXPECT_EQ(r.source, ImportSource::roboFormCSV);
    ASSERT_EQ(r.items.size(), 14u);
    // The Rf_fields values run over two cells past the header; they repeat the login and password,
    // so nothing is lost and nothing is reported.
    EXPECT_TRUE(r.warnings.empty());
    const Item& aib = titled(r, "aib");
    EXPECT_EQ(labelsOf(aib), (std::vector<std::string>{"username", "password"}));
    EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
    EXPECT_EQ(aib.urls, std::vector<std::string>{"https://onlinebanking.aib.ie"});
    EXPECT_EQ(aib.tags, std::vector<std::string>{"Bank"});
    // Tags are the parts of the folder path, so the folder /Emails/WS gives two tags, while the
    // groups checked below hold the whole path.
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, (std::vector<std::string>{"Emails", "WS"}));
    EXPECT_EQ(titled(r, "empty entry").category, ItemCategory::secureNote);
    EXPECT_EQ(titled(r, "empty password").category, ItemCategory::login);
    const Item& note = titled(r, "note");
    EXPECT_EQ(note.category, ItemCategory::secureNote);
    EXPECT_TRUE(note.fields.empty());
    EXPECT_EQ(note.notes.substr(0, 32), "This is a multiline note entry. ");
    EXPECT_EQ(r.groups, (std::vector<std::string>{"/Bank", "/CornerCases", "/Emails", "/Emails/WS", "/Servers", "/Social"}));
}

TEST(RoboFormImporterTest, UrlAndMatchUrl) {
    // The start URL is the website; without a Url column the match URL takes its place.
    const Item noUrlColumn = one("x,https://m.example,u,p,,,\n", "Name,MatchUrl,Login,Pwd,Note,Folder,RfFieldsV2\n");
    EXPECT_EQ(noUrlColumn.urls, std::vector<std::string>{"https://m.example"});
    // An empty start URL keeps the title rule ("Login"), but a match URL the export holds is not
    // thrown away: it is the login's website.
    const Item emptyUrl = one(",,https://m.example,u,p,,,");
    EXPECT_EQ(emptyUrl.title, "Login");
    EXPECT_EQ(emptyUrl.urls, std::vector<std::string>{"https://m.example"});
    const Item both = one(",https://www.start.example,https://match.example/ ,u,p,,,");
    EXPECT_EQ(both.title, "start.example");
    EXPECT_EQ(both.urls, (std::vector<std::string>{"https://www.start.example", "https://match.example/"}));
    // Equal start and match URLs are stored once.
    EXPECT_EQ(one("x,https://s.example,https://s.example,u,p,,,").urls, std::vector<std::string>{"https://s.example"});
}

TEST(RoboFormImporterTest, RowsWithoutLoginAndPasswordAreNotes) {
    const Item named = one("Diary,,,,,dear diary,,");
    EXPECT_EQ(named.category, ItemCategory::secureNote);
    EXPECT_EQ(named.title, "Diary");
    EXPECT_EQ(named.notes, "dear diary");
    EXPECT_TRUE(named.fields.empty());
    // A nameless row without a URL is titled "Login" even when it becomes a note.
    EXPECT_EQ(one(",,,,,only a note,,").title, "Login");

    // A password alone makes a login, and the empty user name adds no field.
    const Item urlAndPassword = one(",https://s.example,,,pw,,,");
    EXPECT_EQ(urlAndPassword.category, ItemCategory::login);
    EXPECT_EQ(labelsOf(urlAndPassword), std::vector<std::string>{"password"});
    // A single space is a real password: it is not trimmed, and it is enough to make the row a
    // login.
    const Item space = one("x,,,,\" \",,,");
    EXPECT_EQ(space.category, ItemCategory::login);
    EXPECT_EQ(space.password(), " ");

    // Calls the reader directly because groups belong to the result, not to the item.
    const ImportResult r = roboForm(std::string(kHeader) + "x,,,u,,,Work/Mail,\n", kVault);
    EXPECT_EQ(r.groups, std::vector<std::string>{"Work/Mail"});
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Mail"}));
    EXPECT_FALSE(r.items[0].favorite);
}

TEST(RoboFormImporterTest, FormFieldsCarryTheOneTimeSecretAndOtherValues) {
    // The newer column: name, two cells, type, value; the value may hold commas.
    const Item item = one("x,https://s.example,,me,pw,,,\"TOTP KEY$,,,txt, JBSWY3DP \",\"User ID$,,,txt,me\","
                          "\"Password$,,,pwd,other\",\"Security answer,,,pwd,blue, green\",\"-no-name-,,,txt,v\","
                          "\"User ID$,,,txt,someone\",short");
    // Seven form cells add six fields, since the first "User ID$" repeats the login "me" and is
    // dropped. Differing values for the login and password become "alternate" fields, the trailing
    // "$" is removed, "-no-name-" becomes "field", and a cell that does not split into parts is
    // kept whole as "form field".
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"username", "password", "one-time password",
                                                        "alternate password", "Security answer", "field",
                                                        "alternate user ID", "form field"}));
    // The spaces around the secret in its cell are gone.
    EXPECT_EQ(item.totpSecret(), "JBSWY3DP");
    EXPECT_EQ(valueOf(item, "alternate password"), "other");
    EXPECT_EQ(kindOf(item, "alternate password"), FieldKind::concealed);
    EXPECT_EQ(valueOf(item, "Security answer"), "blue, green");
    EXPECT_EQ(kindOf(item, "Security answer"), FieldKind::concealed);
    EXPECT_EQ(valueOf(item, "form field"), "short");
    EXPECT_EQ(item.password(), "pw");

    // The older column: name, type, value ("name:value:rck:…" for a check box).
    const Item older = one("x,,u,p,,,\"Password$:pwd:p\",PIN$:pwd:1:2,Remember:on:rck:x",
                           "Name,Url,Login,Pwd,Note,Folder,Rf_fields\n");
    // "Password$" repeats the password "p" and is dropped. In "PIN$:pwd:1:2" only the first two
    // colons separate parts, so the value keeps its own colon.
    EXPECT_EQ(labelsOf(older), (std::vector<std::string>{"username", "password", "PIN", "Remember"}));
    EXPECT_EQ(valueOf(older, "PIN"), "1:2");
    EXPECT_EQ(valueOf(older, "Remember"), "on");
}

TEST(RoboFormImporterTest, FormFieldsAreComparedWithTheirOwnQuotingUndone) {
    // The newer column's cell is a CSV record of its own: the password "pa"ss,word" stands there
    // quoted, its quote doubled.
    const Item item = soleItem(load(dataFile("roboform_quotes_in_password.csv"), "roboform.csv", kVault));
    EXPECT_EQ(item.password(), "pa\"ss,word");
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"username", "password", "Answer"}));
    EXPECT_EQ(valueOf(item, "Answer"), "say \"hi\"");
}

TEST(RoboFormImporterTest, MalformedFiles) {
    // An empty file, like one with only a header, is an import without items rather than an error.
    EXPECT_TRUE(roboForm("", kVault).items.empty());
    const ImportResult headerOnly = roboForm(kHeader, kVault);
    EXPECT_TRUE(headerOnly.items.empty());
    EXPECT_TRUE(headerOnly.groups.empty());
    EXPECT_EQ(importErrorOf([] { roboForm(std::string(kHeader) + "x,\"https://s\n", kVault); }).first,
              ImportError::Code::malformed);
    // Without a form-field column, values past the header have no column to belong to.
    const ImportResult longRow = roboForm("Name,Url,Login,Pwd\nx,,u,p,lost\nshort\n", kVault);
    // Short rows are reported before long ones, whatever their order in the file, so row 3 comes
    // ahead of row 2.
    EXPECT_EQ(longRow.warnings,
              (std::vector<std::string>{
                  "Row 3 has fewer values than the header; the missing values were read as empty.",
                  "Row 2 has values past the header's last column; those values were not imported."}));
}

}  // namespace
}  // namespace quenvar::Importer
