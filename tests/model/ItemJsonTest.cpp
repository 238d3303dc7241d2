/*
 * Fixes the JSON form of an item from both sides: what itemFromJson() accepts, defaults or
 * rejects, and what toJson() writes. Reading tests build their text with itemText(), which
 * supplies the two required identities, and pass it through readItem(). A missing or null optional
 * key takes a default, while a value of the wrong type fails the whole item with a JsonError
 * naming its path. Writing tests start from sampleItem() and read the result back. The fixture
 * replaces the clock, because an absent creation date is filled in with the current time.
 */
#include <chrono>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/Json.h"
#include "model/Item.h"
#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Deliberately in lower case, unlike kVaultId, so that reading it also shows that upper() gives
// the canonical capital form.
constexpr std::string_view kId = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
constexpr std::string_view kVaultId = "0E4B9C2A-1111-4222-8333-444455556666";
// Kept as one compact object because withField() below edits it by text search; changing its
// spacing or key order can break those edits.
constexpr std::string_view kFieldJson =
    R"({"id":"11111111-2222-4333-8444-555555555555","label":"password","value":"pw","kind":"concealed"})";

// Dereferences the parse result without checking it, so pass only timestamps that are known to
// parse.
Timestamp at(std::string_view iso) { return *parseISO8601(iso); }

// An item object with both identities and the given further members.
std::string itemText(std::string_view members) {
    // Members come without braces or a leading comma. The comma is added only when there is
    // something to follow, so that empty members still give a valid object.
    std::string s = "{\"id\":\"" + std::string(kId) + "\",\"vaultId\":\"" + std::string(kVaultId) + "\"";
    if (!members.empty()) s += "," + std::string(members);
    return s + "}";
}

// Runs both stages, JSON parsing and conversion to an item, so a JsonError caught by a test may
// come from either.
Item readItem(std::string_view text) { return itemFromJson(json::parse(text)); }

// Order of the members matters: the override is constructed from clock_, so clock_ has to be
// declared first. Destruction runs in reverse, which ends the override while the clock still
// exists.
class ItemJsonTest : public ::testing::Test {
protected:
    // The half second makes a default date recognisable: it must equal the clock exactly, so
    // cutting it to whole seconds on reading would fail.
    FixedClock clock_{at("2026-03-05T14:07:00Z") + 500ms};
    ScopedClockOverride useClock_{clock_};
};

