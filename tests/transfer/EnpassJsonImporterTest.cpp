/*
 * Checks how Enpass JSON turns into vault items: categories, fields, folders, attachments, trash
 * and password history. Inline JSON mostly goes straight to the reader through `read`, and
 * `oneWithFields` wraps a bare field list in a single login for it. The cases that call `load`
 * cover detection as well, or the work done after the reader, such as naming an item whose title
 * is blank. Results are therefore compared at two stages, and the same member can look different
 * in each: `groups` is one entry per item from the reader but a list of distinct names from
 * `load`.
 */
#include <gtest/gtest.h>

#include "json/Json.h"
#include "transfer/Importer.h"
#include "transfer/ReaderTestSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using namespace testing;

// Bypasses `load`, so the result is the reader's own output: a blank title is still "" here,
// whereas `load` replaces it.
ImportResult read(std::string_view json) { return enpassJSON(json, kVault); }
// The text is spliced in as the inside of a JSON array, so callers pass objects separated by
// commas with none after the last. The closing "]}]}" ends the field list, the item, the item list
// and the document.
Item oneWithFields(std::string_view fields) {
    return soleItem(
        read(R"({"items": [{"category": "login", "title": "t", "fields": [)" + std::string(fields) + "]}]}"));
}

TEST(EnpassJsonImporterTest, PassImportExportImportsItsFourteenLogins) {
    QUENVAR_EXPORT_OR_SKIP(bytes, "enpass-json/pass-import__enpass.json");
    // No source is passed, so the format has to be detected from the content and the file name,
    // which the next check confirms.
    const ImportResult r = load(bytes, "enpass.json", kVault);
    EXPECT_EQ(r.source, ImportSource::enpassJSON);
    ASSERT_EQ(r.items.size(), 14u);
    EXPECT_TRUE(r.warnings.empty());
    for (const Item& item : r.items) EXPECT_EQ(item.category, ItemCategory::login) << item.title;
    const Item& aib = titled(r, "aib");
    EXPECT_EQ(aib.username(), "dpbx@fner.ws");
    // The value has the shape of an e-mail address, yet the field must stay plain text.
    EXPECT_EQ(kindOf(aib, "username"), FieldKind::text);
    EXPECT_EQ(aib.password(), "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14");
    EXPECT_EQ(aib.urls, std::vector<std::string>{"https://onlinebanking.aib.ie"});
    EXPECT_EQ(valueOf(aib, "pin"), "462916");
    EXPECT_EQ(aib.tags, std::vector<std::string>{"Bank"});
    // Only fields with a value come along: the empty e-mail, phone, TOTP and security fields do not.
    EXPECT_EQ(labelsOf(aib), (std::vector<std::string>{"username", "password", "pin"}));
    // A folder inside a folder is named by its own title, as Enpass shows it.
    EXPECT_EQ(titled(r, "dpbx@fner.ws").tags, std::vector<std::string>{"WS"});
    EXPECT_EQ(titled(r, "ovh.com").username(), "jsdkyvbwjn");
    EXPECT_EQ(titled(r, "note").notes,
              "This is a multiline note entry. Cube shank petroleum guacamole dart mower\nacutely slashing upper "
              "cringing lunchbox tapioca wrongful unbeaten sift.");
    // The comparison covers order too, and this order is not alphabetical, so sorting the names
    // would fail here.
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Bank", "Emails", "WS", "CornerCases", "Social", "Servers"}));
}

TEST(EnpassJsonImporterTest, WhatIsNotAnExport) {
    // Broken JSON surfaces as the parser's own error, not as an ImportError.
    EXPECT_THROW(read("{"), json::JsonError);
    // The text stops inside a key of the second item. The complete first item must not come back
    // as a partial import. Naming the source keeps detection out of this case.
    EXPECT_THROW(load(R"({"items": [{"title": "a"}, {"title": "b", "fields": [{"val)", "e.json", kVault,
                      ImportSource::enpassJSON),
                 json::JsonError);
    // These all parse as JSON but have the wrong shape: a list at the top, no item list, an object
    // in its place, or folders alone. In the fourth, a single number among the items is enough to
    // reject the whole document.
    for (std::string_view bad : {"[]", "{}", R"({"items": {}})", R"({"items": [{}, 1]})", R"({"folders": []})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(importErrorOf([&] { read(bad); }).first, ImportError::Code::unknownFormat);
    }
    // An empty item list is a valid export with nothing in it, unlike a missing one.
    const ImportResult empty = read(R"({"items": []})");
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_TRUE(empty.warnings.empty());
}

