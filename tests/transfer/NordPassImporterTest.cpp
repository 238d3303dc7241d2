/*
 * Checks how NordPass CSV rows become items, groups and warnings. Hand-written rows are given as
 * column and value pairs: row places them under the fixed header, and one passes header and row to
 * nordPass and takes the single resulting item. Two tests load exported sample files, an older
 * layout without a type column and a newer one with additional websites. The type column, where
 * present, decides between login, card, identity, note and folder, so many cases differ in little
 * else.
 */
#include <gtest/gtest.h>

#include "transfer/CsvReader.h"
#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

// The two literals join into one line of 22 columns. The closing newline is needed because rows
// are appended directly.
constexpr std::string_view kHeader =
    "name,url,additional_urls,username,password,note,cardholdername,cardnumber,cvc,expirydate,zipcode,folder,"
    "full_name,phone_number,email,address1,address2,city,country,state,type,custom_fields\n";

// One row from its values by column name; the rest empty.
std::string row(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    // The column names are read back from kHeader, so a column added or moved there needs no
    // change here.
    const std::vector<std::string> header = table(kHeader).header;
    std::string out;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i > 0) out += ',';
        // A name that is not in the header matches no column and its value silently vanishes, so a
        // misspelt name in a test shows up just as an empty cell. Values are quoted and may hold
        // commas, but double quotes inside them have to be doubled by the caller, as the JSON
        // cells below do.
        for (const auto& [name, value] : values) {
            if (name == header[i]) out += "\"" + std::string(value) + "\"";
        }
    }
    return out + "\n";
}
// The row must yield an item: a folder row gives a group instead, so the folder tests call
// nordPass directly.
Item one(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    return soleItem(nordPass(std::string(kHeader) + row(values), kVault));
}

TEST(NordPassImporterTest, OlderExportListsItsFoldersAsRowsThatAreNoItems) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "nordpass-csv/pass-import__nordpass.csv");
    const ImportResult r = load(bytes, "nordpass.csv", kVault);
    EXPECT_EQ(r.source, ImportSource::nordPassCSV);
    // 20 rows: the six holding nothing but a folder's name are groups, not items.
    ASSERT_EQ(r.items.size(), 14u);
    for (std::string_view folder : {"CornerCases", "Emails/WS", "Emails", "Bank", "Servers", "Social"}) {
        for (const Item& item : r.items) EXPECT_NE(item.title, folder);
    }
    // Groups keep the whole path "Emails/WS" as one name, whereas the tags of an item below are
    // split at the slash.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"CornerCases", "Emails/WS", "Emails", "Bank", "Servers", "Social"}));
    EXPECT_TRUE(r.warnings.empty());
    const Item& aib = titled(r, "aib");
    EXPECT_EQ(aib.username(), "dpbx@fner.ws");
    EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, (std::vector<std::string>{"Emails", "WS"}));
    // Without a type column every row is a login, the note and the empty entry too.
    EXPECT_EQ(titled(r, "note").category, ItemCategory::login);
    // The first 32 characters are exactly this sentence with its trailing blank; the rest of the
    // note is left unchecked.
    EXPECT_EQ(titled(r, "note").notes.substr(0, 32), "This is a multiline note entry. ");
    EXPECT_EQ(titled(r, "empty entry").tags, std::vector<std::string>{"CornerCases"});
}

TEST(NordPassImporterTest, NewerExportWithAdditionalWebsites) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "nordpass-csv/bitwarden-clients__nordpass.login-with-additinal-urls.csv");
    const ImportResult r = load(bytes, "nordpass.csv", kVault);
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    EXPECT_EQ(item.title, "SomeVaultItemName");
    EXPECT_EQ(item.category, ItemCategory::login);
    EXPECT_EQ(item.username(), "hello@bitwarden.com");
    EXPECT_EQ(item.password(), "someStrongPassword");
    // The website from "url" comes first, followed by those of the list.
    EXPECT_EQ(item.notes, "Some note for the VaultItem");
    // The second website sits in "additional_urls" as a JSON list; it is not dropped.
    EXPECT_EQ(item.urls, (std::vector<std::string>{"https://example.com", "https://example.net"}));
    EXPECT_EQ(r.groups, std::vector<std::string>{"SomeFolderForVaultItem"});
    EXPECT_TRUE(r.warnings.empty());
}

TEST(NordPassImporterTest, TypesAreComparedLowerCased) {
    // Case is ignored but spelling is not: "CARD" and "Credit_Card" are cards, while "creditcard"
    // without the underscore is unknown and falls back to login, as the empty type does.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {"Credit_Card", ItemCategory::creditCard}, {"CARD", ItemCategory::creditCard},
        {"card", ItemCategory::creditCard},        {"creditcard", ItemCategory::login},
        {"Identity", ItemCategory::identity},      {"note", ItemCategory::secureNote},
        {"password", ItemCategory::login},         {"", ItemCategory::login},
    };
    for (const auto& [type, category] : kCases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(one({{"name", "x"}, {"type", type}}).category, category);
    }
    // A row of type "card" with no card data is still a card; a login with only a name a login.
    EXPECT_TRUE(one({{"name", "x"}, {"type", "card"}}).fields.empty());
}

