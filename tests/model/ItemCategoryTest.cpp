/*
 * Pins the fixed data behind item categories: their order, raw names, titles, symbols, hues and
 * the fields that a new item of each category begins with. Expected values are spelled out in
 * tables, so a change to the category data has to be repeated here. The tables are held against
 * allCategories(), whose length must match theirs. Lookup from raw text is tested both for the
 * names it accepts and for near misses it must refuse. Template comparisons go through shape(),
 * which leaves out the field ids because they differ from call to call.
 */
#include "model/ItemCategory.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

// Rows are paired with allCategories() by index, so a new category needs its row at the same
// position as its declaration, not merely somewhere in the table.
TEST(ItemCategoryTest, AllCategoriesInDeclarationOrderWithTheirTexts) {
    struct Row {
        ItemCategory category;
        std::string_view raw, title, symbol;
        double hue;
    };
    // The wifi title contains a non-breaking hyphen, written as its three UTF-8 bytes. The literal
    // is split after the last byte because a hex escape swallows every hex digit that follows it,
    // and the F of "Fi" is one.
    const Row kRows[] = {
        {ItemCategory::login, "login", "Login", "person.crop.circle", 0.68},
        {ItemCategory::password, "password", "Password", "key", 0.58},
        {ItemCategory::creditCard, "creditCard", "Credit Card", "creditcard", 0.10},
        {ItemCategory::identity, "identity", "Identity", "person.text.rectangle", 0.82},
        {ItemCategory::secureNote, "secureNote", "Secure Note", "note.text", 0.14},
        {ItemCategory::document, "document", "Document", "doc", 0.60},
        {ItemCategory::sshKey, "sshKey", "SSH Key", "terminal", 0.00},
        {ItemCategory::wifi, "wifi", "Wi\xE2\x80\x91" "Fi Router", "wifi", 0.50},
        {ItemCategory::apiCredential, "apiCredential", "API Credential", "chevron.left.forwardslash.chevron.right", 0.72},
        {ItemCategory::bankAccount, "bankAccount", "Bank Account", "building.columns", 0.36},
        {ItemCategory::passport, "passport", "Passport", "airplane", 0.55},
        {ItemCategory::driverLicense, "driverLicense", "Driver License", "car", 0.08},
        {ItemCategory::softwareLicense, "softwareLicense", "Software License", "app.badge", 0.78},
        {ItemCategory::server, "server", "Server", "server.rack", 0.62},
        {ItemCategory::database, "database", "Database", "cylinder", 0.45},
        {ItemCategory::email, "email", "Email Account", "envelope", 0.56},
        {ItemCategory::membership, "membership", "Membership", "person.2", 0.90},
        {ItemCategory::medical, "medical", "Medical Record", "cross.case", 0.98},
        {ItemCategory::custom, "custom", "Custom", "square.grid.2x2", 0.00},
        {ItemCategory::passkey, "passkey", "Passkey", "person.badge.key", 0.40},
    };
    const auto all = allCategories();
    // Must stop the test on a mismatch, because the loop indexes kRows with positions taken from
    // the other list and could run past its end.
    ASSERT_EQ(all.size(), std::size(kRows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(std::string(row.raw));
        EXPECT_EQ(all[i], row.category);
        EXPECT_EQ(rawValue(row.category), row.raw);
        EXPECT_EQ(title(row.category), row.title);
        EXPECT_EQ(symbol(row.category), row.symbol);
        // Tolerates only a few units in the last place, so a hue that is merely close, such as
        // 0.681 for 0.68, fails.
        EXPECT_DOUBLE_EQ(hue(row.category), row.hue);
        // Closes the circle: the raw name written for a category has to lead back to that same
        // category.
        EXPECT_EQ(itemCategoryFromRaw(row.raw), row.category);
    }
    // Counts bytes, not characters: 2 for "Wi", 3 for the hyphen and 9 for "Fi Router" make 14. An
    // ASCII hyphen would give 12.
    EXPECT_EQ(title(ItemCategory::wifi).size(), 14u);
}

// Wrong case, a title, an alias or a surrounding space all yield nullopt here. Forgiving input
// handling belongs to parseItemCategory(), so the two lookups must not be merged.
TEST(ItemCategoryTest, FromRawValueIsExactMatch) {
    struct Case {
        std::string_view text;
        std::optional<ItemCategory> want;
    };
    // The last row passes its length explicitly. Without it the view would end at the NUL and
    // become plain "login", which does match; with it the sixth byte counts and the lookup must
    // fail.
    const Case kCases[] = {
        {"secureNote", ItemCategory::secureNote},
        {"securenote", std::nullopt},
        {"Secure Note", std::nullopt},
        {"note", std::nullopt},
        {"Login", std::nullopt},
        {" login", std::nullopt},
        {"login ", std::nullopt},
        {"", std::nullopt},
        {std::string_view("login\0", 6), std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(itemCategoryFromRaw(c.text), c.want);
    }
}

using Template = std::vector<std::pair<std::string, FieldKind>>;

// Reduces fields to label and kind, in order. Ids are dropped since two calls of templateFields()
// never share them, and whole fields would therefore never compare equal.
Template shape(const std::vector<Field>& fields) {
    Template out;
    for (const auto& f : fields) out.emplace_back(f.label, f.kind);
    return out;
}

// Vector equality makes the order of the fields part of the check, so swapping two of them fails
// just as a missing one does.
TEST(ItemCategoryTest, EveryTemplateHasItsFieldsInOrder) {
    using K = FieldKind;
    // Categories without template fields, secureNote and custom, are listed with an empty template
    // so that adding a field to them is noticed too.
    const std::vector<std::pair<ItemCategory, Template>> kTemplates = {
        {ItemCategory::login, {{"username", K::email}, {"password", K::concealed}, {"one-time password", K::totp}}},
        {ItemCategory::password, {{"password", K::concealed}}},
        {ItemCategory::creditCard,
         {{"cardholder name", K::text}, {"number", K::concealed}, {"expiry date", K::monthYear},
          {"verification number", K::concealed}, {"PIN", K::concealed}, {"type", K::text}}},
        {ItemCategory::identity,
         {{"first name", K::text}, {"last name", K::text}, {"birth date", K::date}, {"occupation", K::text},
          {"company", K::text}, {"address", K::address}, {"phone", K::phone}, {"email", K::email},
          {"username", K::text}, {"website", K::url}}},
        {ItemCategory::secureNote, {}},
        {ItemCategory::document, {{"file", K::file}}},
        {ItemCategory::sshKey,
         {{"private key", K::sshPrivateKey}, {"public key", K::text}, {"fingerprint", K::text}, {"key type", K::text}}},
        {ItemCategory::wifi,
         {{"network name", K::text}, {"password", K::concealed}, {"security type", K::text},
          {"router admin password", K::concealed}}},
        {ItemCategory::apiCredential,
         {{"username", K::text}, {"credential", K::concealed}, {"type", K::text}, {"hostname", K::url},
          {"expires", K::date}}},
        {ItemCategory::bankAccount,
         {{"bank name", K::text}, {"name on account", K::text}, {"account type", K::text},
          {"routing number", K::text}, {"account number", K::concealed}, {"SWIFT", K::text}, {"IBAN", K::text},
          {"PIN", K::concealed}}},
        {ItemCategory::passport,
         {{"type", K::text}, {"issuing country", K::text}, {"number", K::concealed}, {"full name", K::text},
          {"sex", K::text}, {"nationality", K::text}, {"date of birth", K::date}, {"place of birth", K::text},
          {"issued on", K::date}, {"expiry date", K::date}}},
        {ItemCategory::driverLicense,
         {{"full name", K::text}, {"address", K::address}, {"date of birth", K::date}, {"height", K::text},
          {"number", K::concealed}, {"license class", K::text}, {"state", K::text}, {"country", K::text},
          {"expiry date", K::monthYear}}},
        {ItemCategory::softwareLicense,
         {{"version", K::text}, {"license key", K::concealed}, {"licensed to", K::text},
          {"registered email", K::email}, {"company", K::text}, {"download page", K::url}, {"publisher", K::text},
          {"order number", K::text}}},
        {ItemCategory::server,
         {{"URL", K::url}, {"username", K::text}, {"password", K::concealed}, {"admin console URL", K::url},
          {"admin console username", K::text}, {"admin console password", K::concealed}}},
        {ItemCategory::database,
         {{"type", K::text}, {"server", K::text}, {"port", K::text}, {"database", K::text}, {"username", K::text},
          {"password", K::concealed}, {"SID", K::text}, {"connection options", K::text}}},
        {ItemCategory::email,
         {{"email", K::email}, {"password", K::concealed}, {"IMAP server", K::text}, {"SMTP server", K::text},
          {"port", K::text}}},
        {ItemCategory::membership,
         {{"group", K::text}, {"website", K::url}, {"telephone", K::phone}, {"member name", K::text},
          {"member since", K::monthYear}, {"expiry date", K::monthYear}, {"member ID", K::text},
          {"PIN", K::concealed}}},
        {ItemCategory::medical,
         {{"date", K::date}, {"location", K::text}, {"healthcare professional", K::text}, {"patient", K::text},
          {"reason for visit", K::text}, {"medication", K::text}, {"dosage", K::text}, {"notes", K::text}}},
        {ItemCategory::custom, {}},
        {ItemCategory::passkey,
         {{"relying party", K::url}, {"user name", K::text}, {"user handle", K::text}, {"credential id", K::text},
          {"private key", K::concealed}, {"created", K::date}}},
    };
    // The loop below visits only the rows of the table, so a category added without a row would go
    // untested if the sizes were not compared first.
    ASSERT_EQ(kTemplates.size(), allCategories().size());
    for (const auto& [category, want] : kTemplates) {
        SCOPED_TRACE(std::string(rawValue(category)));
        const auto fields = templateFields(category);
        EXPECT_EQ(shape(fields), want);
        for (const auto& f : fields) {
            // A template supplies labels and kinds only: values start as empty text, while the
            // file name is absent altogether rather than empty.
            EXPECT_EQ(f.value, "");
            EXPECT_EQ(f.fileName, std::nullopt);
        }
    }
}

// Items made from the same template must not share field ids, so the ids cannot be constants
// stored with the template.
TEST(ItemCategoryTest, TemplateBuildsFreshIdsOnEveryCall) {
    const auto a = templateFields(ItemCategory::login);
    const auto b = templateFields(ItemCategory::login);
    EXPECT_EQ(shape(a), shape(b));
    std::set<std::string> ids;
    for (const auto& f : a) ids.insert(f.id.upper());
    for (const auto& f : b) ids.insert(f.id.upper());
    // Login has three fields, so two calls give 3 + 3 = 6 ids. The set drops duplicates, so an id
    // repeated within one call or across both would leave 5 or fewer.
    EXPECT_EQ(ids.size(), 6u);
}

// The wifi title uses a non-breaking hyphen, but this label must not: field lookup goes by label,
// and someone typing an ordinary hyphen has to find it.
TEST(ItemCategoryTest, OneTimePasswordLabelUsesAnAsciiHyphen) {
    const auto fields = templateFields(ItemCategory::login);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].label, "one-time password");
    EXPECT_EQ(fields[2].label.find("\xE2\x80\x91"), std::string::npos);
}

}  // namespace
}  // namespace quenvar
