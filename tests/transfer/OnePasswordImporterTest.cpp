/*
 * Checks how a 1Password .1pux archive becomes items, groups and warnings. Most cases write the
 * export as JSON, wrap it in vaults with exportOf, zip it with importArchive and compare what
 * onePassword1PUX returns; itemsOf and onlyItem are shortcuts for one-vault exports. The
 * size-limit cases build their archives themselves, because the attachment bytes and the
 * compression method matter there. The last cases go through load, which takes the archive bytes
 * and a file name. The cases share nothing but kVault, so they can run in any order.
 */
#include <cstring>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/Json.h"
#include "support/ModelPrinters.h"
#include "text/Base64.h"
#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/OnePasswordImporter.h"
#include "transfer/Readers.h"
#include "transfer/ZipBuilder.h"

namespace quenvar::Importer {
namespace {

using json::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ZipMember;

// Random in every run, so no expectation may depend on its value.
const Uuid kVault = Uuid::random();

/// The fields of an item as (label, value, kind) triples.
std::vector<std::tuple<std::string, std::string, FieldKind>> fieldsOf(const Item& item) {
    // Keeps the item's field order, so an ElementsAre on the result checks the order too. File
    // names are not part of the triples; the attachment cases read them from the fields directly.
    std::vector<std::tuple<std::string, std::string, FieldKind>> out;
    for (const Field& f : item.fields) out.emplace_back(f.label, f.value, f.kind);
    return out;
}

// Puts export.data ahead of the members in `more`, which is taken by value so the insertion works
// on a private copy. Exceptions from the importer pass through to the caller.
ImportResult importArchive(const std::string& exportData, std::vector<ZipMember> more = {}) {
    more.insert(more.begin(), ZipMember("export.data", exportData));
    return onePassword1PUX(testing::buildZip(more), kVault);
}

/// An export with one account whose vaults are given as (name, items) pairs.
std::string exportOf(const std::vector<std::pair<std::string, Json>>& vaults) {
    // The explicit empty array keeps "vaults" an array even when no pair is given.
    Json account = {{"attrs", {{"name", "Me"}}}, {"vaults", Json::array()}};
    for (const auto& [name, items] : vaults) {
        account["vaults"].push_back({{"attrs", {{"name", name}}}, {"items", items}});
    }
    // Json::array makes a one-element list of the account, as "accounts" has to be an array for
    // its vaults to be read.
    return Json{{"accounts", Json::array({account})}}.dump();
}

/// The items of a one-vault export holding the given item objects.
std::vector<Item> itemsOf(const Json& items, std::vector<ZipMember> more = {}) {
    // With a single vault its name is not added to the tags, so callers see only the tags they
    // wrote. Groups and warnings are dropped here; cases that need them call importArchive.
    return importArchive(exportOf({{"Private", items}}), std::move(more)).items;
}

// EXPECT_EQ records a wrong count but does not stop, so an empty result falls back to a default
// Item instead of calling front() on an empty vector.
Item onlyItem(const Json& item, std::vector<ZipMember> more = {}) {
    auto items = itemsOf(Json::array({item}), std::move(more));
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? Item() : items.front();
}

// Turns the exception into its text so a table of cases can compare it. "(imported)" matches none
// of the expected messages, so an import that wrongly succeeds shows up as a plain mismatch.
std::string importFailure(const std::string& archive) {
    try {
        onePassword1PUX(archive, kVault);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(imported)";
}

TEST(OnePasswordImporterTest, ArchiveAndExportDataFaults) {
    // The three escaped bytes are an em dash in UTF-8. A hex escape runs on through every hex
    // digit that follows, and the space after \x94 ends it.
    const std::string missing =
        "Could not open archive: export.data missing \xE2\x80\x94 is this a 1Password .1pux export?";
    struct Case {
        std::string name;
        std::string archive;
        std::string want;
    };
    // An export.data whose top level is an array gets the same message as a missing one. The third
    // ZipMember argument is the compression method: 0 is stored and 8 deflated, and 12 is one the
    // importer reports it cannot unpack.
    const Case kCases[] = {
        {"not an archive", std::string(100, 'x'), "Could not open archive: not a zip file"},
        {"no export.data", testing::buildZip({ZipMember("export.attributes", "{}")}), missing},
        {"export.data is an array", testing::buildZip({ZipMember("export.data", "[]")}), missing},
        {"export.data cannot be unpacked", testing::buildZip({ZipMember("export.data", "{}", 12)}),
         "Could not open archive: export.data could not be unpacked"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importFailure(c.archive), c.want);
    }
    // Broken JSON surfaces as json::JsonError and not as one of the messages above, so callers
    // have to expect that type as well. This is why it is checked by type, outside the table.
    EXPECT_THROW(onePassword1PUX(testing::buildZip({ZipMember("export.data", "{not json")}), kVault), json::JsonError);
}

TEST(OnePasswordImporterTest, ExportsWithoutVaultsAreEmpty) {
    // Values of the wrong type count as absent: an object for "accounts", a number for "vaults", a
    // number in place of an account. The result is an empty import without warnings, not an error.
    for (const std::string data : {"{}", R"({"accounts": {}})", R"({"accounts": [{"vaults": 3}, 7]})"}) {
        SCOPED_TRACE(data);
        const ImportResult r = importArchive(data);
        EXPECT_EQ(r.source, ImportSource::onePassword1PUX);
        EXPECT_THAT(r.items, IsEmpty());
        EXPECT_THAT(r.groups, IsEmpty());
        EXPECT_THAT(r.warnings, IsEmpty());
    }
}

TEST(OnePasswordImporterTest, VaultNamesAreGroupsAndTagsWhenThereAreSeveral) {
    // The tag 3 is not text and must disappear, leaving "x". The vault name then follows the
    // item's own tags.
    const Json one = Json::array({{{"overview", {{"title", "a"}, {"tags", {"x", 3}}}}}});
    const ImportResult two = importArchive(exportOf({{"Private", one}, {"Shared", one}}));
    EXPECT_THAT(two.groups, ElementsAre("Private", "Shared"));
    ASSERT_EQ(two.items.size(), 2u);
    EXPECT_THAT(two.items[0].tags, ElementsAre("x", "Private"));
    EXPECT_THAT(two.items[1].tags, ElementsAre("x", "Shared"));

    // A single vault is still reported as a group, but its name would tell no items apart and does
    // not become a tag.
    const ImportResult single = importArchive(exportOf({{"Private", one}}));
    EXPECT_THAT(single.groups, ElementsAre("Private"));
    EXPECT_THAT(single.items[0].tags, ElementsAre("x"));

    // Each copy of a name counts against the unpack budget, after the export.data member itself:
    // 7 + 6 bytes of 20 for two items fit, 26 for four do not.
    const auto importWithin = [](const Json& items, std::size_t beyondMember) {
        // Sizing the budget from data.size() makes the limit independent of how long the JSON
        // turns out: the member uses up exactly that part, and beyondMember is what remains for
        // the copied names.
        const std::string data = exportOf({{"Private", items}, {"Shared", items}});
        return onePassword1PUX(testing::buildZip({ZipMember("export.data", data)}), kVault,
                               UnpackBudget(4096, data.size() + beyondMember));
    };
    EXPECT_EQ(importWithin(one, 20).items.size(), 2u);
    // one[0] is the bare item object, so this puts two items in each vault: 2 × 7 + 2 × 6 = 26
    // bytes of names against the 20 left.
    EXPECT_THROW(importWithin(Json::array({one[0], one[0]}), 20), ImportError);
}

TEST(OnePasswordImporterTest, ItemStateCategoryAndFavourite) {
    const auto items = itemsOf(Json::parse(R"([
        {"overview": {"title": "trashed"}, "trashed": true},
        {"overview": {"title": "state trashed"}, "state": "trashed"},
        {"overview": {"title": "archived"}, "state": "archived", "trashed": "yes"},
        {"overview": {"title": "plain"}, "favIndex": 0},
        {"overview": {"title": "custom"}, "categoryUuid": "104", "favIndex": 3},
        {"overview": {"title": "short code"}, "categoryUuid": "1"}
    ])"));
    // The two trashed items are gone, so items[0] is the third object of the list. Its "trashed":
    // "yes" is text, not the boolean true, and does not remove it.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "archived");
    EXPECT_TRUE(items[0].archived);
    // An item without a categoryUuid becomes a login.
    EXPECT_EQ(items[0].category, ItemCategory::login);
    // A favIndex of 0 means not a favourite; the 3 further down does.
    EXPECT_FALSE(items[1].favorite);
    EXPECT_FALSE(items[1].archived);
    EXPECT_EQ(items[2].category, ItemCategory::custom);
    EXPECT_TRUE(items[2].favorite);
    // Codes are not padded or shortened to find a match: "1" here and "0001" below both end as
    // custom instead of failing.
    EXPECT_EQ(items[3].category, ItemCategory::custom);

    EXPECT_EQ(onePasswordCategory("114"), ItemCategory::sshKey);
    EXPECT_EQ(onePasswordCategory("109"), ItemCategory::wifi);
    EXPECT_EQ(onePasswordCategory("0001"), ItemCategory::custom);
}

TEST(OnePasswordImporterTest, UrlsLoginFieldsAndPassword) {
    const Item item = onlyItem(Json::parse(R"({
        "overview": {"title": "t", "url": "https://a.example", "urls": [
            {"url": "https://a.example"}, {"url": "https://b.example"}, {"url": ""}, {"label": "no url"}]},
        "details": {"password": "top-level", "loginFields": [
            {"value": "pw-from-field", "designation": "password", "name": "x"},
            {"value": "me@example.com", "designation": "username"},
            {"value": "1234", "name": "PIN", "fieldType": "P"},
            {"value": "note", "name": "Remark", "fieldType": "T"},
            {"value": "", "name": "Empty"},
            {"value": "nameless"},
            {"value": 5, "name": "Number"}
        ]}
    })"));
    // The main url comes first and its repeat in "urls" is dropped, as are the empty entry and the
    // one without a url.
    EXPECT_THAT(item.urls, ElementsAre("https://a.example", "https://b.example"));
    // The top-level password wins over the login field designated as password, whose value appears
    // nowhere. fieldType P makes PIN concealed. Fields with an empty value, no name or a value
    // that is not text leave nothing behind.
    EXPECT_THAT(fieldsOf(item), ElementsAre(std::tuple("password", "top-level", FieldKind::concealed),
                                            std::tuple("username", "me@example.com", FieldKind::email),
                                            std::tuple("PIN", "1234", FieldKind::concealed),
                                            std::tuple("Remark", "note", FieldKind::text)));
}

TEST(OnePasswordImporterTest, LoginFieldsNamedLikeTheDesignatedOnesSitBesideThem) {
    // A form's other password field listed first, and a field repeating the username.
    const Item item = onlyItem(Json::parse(R"({
        "overview": {"title": "t"},
        "details": {"loginFields": [
            {"value": "old-form", "name": "password", "fieldType": "P"},
            {"value": "real", "designation": "password", "name": "pass"},
            {"value": "me", "designation": "username"},
            {"value": "me", "name": "Username", "fieldType": "T"}
        ]}
    })"));
    // Two fields end up labelled "password", and the designated one has to be the one password()
    // finds, although the form listed the other first.
    EXPECT_EQ(item.password(), "real");
    // Designated fields move ahead of the others, which is why "old-form" comes last. The
    // "Username" field disappears because it repeats the username's value under a label that
    // differs only in case; "old-form" stays because its value is different.
    EXPECT_THAT(fieldsOf(item), ElementsAre(std::tuple("password", "real", FieldKind::concealed),
                                            std::tuple("username", "me", FieldKind::email),
                                            std::tuple("password", "old-form", FieldKind::concealed)));
}

TEST(OnePasswordImporterTest, SectionValueKinds) {
    struct Case {
        std::string name;
        std::string value;  // the field's "value" object
        // Empty when the value must leave no field at all.
        std::vector<std::tuple<std::string, std::string, FieldKind>> want;
    };
    // A date counts seconds from 1970 in UTC: 1451606400 is 16801 days, giving 2016-01-01. Zero is
    // a real day, and 1e300 is held at the last day of year 9999 instead of overflowing. A
    // monthYear packs year × 100 + month, so 202405 splits into 2024 and 5, while 0 holds no month
    // and is dropped. An SSH key replaces the label "f" with four fields of its own and keeps the
    // empty ones, unlike empty text.
    const Case kCases[] = {
        {"concealed", R"({"concealed": "s"})", {{"f", "s", FieldKind::concealed}}},
        {"card number", R"({"creditCardNumber": "4111"})", {{"f", "4111", FieldKind::concealed}}},
        {"totp", R"({"totp": "JBSWY3DP"})", {{"f", "JBSWY3DP", FieldKind::totp}}},
        {"url", R"({"url": "https://x"})", {{"f", "https://x", FieldKind::url}}},
        {"email object", R"({"email": {"email_address": "a@b", "provider": null}})", {{"f", "a@b", FieldKind::email}}},
        {"email text", R"({"email": "c@d"})", {{"f", "c@d", FieldKind::email}}},
        {"phone", R"({"phone": "555"})", {{"f", "555", FieldKind::phone}}},
        {"date", R"({"date": 1451606400})", {{"f", "2016-01-01", FieldKind::date}}},
        {"date zero", R"({"date": 0})", {{"f", "1970-01-01", FieldKind::date}}},
        {"date far out of range", R"({"date": 1e300})", {{"f", "9999-12-31", FieldKind::date}}},
        {"date as text", R"({"date": "2016"})", {}},
        {"month and year", R"({"monthYear": 202405})", {{"f", "05/2024", FieldKind::monthYear}}},
        {"month and year zero", R"({"monthYear": 0})", {}},
        {"month and year as text", R"({"monthYear": "202405"})", {}},
        {"address, empty parts left out",
         R"({"address": {"street": "1 Road", "state": "", "city": "Town", "zip": 5}})",
         {{"f", "1 Road, Town", FieldKind::address}}},
        {"other kind, text", R"({"menu": "checking"})", {{"f", "checking", FieldKind::text}}},
        {"other kind, number", R"({"string": 42})", {{"f", "42", FieldKind::text}}},
        {"other kind, object", R"({"string": {}})", {}},
        {"empty text", R"({"string": ""})", {}},
        {"reference", R"({"reference": "abc"})", {}},
        {"ssh key without metadata",
         R"({"sshKey": {"privateKey": "-----BEGIN"}})",
         {{"private key", "-----BEGIN", FieldKind::sshPrivateKey},
          {"public key", "", FieldKind::text},
          {"fingerprint", "", FieldKind::text},
          {"key type", "", FieldKind::text}}},
        {"ssh key with metadata",
         R"({"sshKey": {"privateKey": "k", "metadata": {"publicKey": "ssh-ed25519 AA", "fingerprint": "SHA256:x", "keyType": "ed25519"}}})",
         {{"private key", "k", FieldKind::sshPrivateKey},
          {"public key", "ssh-ed25519 AA", FieldKind::text},
          {"fingerprint", "SHA256:x", FieldKind::text},
          {"key type", "ed25519", FieldKind::text}}},
        {"ssh key that is no object", R"({"sshKey": "k"})", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Json item = {{"overview", {{"title", "t"}}}};
        // No earlier field uses the label "f", so it comes through without a section title in
        // front.
        item["details"]["sections"] = Json::array({{{"fields", {{{"title", "f"}, {"value", Json::parse(c.value)}}}}}});
        EXPECT_EQ(fieldsOf(onlyItem(item)), c.want);
    }
}

TEST(OnePasswordImporterTest, SectionFieldLabels) {
    // The label is the field's title, else its id, else the key of its value, such as "phone" or
    // "string"; an empty title or id counts as missing. "username" is already taken by the login
    // field, so the one in the Card section becomes "Card username". An empty value object or a
    // value that is plain text gives no field.
    const Item item = onlyItem(Json::parse(R"({
        "overview": {"title": "t"},
        "details": {"loginFields": [{"value": "me", "designation": "username"}], "sections": [
            {"title": "Card", "fields": [
                {"title": "username", "value": {"string": "card user"}},
                {"id": "by-id", "value": {"string": "1"}},
                {"value": {"phone": "2"}},
                {"title": "", "id": "", "value": {"string": "3"}},
                {"title": "Password", "value": {"concealed": "p1"}},
                {"title": "Password", "value": {"concealed": "p2"}},
                {"title": "skipped", "value": {}},
                {"title": "skipped too", "value": "flat"}
            ]},
            {"fields": [{"title": "username", "value": {"string": "beside"}}]}
        ]}
    })"));
    // A label met again without a section title to tell it apart sits beside the first: no value is lost.
    EXPECT_THAT(
        fieldsOf(item),
        ElementsAre(std::tuple("username", "me", FieldKind::email),
                    std::tuple("Card username", "card user", FieldKind::text),
                    std::tuple("by-id", "1", FieldKind::text), std::tuple("phone", "2", FieldKind::phone),
                    std::tuple("string", "3", FieldKind::text), std::tuple("Password", "p1", FieldKind::concealed),
                    std::tuple("Password", "p2", FieldKind::concealed),
                    std::tuple("username", "beside", FieldKind::text)));
}

TEST(OnePasswordImporterTest, AttachmentsComeFromFilesMembers) {
    // The signature is exactly 8 bytes, the length passed; the high byte and the line breaks in it
    // show that attachments survive as binary data.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "body";
    // Attachment members are named files/<documentId>__<fileName> and are looked up by the id
    // alone. The field for b.key therefore gets the content of doc2__a.key under its own file
    // name. The bare "files/" directory member has to be passed over.
    const ImportResult r = importArchive(
        exportOf({{"Private", Json::parse(R"([
        {"overview": {"title": " Doc "}, "categoryUuid": "006",
         "details": {"documentAttributes": {"documentId": "doc1", "fileName": "scan.png"}}},
        {"overview": {"title": "Login"}, "details": {"sections": [{"title": "S", "fields": [
            {"title": "key file", "value": {"file": {"documentId": "doc2", "fileName": "a.key"}}},
            {"title": "key file", "value": {"file": {"documentId": "doc2", "fileName": "b.key"}}},
            {"title": "gone", "value": {"file": {"documentId": "nowhere", "fileName": "x"}}},
            {"title": "no id", "value": {"file": {"documentId": "", "fileName": "y"}}},
            {"title": "flat", "value": {"file": "doc2"}}
        ]}]}},
        {"overview": {"title": "Missing doc"}, "details": {"documentAttributes": {"documentId": "zzz", "fileName": "z"}}},
        {"overview": {"title": "Incomplete doc"}, "details": {"documentAttributes": {"documentId": "doc1"}}}
    ])")}}),
        {ZipMember("files/", "", 0), ZipMember("files/doc1__scan.png", png, 0), ZipMember("files/doc2__a.key", "KEY")});
    // A missing attachment costs only its field; all four items are still imported.
    ASSERT_EQ(r.items.size(), 4u);
    ASSERT_EQ(r.items[0].fields.size(), 1u);
    EXPECT_EQ(r.items[0].fields[0].label, "file");
    EXPECT_EQ(r.items[0].fields[0].kind, FieldKind::file);
    EXPECT_EQ(r.items[0].fields[0].fileName, "scan.png");
    EXPECT_EQ(r.items[0].fields[0].value, text::base64Encode(png));
    ASSERT_EQ(r.items[1].fields.size(), 2u);
    EXPECT_EQ(r.items[1].fields[1].label, "S key file");
    EXPECT_EQ(r.items[1].fields[1].fileName, "b.key");
    // Base64 of the three bytes "KEY": attachment content is held as encoded text in the field's
    // value.
    EXPECT_EQ(r.items[1].fields[1].value, "S0VZ");
    // A document without a fileName gives neither a field nor a warning, unlike one whose member
    // cannot be found.
    EXPECT_THAT(r.items[3].fields, IsEmpty());
    // One warning per lost attachment, not per item: the unknown id, the empty id and the file
    // given as plain text each count for Login. The escapes are curly quotes in UTF-8. A title
    // starting with a digit or a letter from A to F would be read as part of \x9C, so split the
    // literal if you use one.
    EXPECT_THAT(r.warnings, ElementsAre("Attachment missing for \xE2\x80\x9CLogin\xE2\x80\x9D.",
                                        "Attachment missing for \xE2\x80\x9CLogin\xE2\x80\x9D.",
                                        "Attachment missing for \xE2\x80\x9CLogin\xE2\x80\x9D.",
                                        "Attachment missing for \xE2\x80\x9CMissing doc\xE2\x80\x9D."));
}

TEST(OnePasswordImporterTest, PasswordHistoryAndDates) {
    const Item item = onlyItem(Json::parse(R"({
        "createdAt": 1663642010, "updatedAt": 1668287305.5,
        "overview": {"title": "t"},
        "details": {"notesPlain": "n", "loginFields": [
            {"value": "me", "designation": "username"}, {"value": "current", "designation": "password"}],
         "passwordHistory": [{"value": "older", "time": 1600000000}, {"value": ""}, {"time": 5}]}
    })"));
    EXPECT_EQ(secondsSince1970(item.createdAt), 1663642010);
    // The half second is cut off, not rounded up.
    EXPECT_EQ(secondsSince1970(item.updatedAt), 1668287305);
    // Three history entries give two versions. The one with an empty value is kept, with time 0
    // because it has none; the one without a value is dropped.
    ASSERT_EQ(item.history.size(), 2u);
    EXPECT_EQ(secondsSince1970(item.history[0].savedAt), 1600000000);
    EXPECT_EQ(item.history[0].title, "t");
    EXPECT_EQ(item.history[0].notes, "n");
    // Each version copies the item's title, notes and fields and replaces only the password, so
    // the username stays at index 0 and the old password takes index 1.
    ASSERT_EQ(item.history[0].fields.size(), 2u);
    EXPECT_EQ(item.history[0].fields[0].value, "me");
    EXPECT_EQ(item.history[0].fields[1].value, "older");
    EXPECT_EQ(item.history[1].fields[1].value, "");
    EXPECT_EQ(secondsSince1970(item.history[1].savedAt), 0);
    EXPECT_EQ(item.password(), "current");
}

TEST(OnePasswordImporterTest, HistoryCopiesOfAttachmentsCountAgainstTheUnpackBudget) {
    // Every version copies the item's attachments: a few bytes of history must not multiply a
    // large attachment past what an import may unpack.
    auto archiveWithHistory = [](int versions) {
        Json history = Json::array();
        for (int i = 0; i < versions; ++i) history.push_back({{"value", "old" + std::to_string(i)}});
        const Json item = {{"overview", {{"title", "Doc"}}},
                           {"details",
                            {{"documentAttributes", {{"documentId", "d"}, {"fileName", "f.bin"}}},
                             {"passwordHistory", history}}}};
        return testing::buildZip({ZipMember("export.data", exportOf({{"Private", Json::array({item})}})),
                                  ZipMember("files/d__f.bin", std::string(999, 'x'), 0)});
    };
    // The member takes 999 bytes of 3500, each version another 999.
    const UnpackBudget budget(4096, 3500);
    // Two versions need 3 × 999 = 2997 bytes, which leaves 503 for the JSON and other text; three
    // need 3996 and cannot fit.
    EXPECT_EQ(onePassword1PUX(archiveWithHistory(2), kVault, budget).items.at(0).history.size(), 2u);
    try {
        onePassword1PUX(archiveWithHistory(3), kVault, budget);
        ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        // The 999-byte member fits the budget by itself, so checking the text proves that the
        // history copies caused the refusal and not the unpacking.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("password history"));
    }
}

/// A one-item archive whose document member holds `content`, stored (0) or deflated (8).
std::string documentArchive(std::string content, std::uint16_t method) {
    // The documentId "d" has to match the part of the member name before the double underscore, or
    // the import would give a warning instead of an attachment.
    const Json item = {{"overview", {{"title", "Doc"}}},
                       {"details", {{"documentAttributes", {{"documentId", "d"}, {"fileName", "f.bin"}}}}}};
    return testing::buildZip({ZipMember("export.data", exportOf({{"Private", Json::array({item})}})),
                              ZipMember("files/d__f.bin", std::move(content), method)});
}

TEST(OnePasswordImporterTest, SmallArchiveThatWouldMakeAHugeVaultIsRefusedWhole) {
    // 65 MiB of zeros deflate to some 65 KB: past the ceiling, and a thousand times the archive.
    const std::string archive = documentArchive(std::string(std::size_t{65} << 20, '\0'), 8);
    // Confirms that the member really was deflated. A stored one would be about as large as its
    // content and would not exercise the ratio rule.
    ASSERT_LT(archive.size(), std::size_t{1} << 20);
    try {
        load(archive, "small.1pux", kVault);
        ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        // Megabytes are counted as 2^20 bytes, since 65 MiB would read as 68 in decimal units. The
        // amount is that of the raw content, not of its longer base64 form.
        EXPECT_STREQ(e.what(), "That file is too large to import: it would add 65 MB of attachments and text to the "
                               "vault, more than 100 times its own size.");
    }
}

TEST(OnePasswordImporterTest, LargeIncompressibleAttachmentImports) {
    // Past the ceiling too, but no more than the archive's own size: what a real export is.
    std::string content(std::size_t{70} << 20, '\0');
    // The fixed seed gives the same bytes in every run.
    std::mt19937_64 random(7);
    // 70 MiB is a multiple of 8, so the whole buffer is filled and no run of zeros remains at the
    // end.
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(content.data() + i, &word, 8);
    }
    // Stored, not deflated, so the archive is slightly larger than its content and stays far from
    // the 100-fold limit.
    const ImportResult r = load(documentArchive(content, 0), "export.1pux", kVault);
    ASSERT_EQ(r.items.size(), 1u);
    const std::optional<Field> file = r.items[0].field("file");
    ASSERT_TRUE(file);
    // Comparing lengths keeps a failed check from printing some 93 MiB of base64.
    EXPECT_EQ(file->value.size(), text::base64Encode(content).size());
}

TEST(OnePasswordImporterTest, RealExportImportsItsItems) {
    const auto bytes = testing::importFixture("1pux/keepassxc__1PasswordExport.1pux");
    // The fixture is optional: without it the case is skipped, not failed.
    if (!bytes) GTEST_SKIP() << "import fixtures not found";
    const ImportResult r = load(*bytes, "1PasswordExport.1pux", kVault);
    EXPECT_EQ(r.source, ImportSource::onePassword1PUX);
    EXPECT_THAT(r.groups, ElementsAre("Personal", "Shared"));
    EXPECT_THAT(r.warnings, IsEmpty());
    std::vector<std::string> titles;
    for (const Item& i : r.items) titles.push_back(i.title);
    EXPECT_THAT(titles, ElementsAre("Login", "UUID 005 Password", "Home Wifi", "Credit Card", "Login Archived",
                                    "KeePassXC Logo", "Secure Note", "Identity", "Bank Account"));
    // Returns a copy of the first item with that title. The title must be present, because the
    // search result is dereferenced directly.
    const auto find = [&](std::string_view title) {
        return *std::find_if(r.items.begin(), r.items.end(), [&](const Item& i) { return i.title == title; });
    };

    const Item login = find("Login");
    EXPECT_EQ(login.category, ItemCategory::login);
    EXPECT_EQ(login.username(), "team@keepassxc.org");
    EXPECT_EQ(login.password(), "password");
    EXPECT_THAT(login.urls, ElementsAre("https://keepassxc.org", "https://twitter.com"));
    EXPECT_EQ(login.notes, "Note to self");
    EXPECT_TRUE(login.favorite);
    // The export has two vaults, so the vault name follows the item's own tags here and in the
    // checks below.
    EXPECT_THAT(login.tags, ElementsAre("website", "Personal"));
    EXPECT_EQ(login.field("one-time password")->value, "DFDFDEF");
    // The second one-time password meets a label already in use and takes its section's title in
    // front. totpSecret() below still answers with the first.
    EXPECT_EQ(login.field("Extra Data one-time password")->value, "DFDFDEFDEF");
    EXPECT_EQ(login.totpSecret(), "DFDFDEF");
    EXPECT_EQ(secondsSince1970(login.createdAt), 1663642010);

    const Item logo = find("KeePassXC Logo");
    EXPECT_EQ(logo.category, ItemCategory::document);
    ASSERT_EQ(logo.fields.size(), 1u);
    EXPECT_EQ(logo.fields[0].fileName, "keepassxc.png");
    // Decodes the value before measuring it, so the size is that of the picture itself and not of
    // its base64 text.
    EXPECT_EQ(text::base64Decode(logo.fields[0].value)->size(), 18422u);

    const Item card = find("Credit Card");
    EXPECT_EQ(card.field("cardholder name")->value, "KeePassXC");
    EXPECT_EQ(card.field("number")->value, "1234567890");
    // Card numbers are concealed like passwords, although the label does not suggest it.
    EXPECT_EQ(card.field("number")->kind, FieldKind::concealed);
    EXPECT_EQ(card.field("verification number")->value, "123");
    EXPECT_EQ(card.field("expiry date")->value, "06/2022");
    EXPECT_EQ(card.field("type")->value, "mc");

    EXPECT_EQ(find("Identity").field("address")->value, "123 Avenue Rd, Boston, MA, 12345, us");
    EXPECT_TRUE(find("Login Archived").archived);
    EXPECT_EQ(find("UUID 005 Password").category, ItemCategory::password);
    EXPECT_EQ(find("UUID 005 Password").password(), "uuid005password");
    EXPECT_EQ(find("Home Wifi").field("base station password")->value, "12345678");
    EXPECT_EQ(find("Secure Note").notes, "This is a note");
    EXPECT_THAT(find("Secure Note").tags, ElementsAre("Note", "Secret Stuff", "Personal"));
    EXPECT_THAT(find("Bank Account").tags, ElementsAre("Shared"));
}

}  // namespace
}  // namespace quenvar::Importer