TEST(NordPassImporterTest, CardsIdentitiesAndNotes) {
    const Item card = one({{"name", "Visa"}, {"type", "credit_card"}, {"cardholdername", "Sam"}, {"cardnumber", "4111"},
                           {"cvc", "123"}, {"expirydate", "04/27"}, {"zipcode", "12345"}, {"url", "https://x.example"},
                           {"note", "n"}});
    // The labels follow the order of the columns, not the order of the pairs passed in. The
    // website given for the card is not taken over as one of its urls.
    EXPECT_EQ(labelsOf(card), (std::vector<std::string>{"cardholder name", "number", "verification number",
                                                        "expiry date", "zip code"}));
    EXPECT_EQ(kindOf(card, "expiry date"), FieldKind::monthYear);
    EXPECT_TRUE(card.urls.empty());
    EXPECT_EQ(card.notes, "n");

    // There is no name, so the title comes from full_name. The address is joined from its parts
    // with ", ", and empty ones such as address2 leave no stray separator.
    const Item identity = one({{"type", "identity"}, {"full_name", "Sam Sample"}, {"address1", "1 Main St"},
                               {"city", "Springfield"}, {"email", "s@x.example"}, {"phone_number", "+1"}});
    EXPECT_EQ(identity.title, "Sam Sample");
    EXPECT_EQ(valueOf(identity, "address"), "1 Main St, Springfield");
    EXPECT_EQ(labelsOf(identity), (std::vector<std::string>{"full name", "phone", "email", "address"}));
    // The two cases differ in the header: with an empty full_name column the title stays empty,
    // and without that column it falls back to "Identity".
    EXPECT_EQ(one({{"type", "identity"}, {"email", "e"}}).title, "");
    EXPECT_EQ(nordPass("name,type,email\n,identity,e\n", kVault).items[0].title, "Identity");

    EXPECT_EQ(one({{"type", "note"}, {"name", "N"}, {"note", "text"}}).notes, "text");
    EXPECT_EQ(one({{"url", "https://www.s.example"}, {"password", "p"}}).title, "s.example");
    EXPECT_EQ(one({{"password", "p"}}).title, "Login");

    const ImportResult r = nordPass(std::string(kHeader) + row({{"name", "a"}, {"folder", "Work/Finance"}}), kVault);
    EXPECT_EQ(r.groups, std::vector<std::string>{"Work/Finance"});
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Finance"}));
}

TEST(NordPassImporterTest, FolderRowsAndCustomFields) {
    // A row of type "folder" yields a group and no item. The raw strings contain doubled quotes
    // because the JSON sits inside a quoted CSV cell; the importer sees them as single ones.
    const ImportResult typed =
        nordPass(std::string(kHeader) + row({{"name", "Work"}, {"type", "folder"}}) +
                     row({{"name", "a"}, {"folder", "Work"}, {"type", "password"},
                          {"custom_fields", R"([{""label"":""PIN"",""type"":""hidden"",""value"":""1234""},)"
                                            R"({""label"":""Seat"",""type"":""text"",""value"":""12A""}])"}}),
                 kVault);
    EXPECT_EQ(titlesOf(typed), std::vector<std::string>{"a"});
    // "Work" appears twice, once from the folder row and once from the folder cell of the item;
    // the list is not reduced to distinct names here.
    EXPECT_EQ(typed.groups, (std::vector<std::string>{"Work", "Work"}));
    EXPECT_EQ(valueOf(typed.items[0], "PIN"), "1234");
    EXPECT_EQ(kindOf(typed.items[0], "PIN"), FieldKind::concealed);
    EXPECT_EQ(kindOf(typed.items[0], "Seat"), FieldKind::text);

    // Without a type column a lone name is a folder only when rows use it as their folder.
    const ImportResult untyped = nordPass("name,url,folder\nWork,,\nLone,,\nsite,https://s.example,Work\n", kVault);
    // "Work" is named in the folder cell of the site row, so its own row is no item. No row refers
    // to "Lone", so that one is kept as a login instead of being lost.
    EXPECT_EQ(titlesOf(untyped), (std::vector<std::string>{"Lone", "site"}));

    // Cells in a form not read here are kept as written.
    const Item odd = one({{"name", "x"}, {"additional_urls", "https://a, https://b"}, {"custom_fields", "PIN=1"}});
    EXPECT_EQ(valueOf(odd, "additional urls"), "https://a, https://b");
    EXPECT_EQ(valueOf(odd, "custom fields"), "PIN=1");
    // So is a list whose values are not all text: a number would otherwise be dropped.
    const Item number = one({{"name", "x"}, {"custom_fields", R"([{""label"":""a"",""value"":""1""},{""label"":""PIN"",""value"":1234}])"}});
    EXPECT_EQ(valueOf(number, "custom fields"), R"([{"label":"a","value":"1"},{"label":"PIN","value":1234}])");
    EXPECT_EQ(valueOf(number, "a"), "<none>");
}

TEST(NordPassImporterTest, MalformedFiles) {
    const ImportResult headerOnly = nordPass(kHeader, kVault);
    EXPECT_TRUE(headerOnly.items.empty());
    EXPECT_TRUE(headerOnly.groups.empty());
    EXPECT_TRUE(headerOnly.warnings.empty());
    EXPECT_TRUE(nordPass("", kVault).items.empty());
    // The quote before https is never closed, so the row has no end and the import fails as
    // malformed.
    EXPECT_EQ(importErrorOf([] { nordPass(std::string(kHeader) + "x,\"https://s,\n", kVault); }).first,
              ImportError::Code::malformed);
    // Four cells out of 22 are tolerated: the short row gives one warning and no error.
    EXPECT_EQ(nordPass(std::string(kHeader) + "x,https://s.example,,me\n", kVault).warnings.size(), 1u);
}

}  // namespace
}  // namespace quenvar::Importer
