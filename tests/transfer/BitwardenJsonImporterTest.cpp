/*
 * Turns Bitwarden JSON exports into items and checks their fields, tags, groups, password history
 * and warnings. Stored exports go through load, while the reading rules are tested with small
 * inline documents that mostly go straight to bitwardenJSON through read. Many of those documents
 * mix good and malformed entries, because what is skipped, and how much is skipped with it, is
 * part of the rules. One test fixes the clock, within its own scope, since undated history takes
 * the current time.
 */
#include <gtest/gtest.h>

#include "json/Json.h"
#include "platform/Clock.h"
#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

// Goes straight to the reader, so no file name is involved and no format has to be recognised.
ImportResult read(std::string_view json) { return bitwardenJSON(json, kVault); }

// ---- real exports ----

TEST(BitwardenJsonImporterTest, KeePassXcTestExportImportsItsFourItems) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "bitwarden-json/keepassxc__bitwarden_export.json");
    const ImportResult r = load(bytes, "bitwarden_export.json", kVault);
    EXPECT_EQ(r.source, ImportSource::bitwardenJSON);
    EXPECT_EQ(titlesOf(r), (std::vector<std::string>{"My Secure Note", "Card Name", "My Identity", "Login Name"}));
    EXPECT_EQ(r.groups, (std::vector<std::string>{"My Folder", "Second Folder"}));
    EXPECT_TRUE(r.warnings.empty());

    const Item& login = titled(r, "Login Name");
    EXPECT_EQ(login.category, ItemCategory::login);
    EXPECT_EQ(login.username(), "myusername@gmail.com");
    EXPECT_EQ(login.password(), "mypassword");
    EXPECT_EQ(login.urls, (std::vector<std::string>{"https://mail.google.com", "https://google.com", "https://gmail.com"}));
    // An otpauth address is stored whole, so its period, digits and issuer survive. A bare secret,
    // as in the other dataset's "aib" item, is stored just as it is.
    EXPECT_EQ(login.totpSecret(),
              "otpauth://totp/Google:myusername%40gmail.com?secret=DFDFDEF%3D&period=30&digits=6&issuer=Google");
    EXPECT_EQ(login.notes, "1st line of note text\n2nd Line of note text");
    EXPECT_TRUE(login.favorite);
    EXPECT_EQ(login.tags, std::vector<std::string>{"My Folder"});

    const Item& card = titled(r, "Card Name");
    EXPECT_EQ(card.category, ItemCategory::creditCard);
    EXPECT_EQ(valueOf(card, "cardholder name"), "Jane Doe");
    EXPECT_EQ(valueOf(card, "number"), "1234567891011121");
    EXPECT_EQ(valueOf(card, "expiry date"), "10/2021");
    EXPECT_EQ(valueOf(card, "verification number"), "123");
    EXPECT_EQ(valueOf(card, "type"), "Visa");

    const Item& identity = titled(r, "My Identity");
    EXPECT_EQ(identity.category, ItemCategory::identity);
    // The deliberate blanks around the street and the country stay.
    EXPECT_EQ(valueOf(identity, "address"), " 1 North Calle Cesar Chavez , Santa Barbara, CA, 93103, United States ");
    EXPECT_EQ(valueOf(identity, "SSN"), "123-12-1234");
    EXPECT_EQ(kindOf(identity, "SSN"), FieldKind::concealed);
    // The export also holds a title and a middle name, which the identity mapping has no field
    // for: they are kept after its fields instead of being dropped.
    EXPECT_EQ(valueOf(identity, "middle name"), "A");
    EXPECT_EQ(valueOf(identity, "title"), "Mrs");

    EXPECT_EQ(titled(r, "My Secure Note").notes,
              "1st line of secure note\n2nd line of secure note\n3rd line of secure note");
    // Custom fields sit beside the type-specific data, so the note, the card, the identity and the
    // login must each come out with the same three.
    for (const Item& item : r.items) {
        SCOPED_TRACE(item.title);
        EXPECT_EQ(kindOf(item, "Text Field"), FieldKind::text);
        EXPECT_EQ(kindOf(item, "Hidden Field"), FieldKind::concealed);
        EXPECT_EQ(valueOf(item, "Hidden Field"), "hidden-field-value");
        EXPECT_NE(valueOf(item, "Boolean Field"), "<none>");
    }
}