TEST_F(ItemJsonTest, ObjectWithOnlyTheIdentitiesReadsWithDefaults) {
    const Item item = readItem(itemText(""));
    EXPECT_EQ(item.id.upper(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(item.vaultId.upper(), kVaultId);
    // An absent category is not an error, unlike an absent id; the item falls back to custom.
    EXPECT_EQ(item.category, ItemCategory::custom);
    EXPECT_EQ(item.title, "");
    EXPECT_EQ(item.notes, "");
    EXPECT_TRUE(item.tags.empty() && item.fields.empty() && item.urls.empty() && item.history.empty() &&
                item.dismissedFindings.empty());
    EXPECT_FALSE(item.favorite || item.agentAccess || item.archived || item.requireBiometric);
    EXPECT_EQ(item.trashedAt, std::nullopt);
    EXPECT_EQ(item.lastUsedAt, std::nullopt);
    EXPECT_EQ(item.createdAt, clock_.now());
    // With both dates missing, updatedAt is taken from createdAt, so a freshly defaulted item does
    // not look edited.
    EXPECT_EQ(item.updatedAt, item.createdAt);
}

// Category is the lenient exception among the typed keys: a number, an object or an unknown name
// gives custom, where a title of the wrong type would fail the item.
TEST_F(ItemJsonTest, MissingOrNullKeysTakeTheirDefaultsAndUnknownKeysAreIgnored) {
    struct Case {
        const char* name;
        std::string members;
        // Each case brings its own assertions. Those needing the fixture's clock capture this.
        std::function<void(const Item&)> check;
    };
    const Case kCases[] = {
        {"category wrong case", R"("category":"Login","title":"t")",
         [](const Item& i) { EXPECT_EQ(i.category, ItemCategory::custom); EXPECT_EQ(i.title, "t"); }},
        {"category number", R"("category":3)", [](const Item& i) { EXPECT_EQ(i.category, ItemCategory::custom); }},
        {"category null", R"("category":null)", [](const Item& i) { EXPECT_EQ(i.category, ItemCategory::custom); }},
        {"category object", R"("category":{"login":1})",
         [](const Item& i) { EXPECT_EQ(i.category, ItemCategory::custom); }},
        {"category exact", R"("category":"creditCard")",
         [](const Item& i) { EXPECT_EQ(i.category, ItemCategory::creditCard); }},
        {"nulls", R"("title":null,"favorite":null,"tags":null,"fields":null,"urls":null,"notes":null,)"
                  R"("trashedAt":null,"lastUsedAt":null,"history":null,"agentAccess":null,"archived":null,)"
                  R"("requireBiometric":null,"dismissedFindings":null)",
         [](const Item& i) {
             EXPECT_EQ(i.title, "");
             EXPECT_TRUE(i.fields.empty());
             EXPECT_EQ(i.trashedAt, std::nullopt);
             EXPECT_FALSE(i.agentAccess);
         }},
        {"updatedAt without createdAt", R"("updatedAt":"2020-01-02T03:04:05Z")",
         [this](const Item& i) {
             // The dates do not influence each other in this direction: createdAt becomes the
             // clock's time in 2026 although updatedAt stays in 2020, so an item can appear
             // updated before it was created.
             EXPECT_EQ(i.updatedAt, at("2020-01-02T03:04:05Z"));
             EXPECT_EQ(i.createdAt, clock_.now());
         }},
        {"createdAt without updatedAt", R"("createdAt":"2020-01-02T03:04:05Z","updatedAt":null)",
         [](const Item& i) { EXPECT_EQ(i.updatedAt, at("2020-01-02T03:04:05Z")); }},
        {"date with offset", R"("createdAt":"2020-01-02T05:04:05+02:00")",
         [](const Item& i) { EXPECT_EQ(i.createdAt, at("2020-01-02T03:04:05Z")); }},
        {"unknown keys", R"("colour":"red","extra":{"a":[1,2]})", [](const Item& i) { EXPECT_EQ(i.title, ""); }},
        {"escaped and plain slashes", R"("urls":["https:\/\/a.com/x"])",
         [](const Item& i) { EXPECT_EQ(i.urls, std::vector<std::string>{"https://a.com/x"}); }},
        {"field keeps its id, fileName null", R"("fields":[{"id":"11111111-2222-4333-8444-555555555555",)"
                                              R"("label":"f","value":"aGk=","kind":"file","fileName":null}])",
         [](const Item& i) {
             // Returns from the lambda alone, which is enough to protect the index below; the loop
             // then goes on with the next case.
             ASSERT_EQ(i.fields.size(), 1u);
             EXPECT_EQ(i.fields[0].id.upper(), "11111111-2222-4333-8444-555555555555");
             EXPECT_EQ(i.fields[0].kind, FieldKind::file);
             EXPECT_EQ(i.fields[0].fileName, std::nullopt);
         }},
        {"full", std::string(R"("category":"login","title":"T","favorite":true,"tags":["a","b"],"fields":[)") +
                     std::string(kFieldJson) +
                     R"(],"urls":["x.com"],"notes":"n","createdAt":"2020-01-01T00:00:00Z",)"
                     R"("updatedAt":"2021-01-01T00:00:00Z","trashedAt":"2022-01-01T00:00:00Z",)"
                     R"("lastUsedAt":"2023-01-01T00:00:00Z","history":[{"savedAt":"2019-01-01T00:00:00Z",)"
                     R"("title":"old","fields":[],"notes":""}],"agentAccess":true,"archived":true,)"
                     R"("requireBiometric":true,"dismissedFindings":["weak"])",
         [](const Item& i) {
             // Values differ from the defaults, so a key that is read under a wrong name or
             // skipped shows up as a mismatch.
             EXPECT_EQ(i.category, ItemCategory::login);
             EXPECT_TRUE(i.favorite && i.agentAccess && i.archived && i.requireBiometric);
             EXPECT_EQ(i.tags, (std::vector<std::string>{"a", "b"}));
             // Finds the field by its label, so this also proves that label and value arrived in
             // the right members.
             EXPECT_EQ(i.password(), "pw");
             EXPECT_EQ(i.trashedAt, at("2022-01-01T00:00:00Z"));
             EXPECT_EQ(i.lastUsedAt, at("2023-01-01T00:00:00Z"));
             ASSERT_EQ(i.history.size(), 1u);
             EXPECT_EQ(i.history[0].title, "old");
             EXPECT_EQ(i.dismissedFindings, std::vector<std::string>{"weak"});
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.check(readItem(itemText(c.members)));
    }
}

// One bad value rejects the item as a whole instead of being dropped, and the message carries a
// path such as "at tags[1]", with indexes counted from zero.
TEST_F(ItemJsonTest, UnreadableValuesFailTheItemAndSayWhere) {
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    };
    const std::string f = std::string(kFieldJson);
    // Puts an altered copy behind an intact field, so the error has to name fields[1]; a reader
    // that reported the first element would fail. Only the first occurrence of the searched text
    // is replaced, and text that does not occur makes replace() throw out_of_range.
    auto withField = [&](std::string_view from, std::string_view to) {
        std::string s = f;
        s.replace(s.find(from), from.size(), to);
        return itemText("\"fields\":[" + f + "," + s + "]");
    };
    // Several rows sit close to valid input. The text "null" is not null, the number 1 is not
    // true, and an empty object is not an empty list. The date 9999-12-31T23:30:00-01:00 looks in
    // range, but in UTC it is 00:30 on the first day of year 10000, which has no four-digit year.
    const Case kCases[] = {
        {"not an object", "[]", "Unreadable JSON: expected an object"},
        {"no id", R"({"vaultId":"0E4B9C2A-1111-4222-8333-444455556666"})", "at id: missing"},
        {"null vaultId", R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","vaultId":null})", "at vaultId: missing"},
        {"bad uuid", R"({"id":"e621e1f8c36c495a93fc0c247a3e6e5f","vaultId":"0E4B9C2A-1111-4222-8333-444455556666"})",
         "at id: not a UUID"},
        {"title number", itemText(R"("title":5)"), "at title: expected text"},
        {"favorite string", itemText(R"("favorite":"true")"), "at favorite"},
        {"favorite number", itemText(R"("favorite":1)"), "at favorite"},
        {"tags not array", itemText(R"("tags":"a")"), "at tags"},
        {"tag null", itemText(R"("tags":["a",null])"), "at tags[1]"},
        {"urls number", itemText(R"("urls":[1])"), "at urls[0]"},
        {"notes array", itemText(R"("notes":[])"), "at notes"},
        {"fractional date", itemText(R"("createdAt":"2020-01-02T03:04:05.5Z")"), "at createdAt"},
        {"numeric date", itemText(R"("updatedAt":1700000000)"), "at updatedAt"},
        {"zoneless date", itemText(R"("trashedAt":"2020-01-02T03:04:05")"), "at trashedAt"},
        {"impossible date", itemText(R"("lastUsedAt":"2020-02-30T00:00:00Z")"), "at lastUsedAt"},
        {"offset past year 9999", itemText(R"("updatedAt":"9999-12-31T23:30:00-01:00")"), "at updatedAt"},
        {"history entry missing notes", itemText(R"("history":[{"savedAt":"2019-01-01T00:00:00Z","title":"","fields":[]}])"),
         "at history[0].notes: missing"},
        {"agentAccess null string", itemText(R"("agentAccess":"null")"), "at agentAccess"},
        {"dismissedFindings object", itemText(R"("dismissedFindings":{})"), "at dismissedFindings"},
        {"field kind not exact", withField("concealed", "password"), "at fields[1].kind: not a field kind"},
        {"field kind wrong case", withField("concealed", "Concealed"), "at fields[1].kind"},
        {"field without id", withField(R"("id":"11111111-2222-4333-8444-555555555555",)", ""),
         "at fields[1].id: missing"},
        {"field label null", withField(R"("label":"password")", R"("label":null)"), "at fields[1].label: missing"},
        {"field value number", withField(R"("value":"pw")", R"("value":7)"), "at fields[1].value"},
        {"field fileName bool", withField(R"("kind")", R"("fileName":true,"kind")"), "at fields[1].fileName"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            readItem(c.text);
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << "read without error";
        } catch (const json::JsonError& e) {
            // Compares a part of the message, which leaves the wording around the path free to
            // change.
            EXPECT_THAT(e.what(), HasSubstr(c.where));
        }
    }
}

// Item values can be secrets and error messages may end up in logs. The same word stands in value
// and kind, so an error about the unknown kind would show if it repeated either one.
TEST_F(ItemJsonTest, ErrorsNeverQuoteTheValue) {
    try {
        readItem(itemText(R"("fields":[{"id":"11111111-2222-4333-8444-555555555555","label":"password",)"
                          R"("value":"hunter2","kind":"hunter2"}])"));
        FAIL() << "read without error";
    } catch (const json::JsonError& e) {
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("hunter2")));
    }
}

// Ids and dates are fixed and the dates are whole seconds, since a fraction would not survive
// writing. The two fields cover both states of fileName, absent and set.
Item sampleItem() {
    Item item;
    item.id = *Uuid::parse(kId);
    item.vaultId = *Uuid::parse(kVaultId);
    item.category = ItemCategory::login;
    item.title = "Example";
    item.tags = {"work"};
    item.fields = {Field{*Uuid::parse("11111111-2222-4333-8444-555555555555"), "password", "pw", FieldKind::concealed,
                         std::nullopt},
                   Field{*Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), "scan", "aGk=", FieldKind::file,
                         "scan.pdf"}};
    item.urls = {"https://example.com/login"};
    item.createdAt = at("2026-03-05T14:07:00Z");
    item.updatedAt = at("2026-03-06T08:00:00Z");
    item.history = {ItemVersion{at("2026-03-05T14:07:00Z"), "Old", {}, "old notes"}};
    return item;
}

