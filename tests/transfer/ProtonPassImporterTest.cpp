/*
 * Tests how CSV exports of Proton Pass turn into items, groups and warnings. Input enters by two
 * routes: load, which picks the reader from the content or is told the source, and protonPass,
 * which parses the text straight away with no detection. Many cases write a row in place, send it
 * through read or one behind a fixed header, and inspect the resulting item with valueOf, kindOf
 * and labelsOf. Cases that need other columns pass protonPass a header of their own.
 */
#include <gtest/gtest.h>

#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

// Eleven columns, so a full row has ten commas; the note is the seventh cell and the vault the
// last. Rows given to read and one rely on this order, so a column added here shifts the cells of
// those rows.
constexpr std::string_view kHeader = "type,name,url,email,username,password,note,totp,createTime,modifyTime,vault\n";

// Calls the reader directly, so what load adds, such as dropping repeated groups, does not show in
// the result.
ImportResult read(std::string_view rows) { return protonPass(std::string(kHeader) + std::string(rows), kVault); }
// For rows that must give exactly one item; soleItem fails the test on any other number.
Item one(std::string_view row) { return soleItem(read(row)); }

TEST(ProtonPassImporterTest, WebClientsExportWithTwoWebsitesAndACardWrittenAsJson) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "protonpass-csv/webclients__protonpass.csv");
    const ImportResult r = load(bytes, "protonpass.csv", kVault);
    EXPECT_EQ(r.source, ImportSource::protonPassCSV);
    EXPECT_EQ(titlesOf(r), (std::vector<std::string>{"note title", "login title", "alias title", "credit card title"}));
    // Each vault name is a group of the result and also a tag on the items in it, as the tag
    // checks below show.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Personal", "Second vault"}));
    EXPECT_TRUE(r.warnings.empty());

    EXPECT_EQ(r.items[0].category, ItemCategory::secureNote);
    EXPECT_EQ(r.items[0].notes, "this is my note");

    const Item& login = r.items[1];
    // The one cell holds two websites, separated by a comma: two URLs, not one.
    EXPECT_EQ(login.urls, (std::vector<std::string>{"https://example.com/", "https://proton.me/"}));
    EXPECT_EQ(login.username(), "john");
    EXPECT_EQ(login.password(), "password123");
    // The whole otpauth link is kept, not just its secret parameter, so algorithm, digits and
    // period survive the import.
    EXPECT_EQ(login.totpSecret(),
              "otpauth://totp/login%20title:john?issuer=login%20title&secret=ABCDEF&algorithm=SHA1&digits=6&period=30");
    EXPECT_EQ(login.notes, "login note");
    EXPECT_EQ(login.tags, std::vector<std::string>{"Personal"});

    // An alias has no category of its own: it becomes a login with the alias address as its
    // username.
    const Item& alias = r.items[2];
    EXPECT_EQ(alias.category, ItemCategory::login);
    EXPECT_EQ(alias.username(), "aliastitle.skipping290@passdevpremium.com");

    // The card's details are a JSON object in the note cell; they become the card's fields.
    const Item& card = r.items[3];
    EXPECT_EQ(card.category, ItemCategory::creditCard);
    EXPECT_EQ(valueOf(card, "cardholder name"), "John Doe");
    EXPECT_EQ(valueOf(card, "number"), "4242424242424242");
    EXPECT_EQ(valueOf(card, "verification number"), "123");
    EXPECT_EQ(valueOf(card, "expiry date"), "2024-02");
    EXPECT_EQ(valueOf(card, "PIN"), "1234");
    // kindOf gives text for a label that is absent, so expecting concealed also proves that the
    // field exists.
    EXPECT_EQ(kindOf(card, "PIN"), FieldKind::concealed);
    // Each detail in the JSON was read, so the notes hold only its "note" text and not the object
    // itself.
    EXPECT_EQ(card.notes, "credit card note");
    EXPECT_EQ(card.tags, std::vector<std::string>{"Second vault"});
}

TEST(ProtonPassImporterTest, ExportWithoutEmailAndVaultColumnsIsDetectedAsProtonPass) {
    // Taken for Chrome, the card would be a note with its number in plain text and the two
    // websites one broken URL.
    const ImportResult r = load(dataFile("protonpass_header_without_email_or_vault.csv"), "export.csv", kVault);
    // The file is named "export.csv", which says nothing about its source, so the columns that
    // remain have to identify it.
    EXPECT_EQ(r.source, ImportSource::protonPassCSV);
    // ASSERT ends the test here on a wrong count; going on would index past the end of items.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].urls, (std::vector<std::string>{"https://example.com/", "https://proton.me/"}));
    EXPECT_EQ(r.items[0].password(), "password123");
    const Item& card = r.items[1];
    EXPECT_EQ(card.category, ItemCategory::creditCard);
    EXPECT_EQ(valueOf(card, "number"), "4242424242424242");
    EXPECT_EQ(kindOf(card, "number"), FieldKind::concealed);
    EXPECT_EQ(card.notes, "credit card note");
}