TEST(BitwardenJsonImporterTest, PasswordProtectedExportsAreRefusedWithTheirMessage) {
    for (const char* name : {"bitwarden-json/keepassxc__bitwarden_encrypted_export.json",
                             "bitwarden-json/keepassxc__bitwarden_encrypted_argon2id_export.json"}) {
        SCOPED_TRACE(name);
        QUENVAR_EXPORT_OR_SKIP(bytes, name);
        const auto [code, message] = importErrorOf([&] { load(bytes, name, kVault); });
        // The refusal uses the error code for archives although the file is JSON, and the message
        // carries the matching "Could not open archive" prefix. Changing the code would change
        // what the user reads.
        EXPECT_EQ(code, ImportError::Code::zip);
        EXPECT_EQ(message,
                  "Could not open archive: This Bitwarden export is password-protected. Export again as unencrypted "
                  "JSON.");
    }
    EXPECT_NO_THROW(read(R"({"encrypted": false, "items": []})"));
    // A string "true" does not count as encrypted, so the JSON type of the flag matters as well as
    // its text.
    EXPECT_NO_THROW(read(R"({"encrypted": "true", "items": []})"));
}

TEST(BitwardenJsonImporterTest, PassImportDatasetsWithFoldersAndWithCollections) {
    // One file groups its entries by folder and the other by collection; running the same checks
    // on both shows that the two routes lead to the same tags and number of groups.
    for (const char* name : {"bitwarden-json/pass-import__bitwarden.json", "bitwarden-json/pass-import__bitwarden-org.json"}) {
        SCOPED_TRACE(name);
        QUENVAR_EXPORT_OR_SKIP(bytes, name);
        const ImportResult r = load(bytes, name, kVault);
        ASSERT_EQ(r.items.size(), 14u);
        EXPECT_EQ(r.groups.size(), 6u);
        const Item& aib = titled(r, "aib");
        EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
        EXPECT_EQ(valueOf(aib, "pin"), "462916");
        EXPECT_EQ(titled(r, "dpbx@afoqwdr.tx").password(), "9KVHnx:.S_S;cF`=CE@e\\p{v6");
        EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, (std::vector<std::string>{"Emails", "WS"}));
        EXPECT_EQ(titled(r, "note").category, ItemCategory::secureNote);
        EXPECT_EQ(titled(r, "empty password").password(), std::nullopt);
    }
}

TEST(BitwardenJsonImporterTest, PassImportOtherDatasetWithCardIdentityAndBooleans) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "bitwarden-json/pass-import__bitwarden-other.json");
    const ImportResult r = load(bytes, "bitwarden-other.json", kVault);
    ASSERT_EQ(r.items.size(), 6u);
    EXPECT_EQ(titled(r, "aib").totpSecret(), "S3F8WHZ9XNJ5J65P");
    const Item& visa = titled(r, "Visa Card");
    EXPECT_EQ(valueOf(visa, "number"), "4111111111111111");
    // Month and year are joined as the export writes them, so a one-digit month gets no leading
    // zero.
    EXPECT_EQ(valueOf(visa, "expiry date"), "4/2024");
    EXPECT_EQ(valueOf(visa, "verification number"), "492");
    EXPECT_EQ(valueOf(titled(r, "John DOE"), "address"), "6 Rose street, New York");
    const Item& test = titled(r, "test-item");
    EXPECT_EQ(test.urls, (std::vector<std::string>{"https://test-uri-1", "https://test-uri-2"}));
    // 0, 1 and 9 are not Base32 characters, yet the value is kept as the one-time secret: it is
    // not validated on import.
    EXPECT_EQ(test.totpSecret(), "1019");
    // A boolean that is off is kept as the text "false", not treated as an empty value and
    // dropped.
    EXPECT_EQ(valueOf(test, "a boolean field which is off"), "false");
    EXPECT_EQ(valueOf(test, "a boolean field which is on"), "true");
    EXPECT_EQ(kindOf(test, "my hidden field"), FieldKind::concealed);
    EXPECT_EQ(titled(r, "Some note only item").notes, "Hello World!");
}

// ---- reading rules ----

