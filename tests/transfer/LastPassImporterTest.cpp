/*
 * Feeds LastPass CSV text through the importer and checks the resulting items, groups and
 * warnings. Most tests write rows by hand: read puts the fixed header in front and calls lastPass,
 * one reduces the result to a single item, and note wraps the text of a secure note in such a row.
 * One test loads an exported sample file instead, so that choosing the reader is covered too. Two
 * table tests call lastPassCategory, lastPassLabel and lastPassKind directly, because they decide
 * what a structured note turns into.
 */
#include "transfer/LastPassImporter.h"

#include <gtest/gtest.h>

#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

constexpr std::string_view kHeader = "url,username,password,totp,extra,name,grouping,fav\n";

ImportResult read(std::string_view rows) { return lastPass(std::string(kHeader) + std::string(rows), kVault); }
Item one(std::string_view row) { return soleItem(read(row)); }
// A secure-note row whose extra cell is `extra` (quoted here).
Item note(std::string_view extra, std::string_view name = "n") {
    // The four commas leave username, password and totp empty. Quoting lets `extra` span lines and
    // hold commas, but a double quote inside it has to be doubled by the caller. `name` is not
    // quoted, so it must not contain a comma or a line break.
    return one("http://sn,,,,\"" + std::string(extra) + "\"," + std::string(name) + ",,0\n");
}

TEST(LastPassImporterTest, PassImportExportWithTheOlderHeader) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "lastpass-csv/pass-import__lastpass.csv");
    const ImportResult r = load(bytes, "lastpass.csv", kVault);
    // The call names no format, so this shows that the LastPass reader was picked from what load
    // was given.
    EXPECT_EQ(r.source, ImportSource::lastPassCSV);
    ASSERT_EQ(r.items.size(), 14u);
    EXPECT_TRUE(r.warnings.empty());
    // The comparison is sensitive to order, and the subfolder is a group of its own beside
    // "Emails".
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Social", "Servers", "Bank", "Emails", "Emails\\WS", "CornerCases"}));
    const Item& ovh = r.items[4];
    EXPECT_EQ(ovh.title, "ovh.com");
    EXPECT_EQ(ovh.username(), "bynbyjhqjz");
    // The comma inside this password would end the cell early if quoting were not honoured.
    EXPECT_EQ(ovh.password(), "3Z-VW!i,j(&!zRGPu(hFe]s'(");
    EXPECT_EQ(titled(r, "dpbx@afoqwdr.tx").password(), "9KVHnx:.S_S;cF`=CE@e\\p{v6");
    const Item& klivak = titled(r, "dpbx@klivak.xb");
    EXPECT_EQ(klivak.category, ItemCategory::login);  // a password without a website is a login
    EXPECT_TRUE(klivak.urls.empty());
    EXPECT_EQ(klivak.notes, "This is a garbage address");
    // LastPass writes a subfolder with a backslash, which is no tag separator.
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, std::vector<std::string>{"Emails\\WS"});
    // With neither website nor password the row counts as a note, even though it has no note text.
    EXPECT_EQ(titled(r, "empty entry").category, ItemCategory::secureNote);
    const Item& multiline = titled(r, "note");
    EXPECT_EQ(multiline.category, ItemCategory::secureNote);
    EXPECT_EQ(multiline.notes,
              "This is a multiline note entry. Cube shank petroleum guacamole dart mower\nacutely slashing upper "
              "cringing lunchbox tapioca wrongful unbeaten sift.");
    EXPECT_EQ(titled(r, "empty password").category, ItemCategory::login);
}

TEST(LastPassImporterTest, StructuredCardNote) {
    // The NoteType line picks the category and every later "key:value" line is a candidate field.
    // Language and the empty Type yield no field, which leaves five. The row's grouping cell
    // becomes both the tag and the group.
    const ImportResult r = read(
        "http://sn,,,,\"NoteType:Credit Card\nLanguage:en-US\nName on Card:Sam Sample\nType:\nNumber:4111111111111111\n"
        "Security Code:123\nStart Date:,\nExpiration Date:January,2027\nNotes:first line\nsecond line\",Visa,Money,0\n");
    ASSERT_EQ(r.items.size(), 1u);
    const Item& card = r.items[0];
    EXPECT_EQ(card.category, ItemCategory::creditCard);
    EXPECT_EQ(card.title, "Visa");
    struct Expected {
        std::string label, value;
        FieldKind kind;
    };
    // Fields are expected in the order of the note's lines. "Start Date:," has a value, the bare
    // comma between an absent month and year, so it is kept as written where the empty Type is
    // dropped.
    const std::vector<Expected> want = {
        {"cardholder name", "Sam Sample", FieldKind::text},
        {"number", "4111111111111111", FieldKind::concealed},
        {"verification number", "123", FieldKind::concealed},
        {"start date", ",", FieldKind::monthYear},
        {"expiry date", "January,2027", FieldKind::monthYear},
    };
    // This has to be an ASSERT: the loop below indexes card.fields by the size of `want` and would
    // read past the end of a shorter list.
    ASSERT_EQ(card.fields.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(card.fields[i].label, want[i].label);
        EXPECT_EQ(card.fields[i].value, want[i].value);
        EXPECT_EQ(card.fields[i].kind, want[i].kind) << want[i].label;
    }
    // Notes is the last key: its value runs on over the following lines instead of ending at the
    // first line break.
    EXPECT_EQ(card.notes, "first line\nsecond line");
    EXPECT_EQ(card.tags, std::vector<std::string>{"Money"});
    EXPECT_EQ(r.groups, std::vector<std::string>{"Money"});
}

