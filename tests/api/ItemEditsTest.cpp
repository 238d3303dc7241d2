/*
 * Checks how a JSON body of edits changes an item through api::apply. The tests parse a body,
 * apply it to their own copy of an item and compare the outcome, either a single property or the
 * whole list of fields in order. Together they fix the leniency towards unusable values, the rules
 * for matching and adding fields, and the order in which the keys take effect.
 */
#include "api/ItemEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using json::Json;
using ::testing::ElementsAre;

// The login category brings its own empty username, password and one-time password fields, so
// edits to those labels fill existing fields here.
Item login() {
    Item item(Uuid::random(), ItemCategory::login, "Mail");
    item.urls = {"https://a", "https://b", "https://c"};
    item.tags = {"old"};
    return item;
}

// Holds just the parts of a Field that these tests compare, so that expected lists can be written
// as literals.
struct FieldView {
    std::string label, value;
    FieldKind kind;
    std::optional<std::string> fileName;
    friend bool operator==(const FieldView&, const FieldView&) = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print readable fields when
    // a match fails.
    friend void PrintTo(const FieldView& f, std::ostream* os) {
        *os << f.label << "=" << f.value << " [" << rawValue(f.kind) << "]" << (f.fileName ? " " + *f.fileName : "");
    }
};

std::vector<FieldView> fields(const Item& item) {
    std::vector<FieldView> out;
    for (const Field& f : item.fields) out.push_back({f.label, f.value, f.kind, f.fileName});
    return out;
}

// The item is taken by value, so the caller's item stays as it was and can be compared with the
// result or used again.
Item applied(const char* body, Item item = login()) {
    api::apply(json::parse(body), item);
    return item;
}

TEST(ItemEditsTest, BodiesThatChangeNothing) {
    // Both sides of the comparison start from this one item, because each login() call draws a new
    // random id.
    const Item before = login();
    // A value of the wrong type is skipped without an error, and one bad element voids its whole
    // list: "removeFields" names the existing username, yet the 2 beside it keeps the field in
    // place. An entry with a label but neither value nor kind adds nothing.
    for (const char* body : {"{}", "[]", "\"text\"", R"({"favorite":"yes","tags":5,"urls":["a",1],"title":null,)"
                                                      R"("url":"","category":"nonsense","fields":[{"label":"x"},3],)"
                                                      R"("removeFields":["username",2],"unknown":1})"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(applied(body, before), before);
    }
}

TEST(ItemEditsTest, SimpleKeys) {
    EXPECT_EQ(applied(R"({"title":""})").title, "");
    // A lone "url" replaces all three stored urls, not just the first, and "urls" wins when both
    // are present.
    EXPECT_THAT(applied(R"({"url":"site-a"})").urls, ElementsAre("site-a"));
    EXPECT_THAT(applied(R"({"url":"site-a","urls":["x","y"]})").urls, ElementsAre("x", "y"));
    // Tags given as one string are split at commas, trimmed and stripped of blanks, whereas an
    // array is taken as it stands, empty string included.
    EXPECT_THAT(applied(R"({"tags":" work, ,home ,"})").tags, ElementsAre("work", "home"));
    EXPECT_THAT(applied(R"({"tags":"a, b,,c"})").tags, ElementsAre("a", "b", "c"));
    EXPECT_THAT(applied(R"({"tags":["b","a",""]})").tags, ElementsAre("b", "a", ""));
    EXPECT_TRUE(applied(R"({"favorite":true})").favorite);
    EXPECT_EQ(applied(R"({"notes":"n"})").notes, "n");
    EXPECT_EQ(applied(R"({"category":"Secure Note"})").category, ItemCategory::secureNote);
    EXPECT_EQ(applied(R"({"category":"note"})").category, ItemCategory::secureNote);
}

TEST(ItemEditsTest, NamedFieldKeysSetTheFirstFieldOfThatLabelOrAppend) {
    Item item = applied(R"({"username":"ann","password":"pw","totp":"SECRET"})");
    EXPECT_THAT(fields(item), ElementsAre(FieldView{"username", "ann", FieldKind::email, {}},
                                          FieldView{"password", "pw", FieldKind::concealed, {}},
                                          FieldView{"one-time password", "SECRET", FieldKind::totp, {}}));
    // The label matches whatever its case, and the existing field keeps its own spelling and text
    // kind. The missing username is appended with the email kind.
    Item note(Uuid::random(), ItemCategory::secureNote, "n");
    note.fields = {Field::make("Password", "", FieldKind::text)};
    EXPECT_THAT(fields(applied(R"({"password":"x","username":"u"})", note)),
                ElementsAre(FieldView{"Password", "x", FieldKind::text, {}},
                            FieldView{"username", "u", FieldKind::email, {}}));
}

TEST(ItemEditsTest, FieldEntries) {
    Item note(Uuid::random(), ItemCategory::secureNote, "n");
    note.fields = {Field::make("scan", "old", FieldKind::text), Field::make("Old", "1", FieldKind::text)};
    const Item item = applied(R"({"fields":[
        {"label":"Password","value":"p1"},
        {"label":"PIN","value":"1","kind":"password"},
        {"label":"Code","value":"2"},
        {"label":"Born","value":"2001-01-01","kind":"date"},
        {"label":"Odd","value":"3","kind":"sort of"},
        {"label":"Scan","value":"QUJD","kind":"file","fileName":"scan.pdf"},
        {"label":"Extra","value":"QUJD","kind":"file","fileName":"x.bin"},
        {"label":"Plain","value":"v","kind":"text","fileName":"ignored.txt"},
        {"label":"Blank","kind":"text","value":7},
        {"value":"no label"},
        {"label":"password","value":"p2"}
    ],"removeFields":["OLD","missing"]})",
                              note);
    // "Scan" updates the stored "scan" in place, and the second password entry turns p1 into p2
    // without adding a field. With no kind given, Password becomes concealed and Code text; the
    // unknown "sort of" also becomes text. A file name is kept only for the file kind. Blank is
    // added because it names a kind, with its non-string value read as empty.
    EXPECT_THAT(fields(item), ElementsAre(FieldView{"scan", "QUJD", FieldKind::file, "scan.pdf"},
                                          FieldView{"Password", "p2", FieldKind::concealed, {}},
                                          FieldView{"PIN", "1", FieldKind::concealed, {}},
                                          FieldView{"Code", "2", FieldKind::text, {}},
                                          FieldView{"Born", "2001-01-01", FieldKind::date, {}},
                                          FieldView{"Odd", "3", FieldKind::text, {}},
                                          FieldView{"Extra", "QUJD", FieldKind::file, "x.bin"},
                                          FieldView{"Plain", "v", FieldKind::text, {}},
                                          FieldView{"Blank", "", FieldKind::text, {}}));
}

TEST(ItemEditsTest, RemoveFieldsRunsLastAndLeavesNotesAlone) {
    Item item = login();
    item.notes = "keep";
    item.fields.push_back(Field::make("notes", "field", FieldKind::text));
    // The same body adds New and removes "new", so its absence below proves the order. "Notes"
    // removes the field of that label, not the item's notes text.
    item = applied(R"({"fields":[{"label":"New","value":"v"}],"removeFields":["new","Notes"]})", item);
    EXPECT_EQ(item.notes, "keep");
    EXPECT_THAT(fields(item), ElementsAre(FieldView{"username", "", FieldKind::email, {}},
                                          FieldView{"password", "", FieldKind::concealed, {}},
                                          FieldView{"one-time password", "", FieldKind::totp, {}}));
}

}  // namespace
}  // namespace quenvar
