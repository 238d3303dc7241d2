#include <gtest/gtest.h>

#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

ImportResult read(std::string_view csv) { return dashlane(csv, kVault); }
// The text must bring its own header, because the header selects the kind of file.
Item one(std::string_view csv) { return soleItem(read(csv)); }

// ---- real exports, one per kind of file ----

TEST(DashlaneImporterTest, CredentialsWithTheOneTimeSecretUnderEitherName) {
    for (const char* name : {"dashlane-csv/bitwarden-clients__dashlane-credentials.csv",
                             "dashlane-csv/bitwarden-clients__dashlane-credentials-otpurl.csv"}) {
        SCOPED_TRACE(name);
        QUENVAR_EXPORT_OR_SKIP(bytes, name);
        const ImportResult r = load(bytes, name, kVault);
        EXPECT_EQ(r.source, ImportSource::dashlaneCSV);
        ASSERT_EQ(r.items.size(), 1u);
        const Item& item = r.items[0];
        EXPECT_EQ(item.title, "example.com");
        EXPECT_EQ(item.username(), "jdoe");
        EXPECT_EQ(item.password(), "somePassword");
        EXPECT_EQ(item.urls, std::vector<std::string>{"https://www.example.com"});
        EXPECT_EQ(item.notes, "some note for example.com");
        // The category column serves twice, as the item's tag and as its group.
        EXPECT_EQ(item.tags, std::vector<std::string>{"Entertainment"});
        EXPECT_EQ(r.groups, std::vector<std::string>{"Entertainment"});
        // Newer exports call the column "otpUrl"; its secret is read the same way.
        EXPECT_EQ(item.totpSecret(), std::string(name).ends_with("otpurl.csv") ? "anotherTOTPSeed" : "someTOTPSeed");
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(DashlaneImporterTest, IdsFile) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "dashlane-csv/bitwarden-clients__dashlane-id.csv");
    const ImportResult r = load(bytes, "id.csv", kVault);
    // A title is the type, an en dash and the name; the last row has no name and shows the type
    // alone. The blank after the dash's bytes also ends the hex escape.
    EXPECT_EQ(titlesOf(r), (std::vector<std::string>{"card \xE2\x80\x93 John Doe", "passport \xE2\x80\x93 John Doe",
                                                     "license \xE2\x80\x93 John Doe",
                                                     "social_security \xE2\x80\x93 John Doe", "tax_number"}));
    EXPECT_EQ(r.items[0].category, ItemCategory::custom);
    EXPECT_EQ(r.items[1].category, ItemCategory::passport);
    // Dashlane names a driver's licence "license": it is one, not a custom item.
    EXPECT_EQ(r.items[2].category, ItemCategory::driverLicense);
    EXPECT_EQ(valueOf(r.items[1], "issuing country"), "somewhere in Germany");
    // The date is kept as the file writes it, without padding the month.
    EXPECT_EQ(valueOf(r.items[1], "issued on"), "2022-1-30");
    EXPECT_EQ(kindOf(r.items[1], "expiry date"), FieldKind::date);
    EXPECT_EQ(valueOf(r.items[2], "state"), "DC");
    EXPECT_EQ(kindOf(r.items[4], "number"), FieldKind::concealed);
    // Nothing is added for items without a category here, whereas the Bitwarden readers add an
    // empty group name for an item without a folder.
    EXPECT_TRUE(r.groups.empty());
}

