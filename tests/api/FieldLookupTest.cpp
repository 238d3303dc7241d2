/*
 * Checks how a field name, with or without a section, is turned into a value of an item by
 * FieldLookup::value. One sample item carries plain labels, section labels, a one-time-password
 * secret and built-in properties, and a table pairs each name with the wanted answer. The later
 * tests settle which source wins when a label and a built-in name coincide, and which empty values
 * count as missing.
 */
#include "api/FieldLookup.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "util/Time.h"

namespace quenvar {
namespace {

// RFC 6238 appendix B: the SHA-1 secret "12345678901234567890" in base32; at 59 s the 8-digit code
// is 94287082, so the 6-digit one is 287082.
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
constexpr const char* kRfcCode = "287082";

// "password" and "Login/password" hold different values, so a lookup that ignored the section
// would return hunter2 where scoped is wanted. The two Login pins differ in separator, and only
// the second has a value.
Item sample() {
    Item item;
    item.id = *Uuid::parse("0F8B5C1E-7A4D-4E0B-9C3A-2D1E5F6A7B8C");
    item.title = "Mail";
    item.fields = {Field::make("username", "ann@example.com", FieldKind::email),
                   Field::make("password", "hunter2", FieldKind::concealed),
                   Field::make("one-time password", kRfcSecret, FieldKind::totp),
                   Field::make("Login/password", "scoped", FieldKind::concealed),
                   Field::make("Login.pin", "", FieldKind::text),
                   Field::make("Login pin", "1234", FieldKind::text)};
    // With a blank first entry, the answer wanted for "url" shows that blank urls are passed over.
    item.urls = {"", "https://mail.example.com"};
    item.tags = {"a", "b"};
    item.notes = "remember";
    return item;
}

TEST(FieldLookupTest, LabelsSectionsAndBuiltInNames) {
    // The override must be alive while the lookups run, because the one-time code depends on the
    // current time.
    FixedClock clock(timestampFromSeconds(59));
    ScopedClockOverride fixed(clock);
    const Item item = sample();
    struct Case {
        std::string field;
        std::optional<std::string> section;
        std::optional<std::string> want;
    };
    // "otp" and "code" give the computed code, while "TOTP_Secret" gives the stored secret. Case,
    // hyphens and underscores do not matter in built-in names. "pin" without a section finds
    // nothing, as both pins are stored under Login.
    const Case kCases[] = {
        {"PASSWORD", std::nullopt, "hunter2"},
        {"password", "Login", "scoped"},
        // Login.pin is empty, so the blank-joined label answers.
        {"pin", "Login", "1234"},
        // No label in the section: falls back to the plain label and then the built-in names.
        {"username", "Login", "ann@example.com"},
        {"user", std::nullopt, "ann@example.com"},
        {"E-Mail", std::nullopt, "ann@example.com"},
        {"one-time password", std::nullopt, kRfcCode},
        {"One-Time Password", std::nullopt, kRfcCode},
        {"otp", std::nullopt, kRfcCode},
        {"code", std::nullopt, kRfcCode},
        {"TOTP_Secret", std::nullopt, kRfcSecret},
        {"notes", std::nullopt, "remember"},
        {"url", std::nullopt, "https://mail.example.com"},
        {"href", std::nullopt, "https://mail.example.com"},
        {"name", std::nullopt, "Mail"},
        {"id", std::nullopt, "0F8B5C1E-7A4D-4E0B-9C3A-2D1E5F6A7B8C"},
        {"tags", std::nullopt, "a,b"},
        {"pin", std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.field + " in " + c.section.value_or("(no section)"));
        // The view points into c.section, which outlives the call.
        const auto section = c.section ? std::optional<std::string_view>(*c.section) : std::nullopt;
        EXPECT_EQ(FieldLookup::value(item, c.field, section), c.want);
    }
}

TEST(FieldLookupTest, ALabelledFieldWithAValueWinsOverTheBuiltInName) {
    Item item = sample();
    item.fields.push_back(Field::make("Code", "my code", FieldKind::text));
    item.fields.push_back(Field::make("Notes", "field notes", FieldKind::text));
    EXPECT_EQ(FieldLookup::value(item, "code"), "my code");
    EXPECT_EQ(FieldLookup::value(item, "notes"), "field notes");
    // A section label is returned as stored, even for a one-time-password field.
    item.fields.push_back(Field::make("2fa/otp", kRfcSecret, FieldKind::totp));
    EXPECT_EQ(FieldLookup::value(item, "otp", std::string_view("2fa")), kRfcSecret);
}

TEST(FieldLookupTest, EmptyValuesCountAsMissingButAnEmptyTitleIsAValue) {
    Item item;
    item.fields = {Field::make("one-time password", "1890 ?", FieldKind::totp),
                   Field::make("password", "", FieldKind::concealed), Field::make("pin", "9", FieldKind::concealed)};
    // No code can be made from "1890 ?", so the field's own label gives back the stored text and
    // "otp" gives nothing.
    EXPECT_EQ(FieldLookup::value(item, "one-time password"), "1890 ?");
    EXPECT_EQ(FieldLookup::value(item, "otp"), std::nullopt);
    EXPECT_EQ(FieldLookup::value(item, "totpsecret"), "1890 ?");
    // The empty "password" field decides; the concealed "pin" is not looked at.
    EXPECT_EQ(FieldLookup::value(item, "password"), std::nullopt);
    // A title that was never set comes back as an empty string, unlike the notes, tags and urls
    // checked next.
    EXPECT_EQ(FieldLookup::value(item, "title"), "");
    EXPECT_EQ(FieldLookup::value(item, "notes"), std::nullopt);
    EXPECT_EQ(FieldLookup::value(item, "tags"), std::nullopt);
    EXPECT_EQ(FieldLookup::value(item, "url"), std::nullopt);
    // Tags are joined with commas and blank ones are kept, so these two give ",x".
    item.tags = {"", "x"};
    EXPECT_EQ(FieldLookup::value(item, "tags"), ",x");
}

}  // namespace
}  // namespace quenvar
