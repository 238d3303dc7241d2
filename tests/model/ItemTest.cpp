/*
 * Covers the behaviour of an item in memory: construction from a template, field lookup and
 * replacement, the values derived from fields and websites, and the version history. Most tests
 * build their item with itemWith(), which holds exactly the fields given, and then compare one
 * derived answer. A common rule runs through the lookups for password, username and one-time
 * secret: the first matching field decides, and if it is empty the answer is nullopt rather than
 * the next candidate. History depends on those lookups, since earlier passwords are found in each
 * saved version.
 */
#include "model/Item.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;

// Takes the parsed value without a check, so the text must be a valid timestamp.
Timestamp at(std::string_view iso) { return *parseISO8601(iso); }

Field field(std::string label, std::string value, FieldKind kind = FieldKind::text) {
    return Field::make(std::move(label), std::move(value), kind);
}

// Assigns the fields directly, where the three-argument constructor would put in the template of
// the category and add fields the test did not ask for.
Item itemWith(std::vector<Field> fields, ItemCategory category = ItemCategory::login) {
    Item item;
    item.id = Uuid::random();
    item.vaultId = Uuid::random();
    item.category = category;
    item.fields = std::move(fields);
    return item;
}

TEST(ItemTest, NewItemStartsFromTheCategoryTemplateAndTheCurrentTime) {
    // The override must be in place before the item is constructed, because the constructor takes
    // both dates from the clock. The 250 ms show that the fraction is kept in memory.
    FixedClock clock(at("2026-03-05T14:07:00Z") + 250ms);
    ScopedClockOverride useClock(clock);
    const Uuid vaultId = Uuid::random();

    const Item item(vaultId, ItemCategory::login, "Example");
    EXPECT_EQ(item.vaultId, vaultId);
    EXPECT_NE(item.id, vaultId);
    EXPECT_EQ(item.category, ItemCategory::login);
    EXPECT_EQ(item.title, "Example");
    ASSERT_EQ(item.fields.size(), 3u);
    EXPECT_EQ(item.fields[0].label, "username");
    EXPECT_EQ(item.createdAt, clock.now());
    EXPECT_EQ(item.updatedAt, item.createdAt);
    EXPECT_FALSE(item.favorite || item.agentAccess || item.archived || item.requireBiometric);
    EXPECT_TRUE(item.tags.empty() && item.urls.empty() && item.history.empty() && item.dismissedFindings.empty());
    EXPECT_EQ(item.notes, "");
    EXPECT_EQ(item.trashedAt, std::nullopt);
    EXPECT_EQ(item.lastUsedAt, std::nullopt);

    EXPECT_TRUE(Item(vaultId, ItemCategory::secureNote, "n").fields.empty());
    // Same arguments, different ids: identity comes from the constructor, not from the contents.
    EXPECT_NE(Item(vaultId, ItemCategory::login, "a").id, Item(vaultId, ItemCategory::login, "a").id);
}

// Only the value of the matched field changes. Its id, label and kind stay, so the kind passed in
// has no effect on an existing field and matters only when a new one is added.
TEST(ItemTest, SetFieldReplacesTheFirstMatchIgnoringCaseAndKeepsItsLabelAndKind) {
    Item item = itemWith({field("password", "old", FieldKind::concealed), field("Password", "second")});
    const Field before = item.fields[0];

    item.setField("PASSWORD", "new", FieldKind::text);
    ASSERT_EQ(item.fields.size(), 2u);
    EXPECT_EQ(item.fields[0].value, "new");
    EXPECT_EQ(item.fields[0].label, "password");
    EXPECT_EQ(item.fields[0].kind, FieldKind::concealed);
    EXPECT_EQ(item.fields[0].id, before.id);
    // A later field whose label also matches is left alone, so duplicates are neither updated nor
    // merged.
    EXPECT_EQ(item.fields[1].value, "second");

    // No label matches, so a field is appended with the given label and kind. An empty value does
    // not prevent that.
    item.setField("pin", "", FieldKind::concealed);
    ASSERT_EQ(item.fields.size(), 3u);
    EXPECT_EQ(item.fields[2].label, "pin");
    EXPECT_EQ(item.fields[2].value, "");
    EXPECT_EQ(item.fields[2].kind, FieldKind::concealed);
    EXPECT_NE(item.fields[2].id, item.fields[0].id);
}

// Editing and versioning are separate steps: code that wants the old state kept has to call
// recordVersion() before setField(), and has to set updatedAt itself.
TEST(ItemTest, SetFieldChangesNeitherUpdatedAtNorHistory) {
    Item item = itemWith({});
    item.updatedAt = at("2026-01-01T00:00:00Z");
    item.setField("username", "ann", FieldKind::text);
    EXPECT_EQ(item.updatedAt, at("2026-01-01T00:00:00Z"));
    EXPECT_TRUE(item.history.empty());
}