TEST(BitwardenJsonImporterTest, WhatIsNotAnExport) {
    // Two failures are kept apart. Text that is not JSON throws JsonError from the parser, while
    // valid JSON whose root is not an object, such as an array or a string, is an ImportError with
    // unknownFormat.
    EXPECT_THROW(read("not json"), json::JsonError);
    // A file cut short imports nothing rather than the items before the cut.
    EXPECT_THROW(load(R"({"items": [{"name": "a"}, {"name": "b", "login": {"pass)", "b.json", kVault), json::JsonError);
    EXPECT_EQ(importErrorOf([] { read("[]"); }).first, ImportError::Code::unknownFormat);
    EXPECT_EQ(importErrorOf([] { read("\"items\""); }).first, ImportError::Code::unknownFormat);
    // An object with no usable "items" is an empty import, not an error. In the third document the
    // 7 costs its neighbour too: {"type": 2} alone would be imported, but one element that is not
    // an object makes the reader ignore the whole list.
    for (std::string_view empty : {"{}", R"({"items": []})", R"({"items": [{"type": 2}, 7]})", R"({"items": 3})"}) {
        SCOPED_TRACE(empty);
        const ImportResult r = read(empty);
        EXPECT_TRUE(r.items.empty());
        EXPECT_TRUE(r.groups.empty());
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(BitwardenJsonImporterTest, TypeCodesChooseTheCategory) {
    // The code is compared as a number, so 2.0 equals 2, while the string "2" is no code at all.
    // Null, a string and an unknown number such as 7 all fall back to login.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {"1", ItemCategory::login},       {"7", ItemCategory::login},      {"null", ItemCategory::login},
        {"\"2\"", ItemCategory::login},   {"2", ItemCategory::secureNote}, {"3", ItemCategory::creditCard},
        {"4", ItemCategory::identity},    {"5", ItemCategory::sshKey},     {"2.0", ItemCategory::secureNote},
    };
    for (const auto& [type, category] : kCases) {
        SCOPED_TRACE(type);
        // The type text is pasted in unquoted, so the case written with escaped quotes reaches the
        // reader as a JSON string.
        const ImportResult r = read(R"({"items": [{"name": "x", "type": )" + std::string(type) + "}]}");
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(r.items[0].category, category);
    }
}

TEST(BitwardenJsonImporterTest, ItemWithoutKeysIsAnEmptyLogin) {
    const ImportResult r = read(R"({"items": [{}]})");
    ASSERT_EQ(r.items.size(), 1u);
    const Item& item = r.items[0];
    EXPECT_EQ(item.category, ItemCategory::login);
    EXPECT_EQ(item.title, "Login");
    EXPECT_TRUE(item.fields.empty());
    EXPECT_TRUE(item.urls.empty());
    EXPECT_TRUE(item.tags.empty());
    // An item with neither folder nor collection still adds an empty group name.
    EXPECT_EQ(r.groups, std::vector<std::string>{""});
    EXPECT_EQ(item.vaultId, kVault);
}

TEST(BitwardenJsonImporterTest, CardExpiryIdentityAddressAndSshKey) {
    // The slash appears only when both parts are there: "07" and "2027" give "07/2027", while a
    // lone month or year stands by itself. A null month counts as absent and makes no field.
    const std::pair<std::string_view, std::string_view> kExpiry[] = {
        {R"("expMonth": "7")", "7"},
        {R"("expMonth": "07", "expYear": "2027")", "07/2027"},
        {R"("expYear": "2027")", "2027"},
        {R"("expMonth": null)", "<none>"},
    };
    for (const auto& [card, expiry] : kExpiry) {
        SCOPED_TRACE(card);
        const ImportResult r = read(R"({"items": [{"type": 3, "card": {)" + std::string(card) + "}}]}");
        EXPECT_EQ(valueOf(r.items[0], "expiry date"), expiry);
        // The kind can be checked only where the field exists, which the null case rules out.
        if (expiry != "<none>") {
            EXPECT_EQ(kindOf(r.items[0], "expiry date"), FieldKind::monthYear);
        }
    }

    const Item identity = read(R"({"items": [{"type": 4, "identity": {"city": "Lyon", "country": "FR"}}]})").items[0];
    // City and country are used up by the combined address, whose present parts are joined with a
    // comma and a blank. They do not appear again as fields of their own.
    EXPECT_EQ(labelsOf(identity), std::vector<std::string>{"address"});
    EXPECT_EQ(valueOf(identity, "address"), "Lyon, FR");
    EXPECT_EQ(kindOf(identity, "address"), FieldKind::address);

    const Item key = read(R"({"items": [{"type": 5, "sshKey": {"privateKey": "-----BEGIN…", "publicKey": "ssh-ed25519 AAA",
        "keyFingerprint": "SHA256:abc", "fingerprint": "ignored"}}]})").items[0];
    // "keyFingerprint" supplies the fingerprint. A plain "fingerprint" beside it neither replaces
    // it nor is kept as an extra field, hence three labels for four keys.
    EXPECT_EQ(labelsOf(key), (std::vector<std::string>{"private key", "public key", "fingerprint"}));
    EXPECT_EQ(kindOf(key, "private key"), FieldKind::sshPrivateKey);
    EXPECT_EQ(valueOf(key, "fingerprint"), "SHA256:abc");
}