TEST(LastPassImporterTest, NoteTextAroundTheNotesLine) {
    // NoteType is found although it is not the first line. A line splits at its first colon, so
    // "Notes:kept: all" gives the text "kept: all", and the line break at the very end is dropped.
    const Item typed = note("free line\nNoteType:Server\nHostname:db.example\nNotes:kept: all\nof this\n");
    EXPECT_EQ(typed.category, ItemCategory::server);
    EXPECT_EQ(typed.notes, "kept: all\nof this");  // the free line before "Notes" is replaced
    EXPECT_EQ(valueOf(typed, "URL"), "db.example");
    EXPECT_EQ(kindOf(typed, "URL"), FieldKind::url);

    // Without a NoteType line the note stays a secure note and its text is not cut, so "key:value"
    // shows up twice, in the notes and as a field.
    const Item plain = note("no type here\nkey:value");
    EXPECT_EQ(plain.category, ItemCategory::secureNote);
    EXPECT_EQ(plain.notes, "no type here\nkey:value");  // unchanged, yet its pairs become fields
    EXPECT_EQ(valueOf(plain, "key"), "value");

    // Nothing is trimmed after the colon: the blank in "Name on Card: Sam" stays part of the
    // value.
    EXPECT_EQ(valueOf(note("NoteType:Membership\nName on Card: Sam"), "cardholder name"), " Sam");
}

TEST(LastPassImporterTest, NoteLinesSavedOnWindowsKeepNoCarriageReturn) {
    // With CRLF line ends, splitting at the line feed alone would leave "Big Bank\r" as a value
    // and carriage returns inside the notes.
    const Item item = note("NoteType:Bank Account\r\nBank Name:Big Bank\r\nAccount Number:123\r\nNotes:one\r\ntwo\r\n");
    EXPECT_EQ(item.category, ItemCategory::bankAccount);
    EXPECT_EQ(valueOf(item, "bank name"), "Big Bank");
    EXPECT_EQ(valueOf(item, "account number"), "123");
    EXPECT_EQ(item.notes, "one\ntwo");
}

TEST(LastPassImporterTest, RepeatedKeysKeepBothValues) {
    // "Hostname" and "URL" both land on the label "URL" (ignoring case): neither value is lost.
    const Item item = note("NoteType:Server\nHostname:a.example\nURL:b.example\nPassword:1\nPassword:2");
    // Labels keep their own spelling and the order of the lines: Hostname gives "URL", while the
    // key URL gives "url".
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"URL", "url", "password", "password"}));
    EXPECT_EQ(valuesOf(item, "password"), (std::vector<std::string>{"1", "2"}));
}

TEST(LastPassImporterTest, NoteTypes) {
    // Type names are matched exactly, including case: "Credit Card" is a card, but "credit card"
    // falls to custom like the unknown "Generic". The empty type stands apart as a plain secure
    // note.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {"Credit Card", ItemCategory::creditCard},     {"Bank Account", ItemCategory::bankAccount},
        {"Address", ItemCategory::identity},           {"Driver's License", ItemCategory::driverLicense},
        {"Passport", ItemCategory::passport},          {"Software License", ItemCategory::softwareLicense},
        {"Server", ItemCategory::server},              {"Database", ItemCategory::database},
        {"SSH Key", ItemCategory::sshKey},             {"Email Account", ItemCategory::email},
        {"Wireless Router", ItemCategory::wifi},       {"Membership", ItemCategory::membership},
        {"Health Insurance", ItemCategory::medical},   {"Insurance", ItemCategory::medical},
        {"Social Security", ItemCategory::custom},     {"Instant Messenger", ItemCategory::custom},
        {"", ItemCategory::secureNote},                {"Generic", ItemCategory::custom},
        {"credit card", ItemCategory::custom},
    };
    for (const auto& [type, category] : kCases) EXPECT_EQ(lastPassCategory(type), category) << type;
}