TEST(DashlaneImporterTest, PersonalInfoFileKeepsEveryColumnItHolds) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "dashlane-csv/bitwarden-clients__dashlane-personal-info.csv");
    const ImportResult r = load(bytes, "personalInfo.csv", kVault);
    EXPECT_EQ(titlesOf(r), (std::vector<std::string>{"John Doe", "Johns email", "John's number", "John's home address",
                                                     "Website"}));
    for (const Item& item : r.items) EXPECT_EQ(item.category, ItemCategory::identity);
    const Item& name = r.items[0];
    EXPECT_EQ(valueOf(name, "first name"), "John");
    EXPECT_EQ(valueOf(name, "birth date"), "2022-01-30");
    EXPECT_EQ(valueOf(name, "username"), "jdoe");
    // Columns the identity mapping has no field for are kept under their own names.
    EXPECT_EQ(valueOf(name, "title"), "MR");
    EXPECT_EQ(valueOf(name, "place of birth"), "world");
    EXPECT_EQ(valueOf(r.items[1], "email"), "jdoe@example.com");
    EXPECT_EQ(valueOf(r.items[1], "email type"), "personal");
    EXPECT_EQ(valueOf(r.items[2], "phone"), "+49123123123");
    const Item& home = r.items[3];
    // The address parts are joined into one value, while the door code and recipient on the same
    // row stay separate fields under their column names.
    EXPECT_EQ(valueOf(home, "address"), "1 some street, some city, DE-0-NW, 123123, de");
    EXPECT_EQ(valueOf(home, "address door code"), "123");
    EXPECT_EQ(valueOf(home, "address recipient"), "John");
    // A website row holds nothing but its address, which becomes the item's website.
    EXPECT_EQ(r.items[4].urls, std::vector<std::string>{"website.com"});
    EXPECT_TRUE(r.warnings.empty());
}

TEST(DashlaneImporterTest, OldExportWithoutAHeaderRowIsReadByPosition) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "dashlane-csv/pass-import__dashlane.csv");
    const ImportResult r = load(bytes, "dashlane.csv", kVault, ImportSource::dashlaneCSV);
    // Read by column names, its first row would be taken for a header and every value lost.
    ASSERT_EQ(r.items.size(), 14u);
    EXPECT_EQ(r.items[0].title, "empty entry");
    const Item& aib = titled(r, "aib");
    EXPECT_EQ(aib.username(), "dpbx@fner.ws");
    EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
    EXPECT_EQ(aib.urls, std::vector<std::string>{"https://onlinebanking.aib.ie"});
    EXPECT_EQ(titled(r, "dpbx@klivak.xb").notes, "This is a garbage address");
    // The import succeeds, but the column order had to be assumed, so the warning spells it out
    // for the user to compare with the file.
    EXPECT_EQ(r.warnings, std::vector<std::string>{"The file has no header row; its columns were read as title, "
                                                   "website, username, password and note."});
}

// ---- kinds of file ----

TEST(DashlaneImporterTest, TheHeaderDecidesTheKindOfFile) {
    // Other columns can change what one means: "address" with "zip" is personal data, but with
    // "title" it is a login. Likewise "title" and "note" make a secure note, with or without
    // "category", until a "password" column turns the row into a login. An "issue_date" alone
    // marks an ids file, but with no type to go by the item stays custom.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {"cc_number\n1\n", ItemCategory::creditCard},
        {"account_number,routing_number\n1,2\n", ItemCategory::bankAccount},
        {"issue_date\nx\n", ItemCategory::custom},
        {"place_of_issue\nx\n", ItemCategory::custom},
        {"first_name\nSam\n", ItemCategory::identity},
        {"date_of_birth\nx\n", ItemCategory::identity},
        {"phone_number\nx\n", ItemCategory::identity},
        {"address,zip\nx,y\n", ItemCategory::identity},
        {"address,title\nx,y\n", ItemCategory::login},
        {"title,note\nx,y\n", ItemCategory::secureNote},
        {"title,note,category\nx,y,z\n", ItemCategory::secureNote},
        {"title,note,password\nx,y,z\n", ItemCategory::login},
    };
    for (const auto& [csv, category] : kCases) {
        SCOPED_TRACE(csv);
        EXPECT_EQ(one(csv).category, category);
    }
}

TEST(DashlaneImporterTest, HeaderOnlyAndEmptyFiles) {
    for (std::string_view csv : {"", "username,title,password\n", "type,account_name,cc_number\n"}) {
        SCOPED_TRACE(csv);
        const ImportResult r = read(csv);
        // The source is set even when the text is empty and there is no header to judge by.
        EXPECT_EQ(r.source, ImportSource::dashlaneCSV);
        EXPECT_TRUE(r.items.empty());
        EXPECT_TRUE(r.groups.empty());
        EXPECT_TRUE(r.warnings.empty());
    }
    EXPECT_EQ(importErrorOf([] { read("title,note\n\"open,x\n"); }).first, ImportError::Code::malformed);
    EXPECT_EQ(read("title,note,password\nx\n").warnings,
              std::vector<std::string>{"Row 2 has fewer values than the header; the missing values were read as empty."});
}