TEST(BitwardenJsonImporterTest, EveryUriStaysTheFirstChoosesTheTitle) {
    const Item item =
        read(R"({"items": [{"type": 1, "login": {"uris": [{"uri": ""}, {"match": 1}, {"uri": "https://site.example"}]}}]})")
            .items[0];
    EXPECT_EQ(item.title, "Login");
    // An entry without a "uri" key is skipped, but one with an empty address is kept. Being first,
    // that empty address also decides the title, so it falls back to "Login" although a later
    // entry could have given "site.example".
    EXPECT_EQ(item.urls, (std::vector<std::string>{"", "https://site.example"}));
    const Item named = read(R"({"items": [{"login": {"uris": [{"uri": "https://www.site.example/x"}]}}]})").items[0];
    EXPECT_EQ(named.title, "site.example");
}

TEST(BitwardenJsonImporterTest, CustomFields) {
    const Item item = read(R"({"items": [{"type": 1, "login": {"password": "real"}, "fields": [
        {"name": "PIN", "value": "1234", "type": 1},
        {"name": "Active", "value": true, "type": 2},
        {"name": "Gone", "value": null, "type": 0},
        {"name": "", "value": "no name"},
        {"name": "Linked", "type": 3, "linkedId": 100},
        {"name": "Password", "value": "custom", "type": 0}]}]})")
                           .items[0];
    // The login's own field comes first, then the custom ones in export order. "Gone" and "Linked"
    // are missing because they hold no value, and the nameless field because it has no name.
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"password", "PIN", "Active", "Password"}));
    EXPECT_EQ(kindOf(item, "PIN"), FieldKind::concealed);
    EXPECT_EQ(valueOf(item, "Active"), "true");
    EXPECT_EQ(kindOf(item, "Active"), FieldKind::text);
    // A custom field named like the login's password would overwrite it and lose the real one:
    // it is kept beside it instead, and the password stays what the login held.
    EXPECT_EQ(item.password(), "real");
    EXPECT_EQ(valuesOf(item, "Password"), std::vector<std::string>{"custom"});
}

TEST(BitwardenJsonImporterTest, GroupsFromFoldersThenTheFirstCollection) {
    // The id "same" is used by both a folder and a collection to show which wins, and the ids
    // "unknown" match nothing. The folder whose id is the number 3 must not disturb its
    // neighbours.
    const ImportResult r = read(R"({
        "folders": [{"id": "f1", "name": "Work/Mail"}, {"id": "same", "name": "Folder"}, {"id": 3, "name": "x"}],
        "collections": [{"id": "c1", "name": "Team"}, {"id": "same", "name": "Collection"}],
        "items": [
            {"name": "a", "folderId": "f1"},
            {"name": "b", "folderId": "unknown", "collectionIds": ["c1"]},
            {"name": "c", "collectionIds": ["unknown", "c1"]},
            {"name": "d", "folderId": "same"},
            {"name": "e", "collectionIds": ["c1", 5]}
        ]})");
    // Item b's folder is unknown, so its collection "Team" is used. Item c gets nothing because
    // only the first collection id is tried, although "c1" comes next. For d the collection wins
    // over the folder of the same id. Item e has a 5 among its ids, which voids the list, "c1"
    // included. The empty name appears twice, so groups are not unique.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Work/Mail", "Team", "", "Collection", ""}));
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Mail"}));
    EXPECT_TRUE(r.items[2].tags.empty());
}