TEST(LastPassImporterTest, NoteKeyLabelsAndKinds) {
    struct Case {
        std::string_view key, label;
        FieldKind kind;
    };
    // Label and kind both depend on the exact spelling of the key: "Pin" becomes a concealed
    // "PIN", whereas "pin" keeps its name and is plain text. Changing a kind here from concealed
    // to text would show a secret openly, so each secret key has its own row.
    const Case kCases[] = {
        {"Name on Card", "cardholder name", FieldKind::text},     {"Number", "number", FieldKind::concealed},
        {"Security Code", "verification number", FieldKind::concealed},
        {"Expiration Date", "expiry date", FieldKind::monthYear}, {"Start Date", "start date", FieldKind::monthYear},
        {"Type", "type", FieldKind::text},                        {"Bank Name", "bank name", FieldKind::text},
        {"Account Type", "account type", FieldKind::text},        {"Routing Number", "routing number", FieldKind::text},
        {"Account Number", "account number", FieldKind::concealed}, {"SWIFT Code", "SWIFT", FieldKind::text},
        {"IBAN Number", "IBAN", FieldKind::text},                 {"Pin", "PIN", FieldKind::concealed},
        {"Private Key", "private key", FieldKind::concealed},     {"Public Key", "public key", FieldKind::text},
        {"Hostname", "URL", FieldKind::url},                      {"URL", "url", FieldKind::url},
        {"Username", "username", FieldKind::text},                {"Password", "password", FieldKind::concealed},
        {"Passphrase", "passphrase", FieldKind::concealed},       {"SSID", "network name", FieldKind::text},
        {"License Key", "license key", FieldKind::concealed},     {"Licensee", "licensed to", FieldKind::text},
        {"Email", "email", FieldKind::email},                     {"Member Since", "member since", FieldKind::text},
        {"pin", "pin", FieldKind::text},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lastPassLabel(c.key), c.label);
        EXPECT_EQ(lastPassKind(c.key), c.kind);
    }
}

TEST(LastPassImporterTest, WhichRowsAreNotes) {
    EXPECT_EQ(one("http://sn,,pw,,text,n,,0\n").category, ItemCategory::secureNote);
    EXPECT_EQ(one("https://s.example,,,,,n,,0\n").category, ItemCategory::login);
    EXPECT_EQ(one(",,pw,,,n,,0\n").category, ItemCategory::login);
    EXPECT_EQ(one("HTTP://SN,,,,,n,,0\n").category, ItemCategory::login);
    // A row without website or password that still names a user becomes a note; the user name
    // and a one-time secret are kept on it rather than dropped.
    const Item userOnly = one(",me,,JBSWY3DP,,n,,0\n");
    EXPECT_EQ(userOnly.category, ItemCategory::secureNote);
    EXPECT_EQ(valueOf(userOnly, "username"), "me");
    EXPECT_EQ(userOnly.totpSecret(), "JBSWY3DP");

    const Item site = one("https://www.s.example,me,pw, JBSWY3DP ,notes,,Work/Mail,1\n");
    EXPECT_EQ(site.title, "s.example");
    EXPECT_EQ(site.totpSecret(), "JBSWY3DP");
    EXPECT_EQ(site.notes, "notes");
    EXPECT_EQ(site.tags, (std::vector<std::string>{"Work", "Mail"}));
    EXPECT_TRUE(site.favorite);
    // Just the exact cell "1" marks a favourite. The value is quoted so that the blank in " 1"
    // reaches the importer as part of the cell.
    for (std::string_view fav : {"0", "true", " 1"}) {
        EXPECT_FALSE(one("https://s.example,,pw,,,n,,\"" + std::string(fav) + "\"\n").favorite) << fav;
    }
    // This header has two columns and no fav, so columns must be found by name and a missing one
    // must read as not favourite.
    EXPECT_FALSE(lastPass("url,password\nhttps://s.example,pw\n", kVault).items[0].favorite);
}

TEST(LastPassImporterTest, MalformedFiles) {
    // A file without any bytes and one with nothing but a header are both valid, empty imports: no
    // error and no warning.
    for (std::string_view empty : {std::string_view(), kHeader}) {
        const ImportResult r = lastPass(empty, kVault);
        EXPECT_TRUE(r.items.empty());
        EXPECT_TRUE(r.groups.empty());
        EXPECT_TRUE(r.warnings.empty());
    }
    // The quote before NoteType is never closed, so the cell swallows the rest of the file. That
    // makes the whole import fail instead of giving a partial result.
    EXPECT_EQ(importErrorOf([] { read("http://sn,,,,\"NoteType:Server\nHostname:x,n,,0\n"); }).first,
              ImportError::Code::malformed);
    // The row has three cells out of eight. Its values are still imported, and the short row is
    // reported by one warning instead of an error.
    const ImportResult cut = read("https://s.example,me,pw\n");
    ASSERT_EQ(cut.items.size(), 1u);
    EXPECT_EQ(cut.items[0].password(), "pw");
    EXPECT_EQ(cut.warnings.size(), 1u);
}

}  // namespace
}  // namespace quenvar::Importer