TEST(ProtonPassImporterTest, TypesAreComparedLowerCased) {
    // Covers upper and lower case, the spelling with an underscore, and the fallback: a type
    // without a category of its own, such as "card" or an empty cell, gives a login.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {"Note", ItemCategory::secureNote},       {"CreditCard", ItemCategory::creditCard},
        {"credit_card", ItemCategory::creditCard}, {"identity", ItemCategory::identity},
        {"card", ItemCategory::login},            {"alias", ItemCategory::login},
        {"", ItemCategory::login},
    };
    for (const auto& [type, category] : kCases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(one(std::string(type) + ",x,,,,,,,,,\n").category, category);
    }
    // With no type column at all, rows are logins too.
    const ImportResult untyped = protonPass("name,password\na,1\nb,2\n", kVault);
    for (const Item& item : untyped.items) EXPECT_EQ(item.category, ItemCategory::login);
}

TEST(ProtonPassImporterTest, UsernameAndEmail) {
    const Item both = one("login,x,,ann@x.example,ann,,,,,,\n");
    // With both cells filled, each value gets its own field. The username field has the kind email
    // even when its value is a plain name such as "ann".
    EXPECT_EQ(valueOf(both, "username"), "ann");
    EXPECT_EQ(kindOf(both, "username"), FieldKind::email);
    EXPECT_EQ(valueOf(both, "email"), "ann@x.example");
    EXPECT_EQ(kindOf(both, "email"), FieldKind::email);
    // An email on its own moves into the username field, and no separate email field is made.
    const Item emailOnly = one("login,x,,ann@x.example,,,,,,,\n");
    EXPECT_EQ(labelsOf(emailOnly), std::vector<std::string>{"username"});
    EXPECT_EQ(valueOf(emailOnly, "username"), "ann@x.example");
    // Equal email and username collapse into one field, so the same value is not listed twice.
    EXPECT_EQ(labelsOf(one("login,x,,ann,ann,,,,,,\n")), std::vector<std::string>{"username"});

    EXPECT_EQ(one("login,,https://www.s.example,,,p,,,,,\n").title, "s.example");
    EXPECT_EQ(one("login,,,,,p,,,,,\n").title, "Login");
}

TEST(ProtonPassImporterTest, CardAndIdentityColumns) {
    const Item fromColumns =
        protonPass("type,name,number,cardnumber,cardholder,cvv,expirationdate,pin\ncreditCard,c,,4111,Sam,123,2027-04,9\n",
                   kVault)
            .items[0];
    // "number" is there, though empty: it is the column read, not "cardnumber".
    EXPECT_EQ(valueOf(fromColumns, "number"), "<none>");
    // The card's columns map to the same labels as the JSON details of a card do.
    EXPECT_EQ(valueOf(fromColumns, "cardholder name"), "Sam");
    EXPECT_EQ(valueOf(fromColumns, "verification number"), "123");
    EXPECT_EQ(kindOf(fromColumns, "expiry date"), FieldKind::monthYear);
    EXPECT_TRUE(fromColumns.urls.empty());

    const Item identity =
        protonPass("type,name,fullname,email,phonenumber,url\nidentity,Me,Sam Sample,s@x.example,+1,https://x\n", kVault)
            .items[0];
    // Fields come out in this order. The url cell is filled but gives an identity no website.
    EXPECT_EQ(labelsOf(identity), (std::vector<std::string>{"full name", "email", "phone"}));
    EXPECT_TRUE(identity.urls.empty());
}