TEST(BitwardenJsonImporterTest, PasswordHistoryBecomesVersionsDatedAsExported) {
    // The clock must be declared before the override that is given it: locals are destroyed in
    // reverse order, so the clock outlives the override.
    FixedClock clock(*parseISO8601("2030-01-01T00:00:00Z"));
    ScopedClockOverride fixed(clock);
    const ImportResult r = read(R"({"items": [{"type": 1, "name": "Mail", "notes": "n",
        "login": {"username": "me", "password": "now"},
        "fields": [{"name": "extra", "value": "v"}],
        "passwordHistory": [
            {"password": "before", "lastUsedDate": "2024-03-01T09:30:00.123Z"},
            {"password": "older", "lastUsedDate": "2023-01-01T00:00:00Z"},
            {"password": "oldest"},
            {"lastUsedDate": "2022-01-01T00:00:00Z"},
            {"password": "", "lastUsedDate": "not a date"}]}]})");
    const Item& item = r.items[0];
    // Five entries give four versions: the one without a "password" key is skipped, while the one
    // with an empty password is kept.
    ASSERT_EQ(item.history.size(), 4u);
    // Bitwarden writes its dates with milliseconds; they are read, not replaced by the import's time.
    EXPECT_EQ(item.history[0].savedAt, *parseISO8601("2024-03-01T09:30:00Z") + std::chrono::milliseconds(123));
    EXPECT_EQ(item.history[1].savedAt, *parseISO8601("2023-01-01T00:00:00Z"));
    // A missing date and one that cannot be parsed both become the import's time. Exact equality
    // works here only because the clock stands still.
    EXPECT_EQ(item.history[2].savedAt, clock.now());
    EXPECT_EQ(item.history[3].savedAt, clock.now());
    const char* passwords[] = {"before", "older", "oldest", ""};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // An export's history holds passwords only, so each version takes title, notes and
        // username from the current item and changes just the password.
        const ItemVersion& v = item.history[i];
        EXPECT_EQ(v.title, "Mail");
        EXPECT_EQ(v.notes, "n");
        // valueOf reads from an Item and a version is not one, so the version's fields are moved
        // into a blank item for the lookup.
        Item old;
        old.fields = v.fields;
        EXPECT_EQ(valueOf(old, "password"), passwords[i]);
        EXPECT_EQ(valueOf(old, "username"), "me");
    }
    EXPECT_EQ(item.password(), "now");
    EXPECT_TRUE(r.warnings.empty());

    const Item bare = read(R"({"items": [{"passwordHistory": [{"password": "p"}]}]})").items[0];
    ASSERT_EQ(bare.history.size(), 1u);
    // The version carries the fallback title, so the title must be settled before the history is
    // built. Without a type the item counts as a login, and with no username its version holds
    // just the password.
    EXPECT_EQ(bare.history[0].title, "Login");
    EXPECT_EQ(bare.history[0].fields.size(), 1u);
    EXPECT_EQ(bare.history[0].fields[0].kind, FieldKind::concealed);
}

TEST(BitwardenJsonImporterTest, HistoryOfOtherItemsAndPasskeysAreReported) {
    // Two passwords and one password check the plural and singular wording, and the untitled note
    // checks that the warning uses the fallback title. The empty passkey list of "Plain" must
    // cause no warning.
    const ImportResult r = read(R"({"items": [
        {"type": 3, "name": "Visa", "passwordHistory": [{"password": "a"}, {"password": "b"}]},
        {"type": 2, "passwordHistory": [{"password": "a"}]},
        {"type": 1, "name": "Site", "login": {"fido2Credentials": [{"credentialId": "x"}]}},
        {"type": 1, "name": "Plain", "login": {"fido2Credentials": []}}]})");
    EXPECT_TRUE(r.items[0].history.empty());
    // The escapes are the UTF-8 bytes of curly quotation marks. A hex escape takes in as many hex
    // digits as follow it, so a title beginning with a digit or a letter from A to F would need
    // its own string literal after the quote.
    EXPECT_EQ(r.warnings,
              (std::vector<std::string>{
                  "\xE2\x80\x9CVisa\xE2\x80\x9D: 2 earlier passwords of its history could not be kept; only logins "
                  "keep a password history.",
                  "\xE2\x80\x9CSecure Note\xE2\x80\x9D: 1 earlier password of its history could not be kept; only "
                  "logins keep a password history.",
                  "\xE2\x80\x9CSite\xE2\x80\x9D: its passkey could not be imported; sign in with the password and add a "
                  "new passkey.",
              }));
}

}  // namespace
}  // namespace quenvar::Importer