TEST(EnpassJsonImporterTest, CategoryWords) {
    // The words are raw JSON, so the quotes are part of them and null can stand unquoted. Matching
    // is case-sensitive: "login" gives a login, while "Login" ends up as custom, just like "misc"
    // and null.
    const std::pair<std::string_view, ItemCategory> kCases[] = {
        {R"("login")", ItemCategory::login},         {R"("Login")", ItemCategory::custom},
        {R"("password")", ItemCategory::password},   {R"("creditcard")", ItemCategory::creditCard},
        {R"("identity")", ItemCategory::identity},   {R"("note")", ItemCategory::secureNote},
        {R"("finance")", ItemCategory::bankAccount}, {R"("license")", ItemCategory::softwareLicense},
        {R"("travel")", ItemCategory::passport},     {R"("computer")", ItemCategory::server},
        {R"("misc")", ItemCategory::custom},         {"null", ItemCategory::custom},
    };
    for (const auto& [word, category] : kCases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(read(R"({"items": [{"category": )" + std::string(word) + "}]}").items[0].category, category);
    }
}

TEST(EnpassJsonImporterTest, FieldKindsAndLabels) {
    // Seventeen fields go in: two become URLs, eleven stay fields, and four leave nothing behind.
    // Among those four are the empty URL, the empty section and the field whose value is the
    // number 5.
    const Item item = oneWithFields(R"(
        {"type": "url", "label": "Website", "value": "https://a.example"},
        {"type": "username", "label": "E-mail", "value": "me"},
        {"type": "password", "label": "Secret", "value": "pw", "sensitive": 0},
        {"type": "totp", "label": "TOTP", "value": "JBSWY3DP", "sensitive": 1},
        {"type": "totp", "label": "Second code", "value": "KRSXG5A"},
        {"type": "text", "label": "Answer", "value": "blue", "sensitive": 1},
        {"type": "pin", "label": "PIN", "value": "1234"},
        {"type": "ccCvc", "label": "CVC", "value": "123"},
        {"type": "email", "label": "Mail", "value": "a@b.example"},
        {"type": "phone", "label": "Phone", "value": "+1"},
        {"type": "date", "label": "Born", "value": "2000-01-01"},
        {"type": "multiline", "label": "", "value": "unlabelled"},
        {"type": "url", "label": "Other", "value": "https://b.example"},
        {"type": "url", "label": "Empty", "value": ""},
        {"type": "text", "label": 5, "value": "no label"},
        {"type": "text", "label": "Number", "value": 5},
        {"type": "section", "label": "ADDITIONAL DETAILS", "value": ""})");
    EXPECT_EQ(item.urls, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    // The field typed username becomes "username" although its label was "E-mail", and "Secret"
    // likewise becomes "password", concealed even with sensitive set to 0. "Answer" is plain text
    // concealed by its flag, while PIN and CVC are concealed by type with no flag at all.
    const std::pair<std::string_view, FieldKind> kKinds[] = {
        {"username", FieldKind::text},     {"password", FieldKind::concealed}, {"TOTP", FieldKind::concealed},
        {"Second code", FieldKind::totp},  {"Answer", FieldKind::concealed},   {"PIN", FieldKind::concealed},
        {"CVC", FieldKind::concealed},     {"Mail", FieldKind::email},         {"Phone", FieldKind::phone},
        {"Born", FieldKind::date},         {"", FieldKind::text},
    };
    // Must be fatal: the loop below indexes kKinds by the item's field count and would run past
    // its end if there were more fields.
    ASSERT_EQ(item.fields.size(), std::size(kKinds));
    for (std::size_t i = 0; i < item.fields.size(); ++i) {
        EXPECT_EQ(item.fields[i].label, kKinds[i].first);
        EXPECT_EQ(item.fields[i].kind, kKinds[i].second) << kKinds[i].first;
    }
}

TEST(EnpassJsonImporterTest, TwoFieldsOfOneLabelBothStay) {
    // Replacing the first value by the second would lose one of the two passwords the item holds.
    const Item item = oneWithFields(R"(
        {"type": "text", "label": "Password", "value": "first"},
        {"type": "password", "label": "Password", "value": "second"},
        {"type": "password", "label": "Another", "value": "second"})");
    // The text field keeps its capital letter and the typed one is renamed, so the two labels
    // differ only in case. "Another" gets no field of its own, but its value is the one the second
    // field already holds.
    EXPECT_EQ(labelsOf(item), (std::vector<std::string>{"Password", "password"}));
    EXPECT_EQ(item.fields[0].kind, FieldKind::text);
    EXPECT_EQ(item.fields[1].kind, FieldKind::concealed);
    // The answer comes from the text field, so the lookup does not simply take the first concealed
    // value.
    EXPECT_EQ(item.password(), "first");
}

TEST(EnpassJsonImporterTest, FoldersTitleFavouriteAndNote) {
    // The folder list includes an id that is a number and a folder without a title, and the first
    // item names a folder that does not exist.
    const ImportResult r = read(R"({
        "folders": [{"uuid": "f1", "title": "Work/Mail"}, {"uuid": 2, "title": "x"}, {"uuid": "f3"}],
        "items": [
            {"title": "a", "folders": ["nope", "f1"], "favorite": 1, "note": "  kept as is  "},
            {"title": "   ", "folders": ["f3"], "favorite": 0},
            {"title": "c", "favorite": true}
        ]})");
    // The reader gives one entry per item, in item order. The second item's folder has no title
    // and the third item has no folder, so both give "".
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Work/Mail", "", ""}));
    // A slash in a folder title separates tags, so "Work/Mail" gives two. The unknown id "nope"
    // adds none.
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "Mail"}));
    EXPECT_TRUE(r.items[0].favorite);
    EXPECT_EQ(r.items[0].notes, "  kept as is  ");
    // A title of spaces alone becomes empty, while the note above keeps its outer spaces.
    EXPECT_EQ(r.items[1].title, "");
    EXPECT_FALSE(r.items[1].favorite);
    // The flag counts only as a number here: 1 marks a favourite, the JSON value true does not.
    EXPECT_FALSE(r.items[2].favorite);
    // Through `load`, a blank title is replaced by the name of the item's category.
    EXPECT_EQ(load(R"({"items": [{"title": "  ", "category": "note"}]})", "e.json", kVault, ImportSource::enpassJSON)
                  .items[0]
                  .title,
              "Secure Note");
}