TEST(ProtonPassImporterTest, IdentityDetailsWrittenAsJson) {
    // The adjacent literals join into one CSV row. Inside the quoted note cell each quote is
    // doubled, and the CSV parser turns it back into one before the JSON is read.
    const Item identity = one(
        R"(identity,Me,,,,,"{""fullName"":""Sam Sample"",""email"":""s@x.example"",""phoneNumber"":""+1"",)"
        R"(""socialSecurityNumber"":""123-45"",""zipOrPostalCode"":""12345"",""city"":"""",)"
        R"(""extraPersonalDetails"":[{""fieldName"":""Nickname"",""type"":""text"",""data"":{""content"":""Sammy""}}],)"
        R"(""extraSections"":[{""sectionName"":""Work"",""sectionFields"":[{""fieldName"":""Badge"",""type"":""hidden"",)"
        R"(""data"":{""content"":""B-7""}}]}],""note"":""the note""}",,,,Personal)"
        "\n");
    EXPECT_EQ(identity.category, ItemCategory::identity);
    EXPECT_EQ(valueOf(identity, "full name"), "Sam Sample");
    EXPECT_EQ(valueOf(identity, "phone"), "+1");
    // Keys without a label of their own are split at their capitals: "socialSecurityNumber" is
    // found as "social security number".
    EXPECT_EQ(kindOf(identity, "social security number"), FieldKind::concealed);
    EXPECT_EQ(valueOf(identity, "zip or postal code"), "12345");
    EXPECT_EQ(valueOf(identity, "Nickname"), "Sammy");
    EXPECT_EQ(valueOf(identity, "Badge"), "B-7");
    EXPECT_EQ(kindOf(identity, "Badge"), FieldKind::concealed);
    // An empty detail makes no field, so the lookup finds nothing.
    EXPECT_EQ(valueOf(identity, "city"), "<none>");
    EXPECT_EQ(identity.notes, "the note");

    // A detail of a shape not read here: the fields that could be read, and the note cell as it was.
    const std::string odd = R"({"number":"4111","unknown":{"deep":1},"note":"n"})";
    const Item card = protonPass("type,name,note\ncreditCard,c,\"" +
                                     std::string(R"({""number"":""4111"",""unknown"":{""deep"":1},""note"":""n""})") + "\"\n",
                                 kVault)
                          .items[0];
    EXPECT_EQ(valueOf(card, "number"), "4111");
    // The notes equal the entire object, quotes no longer doubled, rather than just "n": the
    // unread "unknown" value would otherwise vanish.
    EXPECT_EQ(card.notes, odd);
    // A note that only looks like JSON stays the note.
    EXPECT_EQ(one("creditCard,c,,,,,\"{not json\",,,,\n").notes, "{not json");

    // A one-time secret's extra field holds its value under "totpUri".
    const Item totp = protonPass(
        "type,name,note\nidentity,Me,\"{\"\"extraPersonalDetails\"\":[{\"\"fieldName\"\":\"\"2fa\"\",\"\"type\"\":\"\"totp\"\","
        "\"\"data\"\":{\"\"totpUri\"\":\"\"JBSWY3DP\"\"}}],\"\"note\"\":\"\"n\"\"}\"\n",
        kVault).items[0];
    EXPECT_EQ(valueOf(totp, "2fa"), "JBSWY3DP");
    EXPECT_EQ(kindOf(totp, "2fa"), FieldKind::totp);
    EXPECT_EQ(totp.notes, "n");
    // A value not read as text (a number where text belongs, a note that is no text, a field's
    // data of another shape) leaves the note cell whole, so that value is not lost.
    for (std::string_view details : {
             R"({"number":4111,"note":"n"})",
             R"({"number":"4111","note":7})",
             R"({"extraSections":[{"sectionFields":[{"fieldName":"d","type":"timestamp","data":{"timestamp":"2024-01-01"}}]}],"note":"n"})",
         }) {
        SCOPED_TRACE(details);
        std::string cell;
        // Doubles each quote so that the JSON fits in a quoted CSV cell; the expected notes are
        // the text before doubling.
        for (char c : details) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
        EXPECT_EQ(protonPass("type,name,note\ncreditCard,c,\"" + cell + "\"\n", kVault).items[0].notes, details);
    }
}

TEST(ProtonPassImporterTest, VaultsAndWebsiteLists) {
    const ImportResult r = read("login,a,,,,,,,,,Personal\nlogin,b,,,,,,,,,Personal\nnote,c,,,,,,,,,Work/Home\n");
    // The reader lists one group per row, repeats included, and keeps "Work/Home" whole; only the
    // tags are split at the slash.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Personal", "Personal", "Work/Home"}));
    EXPECT_EQ(r.items[2].tags, (std::vector<std::string>{"Work", "Home"}));
    // The same two login rows through load, with the source given: the repeated group is listed
    // once.
    EXPECT_EQ(load(std::string(kHeader) + "login,a,,,,,,,,,Personal\nlogin,b,,,,,,,,,Personal\n", "p.csv", kVault,
                   ImportSource::protonPassCSV)
                  .groups,
              std::vector<std::string>{"Personal"});

    const ImportResult autofill = protonPass(
        "type,name,url,autofillUrls\nlogin,x,\"https://a.example, https://b.example\","
        "\"[{\"\"url\"\":\"\"https://b.example\"\",\"\"mode\"\":1},{\"\"url\"\":\"\"https://c.example\"\"}]\"\n",
        kVault);
    // Both columns are merged in order. The space after the comma is trimmed, and b.example,
    // present in both, appears once.
    EXPECT_EQ(autofill.items[0].urls,
              (std::vector<std::string>{"https://a.example", "https://b.example", "https://c.example"}));
    EXPECT_TRUE(autofill.warnings.empty());
}

TEST(ProtonPassImporterTest, MalformedFiles) {
    const ImportResult headerOnly = protonPass(kHeader, kVault);
    EXPECT_TRUE(headerOnly.items.empty());
    EXPECT_TRUE(headerOnly.groups.empty());
    EXPECT_TRUE(headerOnly.warnings.empty());
    // A quote left open until the end of the file makes the whole import fail rather than give a
    // partial item.
    EXPECT_EQ(importErrorOf([] { read("note,n,,,,,\"open\n"); }).first, ImportError::Code::malformed);
    // A row with three of eleven cells is still imported, at the price of one warning.
    const ImportResult cut = read("login,x,https://s.example\n");
    ASSERT_EQ(cut.items.size(), 1u);
    EXPECT_EQ(cut.warnings.size(), 1u);
}

}  // namespace
}  // namespace quenvar::Importer