TEST(ItemTest, FieldLookupByLabelIgnoresCaseOnlyAndByKindIsExact) {
    const Item item = itemWith({field("", "unlabelled"), field("Straße", "x"), field("Email", "e", FieldKind::email),
                                field("web", "w", FieldKind::url)});
    // An empty label is matched like any other: it finds the unlabelled field here, and finds
    // nothing in the last check, where no field has an empty label.
    EXPECT_EQ(item.field("")->value, "unlabelled");
    EXPECT_EQ(item.field("STRASSE")->value, "x");  // full case folding
    EXPECT_EQ(item.field("email")->value, "e");
    EXPECT_EQ(item.field(" email"), std::nullopt);  // no trimming
    EXPECT_EQ(item.field("missing"), std::nullopt);
    // The overload taking a kind ignores labels and returns the first field of exactly that kind.
    EXPECT_EQ(item.field(FieldKind::url)->label, "web");
    EXPECT_EQ(item.field(FieldKind::totp), std::nullopt);
    EXPECT_EQ(itemWith({field("a", "1")}).field(""), std::nullopt);
}

// A field labelled password wins whatever its kind or position; in the first case it is plain text
// and stands behind a concealed pin. Only without such a label does the first concealed field
// answer. Whichever field is chosen, an empty value ends the search: the pin 1234 is not offered
// in place of an empty password.
TEST(ItemTest, PasswordPrefersTheLabelEvenWhenItsValueIsEmpty) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {"labelled", {field("pin", "1", FieldKind::concealed), field("Password", "secret")}, "secret"},
        {"empty label decides", {field("Password", ""), field("pin", "1234", FieldKind::concealed)}, std::nullopt},
        {"first concealed", {field("pin", "1234", FieldKind::concealed), field("cvv", "9", FieldKind::concealed)},
         "1234"},
        {"first concealed empty", {field("pin", "", FieldKind::concealed), field("cvv", "9", FieldKind::concealed)},
         std::nullopt},
        {"nothing", {field("user", "ann")}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemWith(c.fields).password(), c.want);
    }
}

// Three steps in falling priority: the label username, the label email, then any field of the
// email kind. In the third case the email-kind field comes first in the item, yet the field
// labelled Email answers with e@x.
TEST(ItemTest, UsernameLooksForUsernameThenEmailThenTheEmailKind) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {"username label", {field("email", "e@x"), field("UserName", "ann")}, "ann"},
        {"empty username hides email", {field("username", ""), field("email", "e@x", FieldKind::email)}, std::nullopt},
        {"email label", {field("login", "l@x", FieldKind::email), field("Email", "e@x")}, "e@x"},
        {"email kind", {field("login", "l@x", FieldKind::email)}, "l@x"},
        {"none", {field("name", "n")}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemWith(c.fields).username(), c.want);
    }
}

// The identity template contains both a username and an email field. The username field exists
// from the start, so while it is empty it hides the address, and callers get nullopt until it is
// filled.
TEST(ItemTest, IdentityTemplateAnswersUsernameFromItsUsernameField) {
    Item item(Uuid::random(), ItemCategory::identity, "Me");
    item.setField("email", "me@example.com", FieldKind::email);
    EXPECT_EQ(item.username(), std::nullopt);
    item.setField("username", "me", FieldKind::text);
    EXPECT_EQ(item.username(), "me");
}

TEST(ItemTest, PrimaryURLIsTheFirstNonEmptyEntryUntrimmed) {
    Item item = itemWith({});
    EXPECT_EQ(item.primaryURL(), std::nullopt);
    item.urls = {"", ""};
    EXPECT_EQ(item.primaryURL(), std::nullopt);
    item.urls = {"", "b.com", "c.com"};
    EXPECT_EQ(item.primaryURL(), "b.com");
    // Whitespace counts as content, so two spaces are returned as they stand and the usable
    // address behind them is not reached.
    item.urls = {"  ", "b.com"};
    EXPECT_EQ(item.primaryURL(), "  ");
}

// The kind decides here and the label plays no part: a text field labelled "one-time password"
// gives nothing. The value is handed out as stored, so callers must cope with a bare secret as
// well as a whole otpauth address.
TEST(ItemTest, TotpSecretIsTheFirstTotpField) {
    EXPECT_EQ(itemWith({field("otp", "", FieldKind::totp), field("otp2", "JBSWY3DP", FieldKind::totp)}).totpSecret(),
              std::nullopt);
    EXPECT_EQ(itemWith({field("code", "otpauth://totp/x?secret=JBSWY3DP", FieldKind::totp)}).totpSecret(),
              "otpauth://totp/x?secret=JBSWY3DP");
    EXPECT_EQ(itemWith({field("one-time password", "JBSWY3DP")}).totpSecret(), std::nullopt);
}

// Active means neither archived nor trashed. The archived flag is cleared before trashedAt is set
// so that each condition is tested alone.
TEST(ItemTest, TrashedAndActiveFollowTrashedAtAndArchived) {
    Item item = itemWith({});
    EXPECT_FALSE(item.isTrashed());
    EXPECT_TRUE(item.isActive());
    item.archived = true;
    EXPECT_FALSE(item.isActive());
    item.archived = false;
    item.trashedAt = at("2026-01-01T00:00:00Z");
    EXPECT_TRUE(item.isTrashed());
    EXPECT_FALSE(item.isActive());
}