TEST(DashlaneImporterTest, PaymentsRowsAreBankAccountsOrCards) {
    // Eleven columns, so the rows below need ten commas; a miscount would move an account number
    // into another column and change the item's category.
    constexpr std::string_view kHeader = "type,account_name,account_holder,cc_number,code,expiration_month,"
                                         "expiration_year,routing_number,account_number,country,issuing_bank\n";
    auto row = [&](std::string_view r) { return one(std::string(kHeader) + std::string(r)); };
    // The type column is decisive: "Bank account" makes a bank account although the only number is
    // a card's. With the type empty the numbers decide: an account number alone means a bank
    // account, but a card number beside it means a card.
    const Item typedBank = row("Bank account,Main,,4111,,,,,,,\n");
    EXPECT_EQ(typedBank.category, ItemCategory::bankAccount);
    EXPECT_EQ(valueOf(typedBank, "card number"), "4111");  // the card number it carries is kept
    EXPECT_EQ(kindOf(typedBank, "card number"), FieldKind::concealed);
    EXPECT_EQ(row(",Main,,,,,,,DE123,,\n").category, ItemCategory::bankAccount);
    const Item cardWithAccount = row(",Main,,4111,,,,,DE123,,\n");
    EXPECT_EQ(cardWithAccount.category, ItemCategory::creditCard);
    EXPECT_EQ(valueOf(cardWithAccount, "account number"), "DE123");  // kept, as the bank's card number
    EXPECT_EQ(kindOf(cardWithAccount, "account number"), FieldKind::concealed);
    const Item bankWithCard = row("Bank account,Main,,4111,123,04,2027,021000021,DE123,,\n");
    // The bank's own fields come first. The card data follows as extra fields, with code, month
    // and year turned into the same labels that a card uses.
    EXPECT_EQ(labelsOf(bankWithCard), (std::vector<std::string>{"routing number", "account number", "card number",
                                                                "verification number", "expiry date"}));
    EXPECT_EQ(kindOf(bankWithCard, "verification number"), FieldKind::concealed);

    const Item card = row("Visa,My card,Sam,4111,123,04,2027,,,FR,Big Bank\n");
    EXPECT_EQ(card.title, "My card");
    // The order comes from the mapping, not the file: the issuing bank precedes the country
    // although the header lists them the other way round.
    EXPECT_EQ(labelsOf(card), (std::vector<std::string>{"cardholder name", "number", "expiry date",
                                                        "verification number", "type", "issuing bank", "country"}));
    EXPECT_EQ(valueOf(card, "expiry date"), "04/2027");
    EXPECT_EQ(valueOf(card, "type"), "Visa");
    // A month without a year stands alone with no slash, and with neither part there is no expiry
    // field.
    EXPECT_EQ(valueOf(row("Visa,c,,4111,,04,,,,,\n"), "expiry date"), "04");
    EXPECT_EQ(valueOf(row("Visa,c,,4111,,,,,,,\n"), "expiry date"), "<none>");

    const Item bank = row("bank,Savings,Sam,,,,,021000021,DE123,DE,Big Bank\n");
    // The same columns get other labels on a bank account: the holder is "name on account" and the
    // issuing bank is "bank name", where a card has "cardholder name" and "issuing bank".
    EXPECT_EQ(labelsOf(bank),
              (std::vector<std::string>{"bank name", "name on account", "routing number", "account number", "country"}));
    EXPECT_EQ(kindOf(bank, "account number"), FieldKind::concealed);
    // With no account name to use, the title falls back to the kind of item.
    EXPECT_EQ(one("cc_number\n4111\n").title, "Card");
    EXPECT_EQ(one("account_number,routing_number\n1,2\n").title, "Bank account");
}