TEST_F(ItemJsonTest, WrittenItemHasSixteenKeysPlusTheSetOptionals) {
    Item item = sampleItem();
    // Empty and false members are written too: notes, favorite and the others count towards the
    // 16. Only trashedAt and lastUsedAt are left out while unset, and each adds one key, giving 17
    // and then 18.
    EXPECT_EQ(toJson(item).size(), 16u);
    EXPECT_FALSE(toJson(item).contains("trashedAt"));
    item.trashedAt = at("2026-03-07T00:00:00Z");
    EXPECT_EQ(toJson(item).size(), 17u);
    item.lastUsedAt = at("2026-03-08T00:00:00Z");
    EXPECT_EQ(toJson(item).size(), 18u);

    const json::Json fields = toJson(item)["fields"];
    // An absent file name leaves out its key instead of writing null.
    EXPECT_FALSE(fields[0].contains("fileName"));
    EXPECT_EQ(fields[1]["fileName"], "scan.pdf");
}

// Flags, trashedAt and dismissedFindings are moved off their defaults, since a member lost in
// writing would otherwise read back as the same default and go unnoticed. lastUsedAt stays unset
// to cover the absent case.
TEST_F(ItemJsonTest, WrittenItemReadsBackEqual) {
    Item item = sampleItem();
    item.trashedAt = at("2026-03-07T00:00:00Z");
    item.favorite = item.agentAccess = item.archived = item.requireBiometric = true;
    item.dismissedFindings = {"reused"};
    EXPECT_EQ(readItem(json::writeSorted(toJson(item))), item);
}

TEST_F(ItemJsonTest, FractionOfASecondIsNotWritten) {
    Item item = sampleItem();
    // At three quarters of a second the test tells cutting from rounding: 14:07:00.750 must be
    // written as 14:07:00, where rounding would give 14:07:01.
    item.createdAt += 750ms;
    const json::Json written = toJson(item);
    EXPECT_EQ(written["createdAt"], "2026-03-05T14:07:00Z");
    const Item back = readItem(json::writeSorted(written));
    // Follows from the loss above: an item held in memory with a fractional date is not equal to
    // its own stored form, so the two should not be compared to detect edits.
    EXPECT_NE(back, item);
    EXPECT_EQ(back.createdAt, at("2026-03-05T14:07:00Z"));
}

}  // namespace
}  // namespace quenvar