TEST(ItemTest, ChangePasswordURLOnlyForLoginsWithAHost) {
    struct Case {
        const char* name;
        ItemCategory category;
        std::vector<std::string> urls;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {"www in capitals", ItemCategory::login, {"WWW.EXAMPLE.COM/login"},
         "https://example.com/.well-known/change-password"},
        {"port and path dropped", ItemCategory::login, {"", "http://user@shop.example.co.uk:8443/a?b"},
         "https://shop.example.co.uk/.well-known/change-password"},
        {"not a login", ItemCategory::password, {"https://example.com"}, std::nullopt},
        {"no website", ItemCategory::login, {}, std::nullopt},
        {"no host", ItemCategory::login, {"https://"}, std::nullopt},
        {"empty host after www", ItemCategory::login, {"www."}, std::nullopt},
        {"unparseable", ItemCategory::login, {"exa mple.com"}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Item item = itemWith({}, c.category);
        item.urls = c.urls;
        EXPECT_EQ(item.changePasswordURL(), c.want);
    }
}

// Title and notes are fillers, since the password history draws on the date and the fields only.
ItemVersion version(std::string_view savedAt, std::vector<Field> fields) {
    return ItemVersion{at(savedAt), "t", std::move(fields), ""};
}

// Going down the list: b is kept, current is skipped as the password still in use, the empty value
// and the version without a password add nothing, and the older b is a repeat, so the newer date
// stands. The last version has no password label, but its concealed pin answers, which adds a.
TEST(ItemTest, PasswordHistoryListsEachEarlierPasswordOnceNewestFirst) {
    Item item = itemWith({field("password", "current", FieldKind::concealed)});
    item.history = {
        version("2026-03-04T00:00:00Z", {field("password", "b")}),
        version("2026-03-03T00:00:00Z", {field("password", "current")}),
        version("2026-03-02T00:00:00Z", {field("password", "")}),
        version("2026-03-01T00:00:00Z", {field("note", "x")}),
        version("2026-02-28T00:00:00Z", {field("password", "b")}),
        version("2026-02-27T00:00:00Z", {field("pin", "a", FieldKind::concealed)}),
    };
    const std::vector<PasswordHistoryEntry> want = {{at("2026-03-04T00:00:00Z"), "b"},
                                                    {at("2026-02-27T00:00:00Z"), "a"}};
    EXPECT_EQ(item.passwordHistory(), want);
}

// With no current password there is nothing to exclude, so an old value is listed even though the
// item no longer has a password field.
TEST(ItemTest, PasswordHistoryOfAnItemWithoutPasswordSkipsEmptyValuesOnly) {
    Item item = itemWith({});
    item.history = {version("2026-03-04T00:00:00Z", {field("password", "")}),
                    version("2026-03-03T00:00:00Z", {field("password", "old")})};
    const std::vector<PasswordHistoryEntry> want = {{at("2026-03-03T00:00:00Z"), "old"}};
    EXPECT_EQ(item.passwordHistory(), want);
}

TEST(ItemTest, RecordVersionPutsTheCurrentStateFirstAndKeepsTwenty) {
    Item item = itemWith({field("password", "p0", FieldKind::concealed)});
    item.title = "v0";
    item.notes = "n0";
    item.updatedAt = at("2026-01-01T00:00:00Z");
    item.recordVersion();
    ASSERT_EQ(item.history.size(), 1u);
    // The entry is dated with the item's updatedAt, the time when that state came about, not with
    // the time of the call.
    EXPECT_EQ(item.history[0], (ItemVersion{at("2026-01-01T00:00:00Z"), "v0", item.fields, "n0"}));
    EXPECT_EQ(item.updatedAt, at("2026-01-01T00:00:00Z"));

    // Adds 24 versions to the first, making 25 from v0 to v24. New entries go to the front and the
    // oldest fall off the end, so the 20 that remain run from v24 down to v5.
    for (int i = 1; i < 25; ++i) {
        item.title = "v" + std::to_string(i);
        item.recordVersion();
    }
    ASSERT_EQ(item.history.size(), Item::kMaxHistory);
    EXPECT_EQ(item.history.front().title, "v24");
    EXPECT_EQ(item.history.back().title, "v5");
}

// The copy is reset before each change, so every inequality rests on a single difference. Nested
// members count as well, such as the file name of a field.
TEST(ItemTest, EqualityComparesEveryStoredField) {
    const Item a = itemWith({field("password", "p", FieldKind::concealed)});
    Item b = a;
    EXPECT_EQ(a, b);
    b.requireBiometric = true;
    EXPECT_NE(a, b);
    b = a;
    b.fields[0].fileName = "f";
    EXPECT_NE(a, b);
    b = a;
    // A default timestamp is still a set value, so it must differ from an absent one.
    b.lastUsedAt = Timestamp{};
    EXPECT_NE(a, b);
    b = a;
    b.history.push_back(version("2026-01-01T00:00:00Z", {}));
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quenvar