TEST(DashlaneImporterTest, PaymentsNoteIsTheItemsNotes) {
    const ImportResult r = load(dataFile("dashlane_payment_with_note.csv"), "payments.csv", kVault);
    EXPECT_EQ(r.source, ImportSource::dashlaneCSV);
    ASSERT_EQ(r.items.size(), 2u);
    for (const auto& [item, note] : {std::pair(r.items[0], "Call the bank before travelling"),
                                     std::pair(r.items[1], "Joint account")}) {
        SCOPED_TRACE(item.title);
        EXPECT_EQ(item.notes, note);
        EXPECT_EQ(valueOf(item, "note"), "<none>");
    }
    EXPECT_EQ(r.items[0].category, ItemCategory::creditCard);
    EXPECT_EQ(r.items[1].category, ItemCategory::bankAccount);
}

TEST(DashlaneImporterTest, IdsAndPersonalInfoTitles) {
    constexpr std::string_view kIds = "type,number,name,issue_date\n";
    EXPECT_EQ(one(std::string(kIds) + "Passport,1,Sam Sample,\n").title, "Passport \xE2\x80\x93 Sam Sample");
    // Both this spelling and the plain "license" of the stored export must be recognised as a
    // driver's licence. "ID card" has no category of its own and becomes a custom item.
    EXPECT_EQ(one(std::string(kIds) + "Driver's license,1,,\n").category, ItemCategory::driverLicense);
    EXPECT_EQ(one(std::string(kIds) + "ID card,1,,\n").category, ItemCategory::custom);
    // With neither type nor name the reader leaves the title empty instead of choosing a fallback.
    EXPECT_EQ(one(std::string(kIds) + ",1,,\n").title, "");

    constexpr std::string_view kPersonal = "item_name,first_name,middle_name,last_name,email\n";
    // The item's own name takes precedence over the person's, so "Sam" does not become the title.
    EXPECT_EQ(one(std::string(kPersonal) + "Home,Sam,,,\n").title, "Home");
    const Item named = one(std::string(kPersonal) + ",Sam,B,Sample,\n");
    EXPECT_EQ(named.title, "Sam B Sample");
    // The middle name goes into the title built from the name parts but gets no field of its own
    // here.
    EXPECT_EQ(labelsOf(named), (std::vector<std::string>{"first name", "last name"}));
    // An email address is not used as a title, so the general fallback applies.
    EXPECT_EQ(one(std::string(kPersonal) + ",,,,a@b.example\n").title, "Identity");
}

TEST(DashlaneImporterTest, CredentialsRows) {
    constexpr std::string_view kHeader = "username,username2,username3,title,password,note,url,category,otpSecret\n";
    auto row = [&](std::string_view r) { return read(std::string(kHeader) + std::string(r)); };
    const Item two = row("ann,bob,,t,p,,,,\n").items[0];
    EXPECT_EQ(valueOf(two, "username"), "ann");
    EXPECT_EQ(valueOf(two, "second username"), "bob");
    EXPECT_EQ(kindOf(two, "second username"), FieldKind::text);
    // A second username equal to the first is left out, as it would only repeat it.
    EXPECT_EQ(labelsOf(row("ann,ann,,t,p,,,,\n").items[0]), (std::vector<std::string>{"username", "password"}));
    const Item fromSecond = row(",bob,carl,t,p,,,,\n").items[0];
    // With the first username empty, the second moves up to become the login's username. The third
    // is not renumbered: it keeps the label of its column and follows the password.
    EXPECT_EQ(labelsOf(fromSecond), (std::vector<std::string>{"username", "password", "third username"}));
    EXPECT_EQ(valueOf(fromSecond, "username"), "bob");

    const ImportResult tagged = row("a,,,t,p,,,\"Work,Finance\",\n");
    // The cell is split into tags at the comma, but the group keeps its whole text, so this row
    // has two tags and one group.
    EXPECT_EQ(tagged.items[0].tags, (std::vector<std::string>{"Work", "Finance"}));
    EXPECT_EQ(tagged.groups, std::vector<std::string>{"Work,Finance"});
    EXPECT_EQ(one("title,password\n,pw\n").title, "Login");
    // A file with only a "note" column is still read as secure notes, and its item gets the
    // fallback title.
    EXPECT_EQ(one("note\ntext\n").title, "Note");
}

}  // namespace
}  // namespace quenvar::Importer
