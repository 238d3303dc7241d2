/*
 * Checks how a KeePass XML export becomes items, groups and warnings. Small documents are put
 * together from the kdbx sample builders and mostly go straight to keePassXML() through
 * importXml() or onlyItem(); tests that also need format detection or the driver's other steps
 * call load(). The last part reads real export files, which may be absent, and then the test is
 * skipped instead of failing. Results are compared in order, because the order of entries, fields,
 * tags and groups is part of what is promised. The tests share no state except the vault id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ModelPrinters.h"
#include "text/Base64.h"
#include "tools/TOTP.h"
#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/KeePassXmlSamples.h"
#include "transfer/Readers.h"
#include "transfer/XmlReader.h"
#include "transfer/ZipBuilder.h"

namespace quenvar::Importer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace testing::kdbx;

// Any value will do, since it is only passed in and compared with the items' vaultId.
const Uuid kVault = Uuid::random();

// Reduces an item's fields to label, value and kind, in order. The id is left out because it
// cannot be predicted, and so is the file name, which is why the attachment test compares whole
// Field values instead.
std::vector<std::tuple<std::string, std::string, FieldKind>> fieldsOf(const Item& item) {
    std::vector<std::tuple<std::string, std::string, FieldKind>> out;
    for (const Field& f : item.fields) out.emplace_back(f.label, f.value, f.kind);
    return out;
}

// Calls the reader directly, so the driver's detection, decoding and size checks play no part in
// what these tests see.
ImportResult importXml(const std::string& xml) { return keePassXML(xml, kVault); }

/// The one item of a document whose root group "Root" holds the entry with `strings`.
Item onlyItem(const std::string& strings, const std::string& meta = "") {
    const ImportResult r = importXml(document(group("Root", entry(strings)), meta));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns an Item. The next line therefore has to cope with an empty result:
    // front() on an empty vector is undefined, so a default Item is returned and the caller's own
    // checks fail too.
    EXPECT_EQ(r.items.size(), 1u);
    return r.items.empty() ? Item() : r.items.front();
}

TEST(KeePassXmlImporterTest, DocumentsThatAreNotKeePassExports) {
    const std::string unknown = ImportError::unknownFormat().what();
    struct Case {
        std::string name;
        std::string xml;
    };
    // What these inputs share is that no KeePass entry has been read in full when the reader gives
    // up. Once one entry is complete, damage leads to a partial import with a warning instead, as
    // the test of damaged files below shows.
    const Case kCases[] = {
        {"not XML", "title,url,username\nx,y,z\n"},
        {"empty", ""},
        {"a declaration but no root", "<?xml version=\"1.0\"?>\n"},
        {"broken nesting before any entry", "<KeePassFile><Root><Group></Root></Group></KeePassFile>"},
        {"truncated inside the first entry", document(group("Root", titled("only"))).substr(0, 150)},
        {"a KeePassX 0.4 database",
         "<!DOCTYPE KEEPASSX_DATABASE><database><group><title>Internet</title>"
         "<entry><title>x</title><password>p</password></entry></group></database>"},
        {"another XML document", "<rss><channel><title>news</title></channel></rss>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            importXml(c.xml);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.code(), ImportError::Code::unknownFormat);
            EXPECT_EQ(e.what(), unknown);
        }
    }
    // An export with nothing in it is still an export: a bare root element or an empty group gives
    // an empty result with no error and no warning, unlike the inputs above.
    for (const std::string& xml : {std::string("<KeePassFile/>"), document(group("Root", group("Empty", "")))}) {
        const ImportResult r = importXml(xml);
        EXPECT_EQ(r.source, ImportSource::keePassXML);
        EXPECT_THAT(r.items, IsEmpty());
        EXPECT_THAT(r.warnings, IsEmpty());
    }
}

TEST(KeePassXmlImporterTest, EntityDeclarationsAreRefusedWithAClearError) {
    // Cuts off whatever precedes the root element, so that a DOCTYPE can be put in front of it.
    // XML allows a DOCTYPE only before the root.
    const auto body = [](const std::string& doc) { return doc.substr(doc.find("<KeePassFile>")); };
    // Expanded, &c; would be eight times &b;, which is ten times the ten letters of &a;: 800
    // characters. That is a harmless size, so the refusal has to come from the declaration and not
    // from a limit on length.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
        body(document(group("Root", titled("&c;"))));
    // The external form names a file on the machine. Resolving it would put that file's text into
    // the entry's title, so the declaration alone must stop the import.
    const std::string external = "<!DOCTYPE KeePassFile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                                 body(document(group("Root", titled("&x;"))));
    for (const std::string& xml : {laughs, external}) {
        try {
            load(xml, "export.xml", kVault);
            ADD_FAILURE() << "imported";
        } catch (const XmlError& e) {
            EXPECT_THAT(e.what(), HasSubstr("declares entities"));
        }
    }
}

TEST(KeePassXmlImporterTest, LoginWithGroupPathAndTags) {
    // The sample carries tags in three places. In the result the group path comes first, one tag
    // per level, then the <Tags> element, then the custom string named "Tags", with both commas
    // and semicolons separating.
    const ImportResult r = importXml(document(
        group("Database", group("Email", entry(str("Title", "Mail") + str("UserName", "me") + str("Password", "pw") +
                                               str("URL", "https://mail.example") + str("Notes", "n") +
                                               str("Tags", "work; finance") + "<Tags>a,b</Tags>")))));
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    EXPECT_EQ(item.category, ItemCategory::login);
    EXPECT_EQ(item.title, "Mail");
    EXPECT_THAT(item.urls, ElementsAre("https://mail.example"));
    EXPECT_EQ(item.notes, "n");
    EXPECT_FALSE(item.favorite);
    EXPECT_THAT(fieldsOf(item), ElementsAre(std::tuple("username", "me", FieldKind::email),
                                            std::tuple("password", "pw", FieldKind::concealed)));
    EXPECT_THAT(item.tags, ElementsAre("Database", "Email", "a", "b", "work", "finance"));
    // Groups keep the whole path as one string, while tags split it. "Database" has no entry
    // directly in it and is not listed on its own.
    EXPECT_THAT(r.groups, ElementsAre("Database/Email"));
    EXPECT_EQ(item.vaultId, kVault);
}

TEST(KeePassXmlImporterTest, EntriesWithoutLoginDataBecomeNotes) {
    struct Case {
        std::string name;
        std::string strings;
        ItemCategory want;
        std::vector<std::tuple<std::string, std::string, FieldKind>> fields;
    };
    // A URL or a protected string makes an entry a login; a one-time secret or an unprotected
    // custom string does not. The CSV reader draws the line elsewhere: there a row with only a URL
    // becomes a secure note. Both attribute spellings, Protected and ProtectInMemory, have to
    // count, or the PIN would be shown as plain text on a note.
    const Case kCases[] = {
        {"title and notes", str("Title", "t") + str("Notes", "text"), ItemCategory::secureNote, {}},
        {"a one-time secret only: kept on the note",
         str("Title", "t") + str("TimeOtp-Secret-Base32", "JBSWY3DP"),
         ItemCategory::secureNote,
         {{"one-time password", "JBSWY3DP", FieldKind::totp}}},
        {"a protected custom string counts as a password",
         str("Title", "t") + str("PIN", "1234", " Protected=\"True\""),
         ItemCategory::login,
         {{"PIN", "1234", FieldKind::concealed}}},
        {"protected the plain-export way",
         str("Title", "t") + str("PIN", "1234", " ProtectInMemory=\"True\""),
         ItemCategory::login,
         {{"PIN", "1234", FieldKind::concealed}}},
        {"a plain custom string does not",
         str("Title", "t") + str("Hint", "blue"),
         ItemCategory::secureNote,
         {{"Hint", "blue", FieldKind::text}}},
        {"a URL alone is a login", str("URL", "https://x.example"), ItemCategory::login, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Item item = onlyItem(c.strings);
        EXPECT_EQ(item.category, c.want);
        EXPECT_EQ(fieldsOf(item), c.fields);
    }
}

TEST(KeePassXmlImporterTest, CustomStringsInDocumentOrder) {
    // Eleven strings give seven fields. Title becomes the item's title, the empty string is
    // dropped, and TimeOtp-Length and TimeOtp-Period are taken as one-time-password settings,
    // which leave nothing behind when no secret comes with them.
    const Item item =
        onlyItem(str("Zebra", "z") + str("Title", "t") + str("UserName", "me") + str("Alpha", "a") +
                 str("TimeOtp-Length", "8") + str("TimeOtp-Period", "60") + str("Empty", "") + str("password", "over") +
                 str("USERNAME", "you") + str("Password", "pw") + str("Middle", "m"));
    // Custom keys named like the login fields come after them, in document order, and leave their values alone.
    EXPECT_THAT(
        fieldsOf(item),
        ElementsAre(std::tuple("username", "me", FieldKind::email), std::tuple("password", "pw", FieldKind::concealed),
                    std::tuple("Zebra", "z", FieldKind::text), std::tuple("Alpha", "a", FieldKind::text),
                    std::tuple("password", "over", FieldKind::text), std::tuple("USERNAME", "you", FieldKind::text),
                    std::tuple("Middle", "m", FieldKind::text)));
}

TEST(KeePassXmlImporterTest, CustomKeysNamedLikeLoginFieldsKeepTheEntrysOwnValues) {
    const ImportResult r = load(testing::dataFile("keepass_custom_keys_named_like_login_fields.xml"), "db.xml", kVault);
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    // The item holds two fields labelled "password", and password() must give the entry's own
    // value, not custom-lower. Anything that reorders the fields or merges them by label puts this
    // at risk.
    EXPECT_EQ(item.password(), "Real-PW");
    EXPECT_EQ(item.username(), "real-user");
    // Each custom value as a field of its own, concealed when protected; the one that repeats the
    // password adds nothing.
    EXPECT_THAT(fieldsOf(item), ElementsAre(std::tuple("username", "real-user", FieldKind::email),
                                            std::tuple("password", "Real-PW", FieldKind::concealed),
                                            std::tuple("password", "custom-lower", FieldKind::concealed),
                                            std::tuple("USERNAME", "custom-user", FieldKind::text),
                                            std::tuple("Pin", "1111", FieldKind::text),
                                            std::tuple("PIN", "2222", FieldKind::concealed)));
}

TEST(KeePassXmlImporterTest, OneTimeSecrets) {
    struct Case {
        std::string name;
        std::string strings;
        std::optional<std::string> stored;  // the field's value when it is kept as written
        int digits;
        int period;
        TOTP::Algorithm algorithm = TOTP::Algorithm::sha1;
    };
    // The ampersand is written as &amp; because the text goes into XML unescaped. The reader turns
    // it back, so the stored value has a plain &.
    const std::string uri = "otpauth://totp/Site:me?secret=JBFHX9CSUMMI2IFV&amp;digits=7";
    // A bare secret stands for 6 digits, 30 seconds and SHA-1, so it can be stored as written only
    // when the settings match. "30;6" does and stays bare; "30;8" asks for 8 digits, so the stored
    // value has to carry them. "30;S" also stays bare and is read with the defaults. In the second
    // row the losing key holds a different secret, so choosing the wrong key would show in the
    // decoded bytes.
    const Case kCases[] = {
        {"otp URI", str("otp", uri), "otpauth://totp/Site:me?secret=JBFHX9CSUMMI2IFV&digits=7", 7, 30},
        {"otp first, even when the others are present",
         str("TimeOtp-Secret-Base32", "GEZDGNBV") + str("otp", "JBFHX9CSUMMI2IFV"), "JBFHX9CSUMMI2IFV", 6, 30},
        {"TOTP Seed with default settings stays bare",
         str("TOTP Seed", "JBFHX9CSUMMI2IFV") + str("TOTP Settings", "30;6"), "JBFHX9CSUMMI2IFV", 6, 30},
        {"TOTP Seed with 8 digits", str("TOTP Seed", "JBFHX9CSUMMI2IFV") + str("TOTP Settings", "30;8"), std::nullopt,
         8, 30},
        {"TOTP Seed for Steam stays bare", str("TOTP Seed", "JBFHX9CSUMMI2IFV") + str("TOTP Settings", "30;S"),
         "JBFHX9CSUMMI2IFV", 6, 30},
        {"TimeOtp with length, period and algorithm",
         str("TimeOtp-Secret-Base32", "JBSW Y3DP EHPK 3PXP") + str("TimeOtp-Length", "8") +
             str("TimeOtp-Period", "60") + str("TimeOtp-Algorithm", "HMAC-SHA-256"),
         std::nullopt, 8, 60, TOTP::Algorithm::sha256},
        {"KeeOtp's form", str("otp", "key=JBFHX9CSUMMI2IFV&amp;size=8&amp;step=45"), std::nullopt, 8, 45},
        {"KeeOtp's form with defaults", str("otp", "key=JBFHX9CSUMMI2IFV"), std::nullopt, 6, 30},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Item item = onlyItem(str("Title", "Site") + str("Password", "pw") + c.strings);
        const auto secret = item.totpSecret();
        ASSERT_TRUE(secret);
        if (c.stored) {
            EXPECT_EQ(*secret, *c.stored);
        }
        // Parsing the stored value checks its meaning. This lets the rows without an expected text
        // pass whatever form the importer writes, as long as secret, digits, period and algorithm
        // survive.
        const auto totp = TOTP::parse(*secret);
        ASSERT_TRUE(totp) << *secret;
        EXPECT_EQ(totp->secret, text::base32Decode("JBFHX9CSUMMI2IFV"));
        EXPECT_EQ(totp->digits, c.digits);
        EXPECT_EQ(totp->period, c.period);
        EXPECT_EQ(totp->algorithm, c.algorithm);
    }
    // "otp" present but empty wins over a filled later key: no one-time password.
    const Item none = onlyItem(str("Title", "t") + str("Password", "pw") + str("otp", "") +
                               str("TimeOtp-Secret-Base32", "JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(none.totpSecret());
    EXPECT_FALSE(none.field("one-time password"));
}

TEST(KeePassXmlImporterTest, AttachmentsBecomeFileFields) {
    const std::string one = text::base64Encode(std::string_view("first file"));
    const std::string two = text::base64Encode(testing::gzipBytes("second file"));
    // Entries refer to shared binaries by id. Binary 0 is stored plain and binary 1 is gzipped and
    // marked as compressed, yet both fields must end up holding base64 of the unpacked bytes.
    const std::string meta = "<Binaries>" + sharedBinary("0", one) + sharedBinary("1", two, true) + "</Binaries>";
    const ImportResult r = importXml(document(
        group("Root", titled("both", str("Password", "p") + attachment("a.txt", "0") + attachment("b.txt", "1")) +
                          titled("one missing", str("Password", "p") + attachment("gone.bin", "7"))),
        meta));
    ASSERT_EQ(r.items.size(), 2u);
    ASSERT_EQ(r.items[0].fields.size(), 3u);
    // The expected Field borrows the id of the imported one, so the comparison covers everything
    // else, including the file name.
    EXPECT_EQ(r.items[0].fields[1], (Field{r.items[0].fields[1].id, "file", one, FieldKind::file, "a.txt"}));
    EXPECT_EQ(r.items[0].fields[2],
              (Field{r.items[0].fields[2].id, "file", text::base64Encode(std::string_view("second file")),
                     FieldKind::file, "b.txt"}));
    // Id 7 matches no binary. The entry is still imported with its password, and the lost
    // attachment shows only in the warning.
    EXPECT_EQ(r.items[1].fields.size(), 1u);
    EXPECT_THAT(r.warnings,
                ElementsAre("1 attachment was skipped (its content is not in the file or could not be decoded)."));

    // There is no <Binaries> section at all here, and the skipped attachments are counted into one
    // warning with plural wording.
    const ImportResult two2 =
        importXml(document(group("Root", titled("x", attachment("a", "5") + attachment("b", "6")))));
    EXPECT_THAT(two2.warnings,
                ElementsAre("2 attachments were skipped (their content is not in the file or could not be decoded)."));
}

TEST(KeePassXmlImporterTest, DamagedFileImportsTheEntriesBeforeTheDamageWithAWarning) {
    const std::string whole = document(group("Root", titled("one") + titled("two") + titled("three") + titled("four")));
    // The text is cut inside the fourth title and then closed with a tag that was never opened,
    // which gives the mismatched-tag error. The three finished entries are kept even though their
    // group never closes; the half-read fourth is dropped.
    const ImportResult r = importXml(whole.substr(0, whole.find("four")) + "</Key>");
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[2].title, "three");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_THAT(r.warnings[0], HasSubstr("The file is damaged (mismatched tag at line "));
    EXPECT_THAT(r.warnings[0], HasSubstr("only the 3 entries before the damage were imported."));

    // Cut inside the second title with nothing appended, so the input simply ends. One complete
    // entry is enough for a partial import, and the warning changes to the singular.
    const ImportResult single = importXml(whole.substr(0, whole.find("two")));
    EXPECT_THAT(single.warnings, ElementsAre(HasSubstr("only the entry before the damage was imported.")));
}

// ---- real exports ----

const Item& byTitle(const ImportResult& r, std::string_view title) {
    // Finds the first item with the title, which matters where titles repeat, as "ovh.com" does
    // below. The result refers into r, so r has to be a named object that outlives it.
    const auto it = std::find_if(r.items.begin(), r.items.end(), [&](const Item& i) { return i.title == title; });
    if (it == r.items.end()) throw std::runtime_error("no item " + std::string(title));
    return *it;
}

// Keeps the import order, so comparing with ElementsAre checks the sequence of entries as well as
// their names.
std::vector<std::string> titlesOf(const ImportResult& r) {
    std::vector<std::string> out;
    for (const Item& i : r.items) out.push_back(i.title);
    return out;
}

TEST(KeePassXmlImporterTest, KeePassWrittenFileWithCompressedBinariesAndRecycleBin) {
    const auto bytes = testing::importFixture("keepass-xml/keepassxc__NewDatabase.xml");
    if (!bytes) GTEST_SKIP() << "import fixtures not found";
    const ImportResult r = load(*bytes, "NewDatabase.xml", kVault);
    EXPECT_EQ(r.source, ImportSource::keePassXML);
    EXPECT_THAT(titlesOf(r), ElementsAre("Sample Entry 1", "Sample Entry 2", "Subsub Entry"));  // not "delentry"
    // "NewDatabase/Windows" appears only as part of a longer path and is not listed by itself.
    EXPECT_THAT(r.groups, ElementsAre("NewDatabase", "NewDatabase/Windows/Subsub"));
    EXPECT_THAT(r.warnings, IsEmpty());

    const Item& first = byTitle(r, "Sample Entry 1");
    EXPECT_EQ(first.username(), "User Name");
    EXPECT_EQ(first.password(), "Password");
    EXPECT_EQ(first.notes, "Notes");
    // Spaces do not separate tags: "a b c" stays one tag.
    EXPECT_THAT(first.tags, ElementsAre("NewDatabase", "a b c"));
    const auto file = first.field(FieldKind::file);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "myattach.txt");
    EXPECT_EQ(file->value, text::base64Encode(std::string_view("abcdefghijk")));
    // History versions add nothing.
    EXPECT_EQ(std::count_if(first.fields.begin(), first.fields.end(),
                            [](const Field& f) { return f.kind == FieldKind::file; }),
              1);

    const Item& second = byTitle(r, "Sample Entry 2");
    EXPECT_THAT(second.urls, ElementsAre("http://www.keepassx.org/"));
    EXPECT_EQ(second.field("CustomString")->value, "isavalue");
    EXPECT_EQ(byTitle(r, "Subsub Entry").category, ItemCategory::secureNote);
}

TEST(KeePassXmlImporterTest, KeePassXcExport) {
    const auto bytes = testing::importFixture("keepass-xml/generated__keepassxc-2.7.4-export.xml");
    if (!bytes) GTEST_SKIP() << "import fixtures not found";
    const ImportResult r = load(*bytes, "export.xml", kVault);
    // The recycled "Old forum account" is not imported; the untitled entry is named after its site.
    EXPECT_THAT(titlesOf(r), ElementsAre("Wi-Fi at home", "GitHub", "Added by CLI",
                                         "Bank \xE2\x80\x94 \xC3\x9C"
                                         "berweisung \xE2\x9C\x93 \xE9\x8A\x80\xE8\xA1\x8C",
                                         "Expired VPN", "prod-db ssh", "Legacy TOTP entry", "untitled.example.org"));
    EXPECT_THAT(r.groups,
                ElementsAre("Root", "Root/Personal", "Root/Personal/Banking", "Root/Work", "Root/Work/Servers",
                            "Root/\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD0\xB8 \xD0\xB8 "
                            "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\xD0\xB8"));
    // The Wi-Fi entry's attachment is referenced, but its content is not in an XML export.
    EXPECT_THAT(r.warnings,
                ElementsAre("1 attachment was skipped (its content is not in the file or could not be decoded)."));

    const Item& wifi = byTitle(r, "Wi-Fi at home");
    EXPECT_EQ(wifi.category, ItemCategory::secureNote);
    EXPECT_EQ(wifi.notes, "SSID: HomeNet\nKey: correct horse battery staple");

    const Item& github = byTitle(r, "GitHub");
    EXPECT_EQ(github.username(), "alice");
    EXPECT_EQ(github.password(), "gh-Pa55,\"quoted\"\\back");
    EXPECT_THAT(github.urls, ElementsAre("https://github.com/login"));
    // The group path "Root/Personal" gives the first two tags, and the entry's own tags follow.
    EXPECT_THAT(github.tags, ElementsAre("Root", "Personal", "2fa", "dev"));
    const auto totp = TOTP::parse(github.totpSecret().value_or(""));
    ASSERT_TRUE(totp);
    EXPECT_EQ(totp->secret, text::base32Decode("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(github.field("Recovery codes")->kind, FieldKind::concealed);
    // An additional URL kept under a custom key stays an ordinary field; urls holds only the
    // entry's main one.
    EXPECT_EQ(github.field("KP2A_URL_1")->value, "https://gist.github.com");
    EXPECT_THAT(github.notes, HasSubstr("\"Third\" line"));

    // The literal is split before "berweisung" because a hex escape takes in every hex digit that
    // follows. Since b is one, \x9Cb would be read as a single value too large for a char. The
    // password below is split before "123" for the same reason.
    const Item& bank = byTitle(r,
                               "Bank \xE2\x80\x94 \xC3\x9C"
                               "berweisung \xE2\x9C\x93 \xE9\x8A\x80\xE8\xA1\x8C");
    EXPECT_EQ(bank.username(), "j\xC3\xBCrgen.m\xC3\xBCller");
    EXPECT_EQ(bank.password(),
              "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC"
              "123");
    // A URL without a scheme is kept as written, with nothing added.
    EXPECT_THAT(bank.urls, ElementsAre("bank.example.de/online"));
    const auto bankTotp = TOTP::parse(bank.totpSecret().value_or(""));
    ASSERT_TRUE(bankTotp);
    EXPECT_EQ(bankTotp->digits, 8);
    EXPECT_EQ(bankTotp->period, 60);
    EXPECT_EQ(bankTotp->algorithm, TOTP::Algorithm::sha256);

    const Item& server = byTitle(r, "prod-db ssh");
    EXPECT_EQ(server.field("API key")->kind, FieldKind::concealed);
    EXPECT_EQ(server.field("API key")->value, "AKIAEXAMPLEKEY");
    EXPECT_EQ(server.field("Environment")->kind, FieldKind::text);
    // "Servers" comes from the group path and "servers" from the entry. They differ in case, so
    // neither counts as a repeat.
    EXPECT_THAT(server.tags, ElementsAre("Root", "Work", "Servers", "critical", "servers"));

    EXPECT_EQ(byTitle(r, "Legacy TOTP entry").totpSecret(), "HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ");
    EXPECT_EQ(byTitle(r, "untitled.example.org").password(), "untitled-pw");
}

TEST(KeePassXmlImporterTest, PassImportDataset) {
    const auto bytes = testing::importFixture("keepass-xml/pass-import__keepass.xml");
    if (!bytes) GTEST_SKIP() << "import fixtures not found";
    const ImportResult r = load(*bytes, "keepass.xml", kVault);
    // Both "ovh.com" entries are kept: a title does not identify an entry, and equal ones are not
    // merged.
    EXPECT_THAT(titlesOf(r), ElementsAre("mastodon.social", "twitter.com", "https://news.ycombinator.com", "ovh.com",
                                         "ovh.com", "aib", "dpbx@afoqwdr.tx", "dpbx@klivak.xb", "dpbx@mnyfymt.ws",
                                         "dpbx@fner.ws", "space title", "empty entry", "empty password", "note"));
    EXPECT_THAT(r.groups, ElementsAre("keepass/Social", "keepass/Servers", "keepass/Bank", "keepass/Emails",
                                      "keepass/Emails/WS", "keepass/CornerCases"));
    EXPECT_THAT(r.warnings, IsEmpty());
    EXPECT_EQ(byTitle(r, "dpbx@afoqwdr.tx").password(), "9KVHnx:.S_S;cF`=CE@e\\p{v6");
    EXPECT_EQ(byTitle(r, "aib").field("pin")->value, "462916");
    EXPECT_EQ(byTitle(r, "empty entry").category, ItemCategory::secureNote);
    EXPECT_EQ(byTitle(r, "note").category, ItemCategory::secureNote);
    EXPECT_THAT(byTitle(r, "note").notes, HasSubstr("\n"));
    // An empty password yields no value at all, not an empty string.
    EXPECT_FALSE(byTitle(r, "empty password").password());

    const auto other = testing::importFixture("keepass-xml/pass-import__keepass-other.xml");
    // ASSERT instead of a skip: the first file was found, so the fixture folder is there and this
    // file is expected in it.
    ASSERT_TRUE(other);
    // The entry without a title, in a group without a name, is named after its site.
    EXPECT_THAT(titlesOf(load(*other, "keepass-other.xml", kVault)), ElementsAre("nhysdo.wg", "empty entry"));
}

TEST(KeePassXmlImporterTest, UpstreamEdgeCaseFiles) {
    struct Case {
        std::string file;
        std::vector<std::string> titles;
    };
    // Each of these files must load without an error or a warning, even when no entry comes out. A
    // warning is for input that breaks off or stops being readable, as in the test of damaged
    // files above.
    const Case kCases[] = {
        {"keepassxc__EmptyUuids.xml", {}},
        {"keepassxc__BrokenNoRootGroup.xml", {}},
        {"keepassxc__BrokenTwoRootGroups.xml", {}},
        {"keepassxc__BrokenTwoRoots.xml", {}},
        {"keepassxc__BrokenNoGroupUuid.xml", {}},
        {"keepassxc__BrokenNoEntryUuid.xml", {"Sample Entry 1"}},
        {"keepassxc__BrokenDifferentEntryHistoryUuid.xml", {"Login"}},
        {"keepassxc__BrokenGroupReference.xml", {"Sample Entry 1"}},
        {"keepassxc__BrokenDeletedObjects.xml", {"Sample Entry 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const auto bytes = testing::importFixture("keepass-xml/" + c.file);
        // The skip returns from the whole test, so one absent file also ends the remaining cases
        // and the check after the loop.
        if (!bytes) GTEST_SKIP() << "import fixtures not found";
        const ImportResult r = load(*bytes, c.file, kVault);
        EXPECT_EQ(titlesOf(r), c.titles);
        EXPECT_THAT(r.warnings, IsEmpty());
    }

    const auto keepassx = testing::importFixture("keepass-xml/pass-import__keepassx.xml");
    ASSERT_TRUE(keepassx);
    // Real-file counterpart of the KeePassX row in the first test, this time through load() and
    // its detection.
    EXPECT_THROW(load(*keepassx, "keepassx.xml", kVault), ImportError);
}

}  // namespace
}  // namespace quenvar::Importer