TEST(EnpassJsonImporterTest, TrashedItemsAndDeletedFieldsStayBehind) {
    // The deleted password stands before the current one under the same label, so the result shows
    // whether it was dropped before labels were settled. Archived items are still imported.
    const ImportResult r = read(R"({"items": [
        {"title": "binned", "trashed": 1},
        {"title": "kept", "trashed": 0, "archived": 1, "fields": [
            {"type": "password", "label": "Password", "value": "old", "deleted": 1},
            {"type": "password", "label": "Password", "value": "current", "deleted": 0}]}]})");
    EXPECT_EQ(titlesOf(r), std::vector<std::string>{"kept"});
    // The trashed item must not leave a group entry either, or the groups would no longer line up
    // with the items.
    EXPECT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(labelsOf(r.items[0]), std::vector<std::string>{"password"});
    EXPECT_EQ(r.items[0].password(), "current");
}

TEST(EnpassJsonImporterTest, AttachmentsBecomeFileFields) {
    // Inside the raw string, \n is a JSON escape, so the first attachment's data holds a real line
    // break. The stored value must be the same base64 without it.
    const ImportResult r = read(R"({"items": [{"title": "Scan", "attachments": [
        {"name": "id.txt", "kind": "text/plain", "data": "aGVs\nbG8="},
        {"name": "broken.png", "data": "not base64!"},
        {"name": "empty.bin", "data": ""}]}]})");
    ASSERT_EQ(r.items[0].fields.size(), 1u);
    const Field& file = r.items[0].fields[0];
    EXPECT_EQ(file.kind, FieldKind::file);
    EXPECT_EQ(file.label, "id.txt");
    EXPECT_EQ(file.fileName, "id.txt");
    EXPECT_EQ(file.value, "aGVsbG8=");
    // Attachments that cannot be used are reported, not dropped silently. The literals are split
    // before "broken" and "empty" because b and e are hex digits and would otherwise be read as
    // part of the \x9C escape.
    EXPECT_EQ(r.warnings,
              (std::vector<std::string>{
                  "\xE2\x80\x9CScan\xE2\x80\x9D: the attachment \xE2\x80\x9C" "broken.png\xE2\x80\x9D holds no readable "
                  "content and was not imported.",
                  "\xE2\x80\x9CScan\xE2\x80\x9D: the attachment \xE2\x80\x9C" "empty.bin\xE2\x80\x9D holds no readable "
                  "content and was not imported.",
              }));
}

TEST(EnpassJsonImporterTest, PasswordHistoryBecomesVersions) {
    // Of four history entries two remain: the encrypted one is left out, and so is the last, whose
    // value equals the current password "now".
    const ImportResult r = read(R"({"items": [{"title": "Mail", "note": "n", "fields": [
        {"type": "username", "label": "Username", "value": "me"},
        {"type": "password", "label": "Password", "value": "now", "history": [
            {"value": "older", "updated_at": 1600000000},
            {"value": "newer", "updated_at": 1700000000},
            {"value": "sealed", "updated_at": 1710000000, "encrypted": true},
            {"value": "now", "updated_at": 1720000000}]}]}]})");
    const Item& item = r.items[0];
    ASSERT_EQ(item.history.size(), 2u);
    // Versions run from newest to oldest, the reverse of their order in the JSON.
    EXPECT_EQ(item.history[0].savedAt, timestampFromSeconds(1700000000));
    EXPECT_EQ(item.history[1].savedAt, timestampFromSeconds(1600000000));
    // The saved fields are put into temporary items so that the usual password and user name
    // lookups can be used on them.
    Item newer, older;
    newer.fields = item.history[0].fields;
    older.fields = item.history[1].fields;
    EXPECT_EQ(newer.password(), "newer");
    EXPECT_EQ(older.password(), "older");
    // A version is a snapshot of the whole item, so it carries the user name and title along with
    // the old password.
    EXPECT_EQ(newer.username(), "me");
    EXPECT_EQ(item.history[0].title, "Mail");
    EXPECT_EQ(item.password(), "now");
}

}  // namespace
}  // namespace quenvar::Importer
