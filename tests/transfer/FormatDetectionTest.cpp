#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "transfer/Fixtures.h"
#include "transfer/Importer.h"

namespace quenvar::Importer {
namespace {

using S = ImportSource;

// Turns an empty result into "none", so both sides of a comparison are plain text and a mismatch
// prints the two source names. The optional is dereferenced only when it holds a value.
std::string name(std::optional<ImportSource> s) { return s ? std::string(rawValue(*s)) : "none"; }

// One invented file with the verdict expected for it. The data is a std::string rather than a C
// string because some rows hold NUL bytes.
struct Case {
    // Shown in the trace of a failed check, so it should tell the row apart from its neighbours.
    const char* what;
    std::string fileName;
    std::string data;
    // Empty when no source may claim the file.
    std::optional<ImportSource> want;
};

// Contents go first and the file name second. Both are strings, so swapping them would still
// compile and only show up as wrong verdicts. EXPECT rather than ASSERT lets the remaining rows of
// a table run after a mismatch.
void check(const Case& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(name(detect(c.data, c.fileName)), name(c.want));
}

TEST(FormatDetectionTest, CsvHeaderOfEverySource) {
    const Case kCases[] = {
        {"own export", "e.csv", "title,url,username,password,otpauth,notes,tags,category\n", S::quenvarCSV},
        {"Bitwarden", "e.csv", "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n",
         S::bitwardenCSV},
        {"LastPass", "e.csv", "url,username,password,totp,extra,name,grouping,fav\n", S::lastPassCSV},
        {"LastPass decides before Chrome", "e.csv", "name,url,username,password,extra,grouping\n", S::lastPassCSV},
        {"Firefox", "e.csv", "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\"\n",
         S::firefoxCSV},
        {"RoboForm", "e.csv", "Name,Url,MatchUrl,Login,Pwd,Note,Folder,RfFieldsV2\n", S::roboFormCSV},
        {"older RoboForm without MatchUrl", "e.csv", "Name,Url,Login,Pwd,Note,Folder,Rf_fields\n", S::roboFormCSV},
        {"NordPass", "e.csv", "name,url,username,password,note,cardholdername,cardnumber,cvc,expirydate\n",
         S::nordPassCSV},
        {"Proton Pass", "e.csv", "type,name,url,email,username,password,note,totp,createTime,modifyTime,vault\n",
         S::protonPassCSV},
        {"Proton Pass without type", "e.csv", "name,url,email,username,password,note,totp,vault\n", S::protonPassCSV},
        {"Proton Pass before the email column", "e.csv", "type,name,url,username,password,note,totp,createTime,modifyTime,vault\n",
         S::protonPassCSV},
        {"Proton Pass before the email and vault columns", "e.csv",
         "type,name,url,username,password,note,totp,createTime,modifyTime\n", S::protonPassCSV},
        {"1Password 8", "e.csv", "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n", S::onePasswordCSV},
        {"1Password 7", "e.csv", "Title,Url,Username,Password,Notes,Scope,Type\n", S::onePasswordCSV},
        {"1Password 4", "e.csv", "title,notes,username,password,url\n", S::onePasswordCSV},
        {"Apple", "e.csv", "Title,URL,Username,Password,Notes,OTPAuth\n", S::applePasswordsCSV},
        {"Apple without notes", "e.csv", "Title,URL,Username,Password,OTPAuth\n", S::applePasswordsCSV},
        {"older Safari", "e.csv", "Title,Url,Username,Password\n", S::applePasswordsCSV},
        {"Dashlane credentials", "e.csv", "username,username2,title,password,note,url,category,otpSecret\n", S::dashlaneCSV},
        {"Dashlane otpSecret alone", "e.csv", "otpSecret,x\n", S::dashlaneCSV},
        {"Dashlane payments", "e.csv", "type,account_name,cc_number,code\n", S::dashlaneCSV},
        {"Dashlane IDs", "e.csv", "type,number,name,issue_date,expiration_date\n", S::dashlaneCSV},
        {"Dashlane personal info", "e.csv", "type,title,first_name,last_name\n", S::dashlaneCSV},
        {"KeePassXC", "e.csv", "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\"\n", S::keePassCSV},
        {"KeePass 2", "e.csv", "\"Account\",\"Login Name\",\"Password\",\"Web Site\",\"Comments\"\n", S::keePassCSV},
        {"Chrome", "e.csv", "name,url,username,password,note\n", S::chromeCSV},
        {"Edge", "e.csv", "name,url,username,password\n", S::edgeCSV},
        {"generic", "e.csv", "site,login,password\n", S::genericCSV},
        {"generic by pass", "e.csv", "a,PASS\n", S::genericCSV},
        {"no password column", "e.csv", "site,login\n", std::nullopt},
        {"blanks around names", "e.csv", " Title \t, URL,UserName,Password,Notes\n", S::applePasswordsCSV},
        {"an inner blank is another name", "e.csv", "title,url,user name,password,notes\n", S::genericCSV},
        {"byte-order mark hides the first name", "e.csv", "\xEF\xBB\xBFname,url,username,password,note\n",
         S::genericCSV},
        {"JSON array without .json", "e.csv", "[],password\n", S::genericCSV},
        {"no rows", "e.csv", "\n\n", std::nullopt},
    };
    for (const Case& c : kCases) check(c);
}

// Extension and content compete here. The extensions .1pux and .xml win over any content and in
// any letter case, so "title,password" in a.XML counts as KeePass XML. The ZIP signature in turn
// wins over the name .csv. Without such a name, the KeePassFile tag counts only near the start of
// the text: 4000 blanks in front of it put it out of reach.
TEST(FormatDetectionTest, ArchivesXmlAndEncodings) {
    // Rows with NUL bytes pass an explicit length, because a std::string built from a bare literal
    // ends at the first NUL: the big-endian row would be empty and the little-endian one only
    // three bytes long. The lengths count bytes, so 12 is the two-byte mark plus five characters
    // of two bytes each. Change the length together with the literal.
    const Case kCases[] = {
        {".1pux whatever it holds", "a.1pux", "not a zip", S::onePassword1PUX},
        {".1PUX in capitals", "dir/A.1PUX", "x", S::onePassword1PUX},
        {"ZIP magic whatever the name", "a.csv", std::string("PK\x03\x04rest", 8), S::onePassword1PUX},
        {".xml whatever it holds", "a.XML", "title,password\n", S::keePassXML},
        {"KeePassFile in the head", "a.txt", "<?xml version=\"1.0\"?>\n<KeePassFile>", S::keePassXML},
        {"KeePassFile past the head", "a.txt", std::string(4000, ' ') + "<KeePassFile>", std::nullopt},
        {"Latin-1 CSV", "a.csv", "titel,password\nCaf\xE9,x\n", S::genericCSV},
        {"UTF-16 with a byte-order mark", "a.csv", std::string("\xFF\xFEp\0a\0s\0s\0\n\0", 12), S::genericCSV},
        {"UTF-16 big-endian by its NUL bytes", "a.csv", std::string("\0p\0a\0s\0s\0\n", 10), S::genericCSV},
    };
    for (const Case& c : kCases) check(c);
}

// Keys decide, and mostly those at the top level. A lone items key is enough for Bitwarden, but
// items inside vaults is not, and neither is the word "items" used as a value. Settings and vaults
// next to items make it the own export, and template_type or sensitive inside the items makes it
// Enpass.
TEST(FormatDetectionTest, JsonKeys) {
    // A valid empty array, 5002 bytes long because of the blanks inside it. Placed before the
    // deciding keys, it pushes them far into the file. If detection stopped early, the own export
    // would show only items and the Enpass file only folders and items, and both would pass for
    // Bitwarden.
    const std::string longItems = "[" + std::string(5000, ' ') + "]";
    // The encrypted key needs company: with folders and items, or with data, the file is
    // Bitwarden, but next to a vaults object it is refused. A .json name also rules out CSV, so
    // "title,password" under that name has no source. Without that name, an opening brace after
    // blanks and a line break is still taken as JSON, but not after a byte-order mark.
    const Case kCases[] = {
        {"vault file of the store", "v.json", R"({"data":{},"format":"quenvar/1","kdf":{}})", S::quenvarJSON},
        {"own export", "e.json", R"({"items":[],"settings":{},"vaults":[]})", S::quenvarJSON},
        {"own export with settings past the head", "e.json",
         "{\"items\":" + longItems + ",\"settings\":{},\"vaults\":[]}", S::quenvarJSON},
        {"own export without .json", "e.txt", "  \n{\"items\":[],\"settings\":{},\"vaults\":[]}", S::quenvarJSON},
        {"Bitwarden", "b.json", R"({"encrypted":false,"folders":[],"items":[]})", S::bitwardenJSON},
        {"Bitwarden encrypted", "b.json", R"({"encrypted":true,"passwordProtected":true,"data":"2.x"})",
         S::bitwardenJSON},
        {"Bitwarden without encrypted", "b.json", R"({"folders":[],"items":[{"login":{}}]})", S::bitwardenJSON},
        {"items alone", "b.json", R"({"items":[]})", S::bitwardenJSON},
        {"Enpass with template_type", "e.json", R"({"folders":[],"items":[{"category":"login","template_type":"login.default"}]})",
         S::enpassJSON},
        {"Enpass with sensitive", "e.json", R"({"items":[{"fields":[{"sensitive":0}]}]})", S::enpassJSON},
        {"Enpass markers past the head", "e.json",
         "{\"folders\":" + longItems + ",\"items\":[{\"template_type\":\"login.default\"}]}", S::enpassJSON},
        {"marker as a value is no key", "e.json", R"({"x":"items","y":"encrypted"})", std::nullopt},
        {"encrypted without Bitwarden's content", "p.json", R"({"version":"1","encrypted":false,"vaults":{"A":{"items":[]}}})",
         std::nullopt},
        {"items only nested", "p.json", R"({"vaults":{"A":{"items":[]}}})", std::nullopt},
        {"array with .json", "a.json", "[1,2]", std::nullopt},
        {"not JSON at all with .json", "a.json", "title,password\n", std::nullopt},
        {"byte-order mark keeps a text from being JSON", "a.txt", "\xEF\xBB\xBF{\"items\":[]}", std::nullopt},
    };
    for (const Case& c : kCases) check(c);
}

// Invented headers only prove what their writer thought of, so this test repeats the check on
// files from real programs. Rows that expect no source matter as much as the others: claiming such
// a file would hand it to a reader that cannot make sense of it.
TEST(FormatDetectionTest, RealExportsLandOnTheirOwnSource) {
    // Has to stay first and directly in the test body. GTEST_SKIP returns from the function it is
    // expanded in, and without it an absent folder would fail the test at the first file.
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    struct Fixture {
        // Relative to the fixture folder. It finds the file and is also handed to detect() as the
        // file name, so its extension takes part in the verdict.
        const char* path;
        std::optional<ImportSource> want;
    };
    const Fixture kFixtures[] = {
        {"1pux/keepassxc__1PasswordExport.1pux", S::onePassword1PUX},
        {"1password-csv/bitwarden-clients__onepassword-multiple-items.mac.csv", S::onePasswordCSV},
        {"1password-csv/bitwarden-clients__onepassword-multiple-items.windows.csv", S::onePasswordCSV},
        {"1password-csv/pass-import__1password.csv", S::onePasswordCSV},
        {"1password-csv/pass-import__1password4.csv", S::onePasswordCSV},
        {"1password-csv/pass-import__1password8.csv", S::onePasswordCSV},
        {"apple-csv/bitwarden-clients__safari-old-simple-password-data.csv", S::applePasswordsCSV},
        {"apple-csv/bitwarden-clients__safari-simple-password-data.csv", S::applePasswordsCSV},
        {"bitwarden-csv/pass-import__bitwarden-org.csv", S::bitwardenCSV},
        {"bitwarden-csv/pass-import__bitwarden-other.csv", S::bitwardenCSV},
        {"bitwarden-csv/pass-import__bitwarden.csv", S::bitwardenCSV},
        {"bitwarden-json/keepassxc__bitwarden_encrypted_argon2id_export.json", S::bitwardenJSON},
        {"bitwarden-json/keepassxc__bitwarden_encrypted_export.json", S::bitwardenJSON},
        {"bitwarden-json/keepassxc__bitwarden_export.json", S::bitwardenJSON},
        {"bitwarden-json/pass-import__bitwarden-org.json", S::bitwardenJSON},
        {"bitwarden-json/pass-import__bitwarden-other.json", S::bitwardenJSON},
        {"bitwarden-json/pass-import__bitwarden.json", S::bitwardenJSON},
        {"chrome-csv/pass-import__chrome.csv", S::chromeCSV},
        // Chrome without a note column has Edge's layout; either is its own source.
        {"chrome-csv/bitwarden-clients__chrome-android-data.csv", S::edgeCSV},
        // A dump of Chrome's database table, not an export.
        {"chrome-csv/pass-import__chromesqlite.csv", std::nullopt},
        {"dashlane-csv/bitwarden-clients__dashlane-credentials-otpurl.csv", S::dashlaneCSV},
        {"dashlane-csv/bitwarden-clients__dashlane-credentials.csv", S::dashlaneCSV},
        {"dashlane-csv/bitwarden-clients__dashlane-id.csv", S::dashlaneCSV},
        {"dashlane-csv/bitwarden-clients__dashlane-personal-info.csv", S::dashlaneCSV},
        // An old Dashlane export without a header row, which the Dashlane reader cannot read.
        {"dashlane-csv/pass-import__dashlane.csv", std::nullopt},
        {"enpass-json/pass-import__enpass.json", S::enpassJSON},
        {"firefox-csv/bitwarden-clients__firefox-accounts-data.csv", S::firefoxCSV},
        {"firefox-csv/bitwarden-clients__firefox-simple-password-data.csv", S::firefoxCSV},
        {"firefox-csv/pass-import__firefox.csv", S::firefoxCSV},
        {"generic-csv/pass-import__safeincloud.csv", S::genericCSV},
        {"generic-csv/pass-import__ff-password-exporter.csv", S::genericCSV},
        // No column is named for a password (Zoho, Enpass CSV) or there is no header (Keeper).
        {"generic-csv/pass-import__zoho.csv", std::nullopt},
        {"generic-csv/pass-import__keeper.csv", std::nullopt},
        {"generic-csv/pass-import__enpass.csv", std::nullopt},
        {"keepass-csv/generated__keepassxc-2.7.4-export.csv", S::keePassCSV},
        {"keepass-csv/pass-import__keepassx2.csv", S::keePassCSV},
        {"keepass-csv/pass-import__keepass.csv", S::keePassCSV},
        // KeePassX without a Group column has Apple's columns; its reader keeps every column.
        {"keepass-csv/bitwarden-clients__keepassx-testdata.csv", S::applePasswordsCSV},
        {"keepass-xml/generated__keepassxc-2.7.4-export.xml", S::keePassXML},
        {"keepass-xml/keepassxc__NewDatabase.xml", S::keePassXML},
        {"keepass-xml/pass-import__keepass.xml", S::keePassXML},
        {"keepass-xml/pass-import__keepass-other.xml", S::keePassXML},
        {"lastpass-csv/pass-import__lastpass.csv", S::lastPassCSV},
        {"nordpass-csv/bitwarden-clients__nordpass.login-with-additinal-urls.csv", S::nordPassCSV},
        {"nordpass-csv/pass-import__nordpass.csv", S::nordPassCSV},
        {"protonpass-csv/webclients__protonpass.csv", S::protonPassCSV},
        // Proton Pass JSON is none of the sources: its vaults hold the items, which Bitwarden's reader would miss.
        {"protonpass-json/keepassxc__protonpass_export.json", std::nullopt},
        {"roboform-csv/pass-import__roboform.csv", S::roboFormCSV},
    };
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.path);
        // Inside this namespace, testing means quenvar::testing and not the global namespace of
        // GoogleTest.
        const auto bytes = testing::importFixture(f.path);
        // Stops the whole test, because the next line dereferences the optional. A folder that
        // exists but lacks a listed file is therefore a failure and not a skip.
        ASSERT_TRUE(bytes) << "missing fixture";
        EXPECT_EQ(name(detect(*bytes, f.path)), name(f.want));
    }
}

}  // namespace
}  // namespace quenvar::Importer
