// Category and field-kind names as people and agents type them.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "model/FieldKind.h"
#include "model/ItemCategory.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

// Case, spaces, hyphens, underscores and digits do not matter here, so "login2" still means login,
// while "123" has nothing left to match. Plurals are accepted only for particular words:
// "credit-cards" works, "logins" does not.
TEST(LenientNamesTest, CategoryFromTitlesAliasesAndTypedVariants) {
    using C = ItemCategory;
    struct Case {
        std::string_view text;
        std::optional<ItemCategory> want;
    };
    // "Licence" alone means a software license; the driver's variants need the word driver, with
    // or without the apostrophe.
    const Case kCases[] = {
        {"Secure Note", C::secureNote},
        {"secure-note", C::secureNote},
        {"SECURE_NOTE", C::secureNote},
        {"securenote", C::secureNote},
        {"note", C::secureNote},
        {"Secure Notes", C::secureNote},
        {" login ", C::login},
        {"LOGIN", C::login},
        {"login2", C::login},
        {"Credit Card", C::creditCard},
        {"credit-cards", C::creditCard},
        {"card", C::creditCard},
        {"Wi-Fi", C::wifi},
        {"wi fi", C::wifi},
        {"WiFi", C::wifi},
        {"Wi\u2011Fi Router", C::wifi},
        {"wireless router", C::wifi},
        {"SSH", C::sshKey},
        {"ssh key", C::sshKey},
        {"API key", C::apiCredential},
        {"E-mail", C::email},
        {"Email Account", C::email},
        {"Medical Record", C::medical},
        {"Driver's Licence", C::driverLicense},
        {"drivers license", C::driverLicense},
        {"Licence", C::softwareLicense},
        {"passkey", C::passkey},
        {"2FA", std::nullopt},
        {"123", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"logins", std::nullopt},
        {"заметка", std::nullopt},
        // A combining mark belongs to its letter, so this is not "note".
        {"note\u0301", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parseItemCategory(c.text), c.want);
    }
}

// Guards against a new alias taking over another category's name: whatever the program itself
// displays or stores must lead back to the same category when typed in.
TEST(LenientNamesTest, EveryCategoryParsesFromItsRawValueAndTitle) {
    for (ItemCategory category : allCategories()) {
        SCOPED_TRACE(std::string(rawValue(category)));
        EXPECT_EQ(parseItemCategory(rawValue(category)), category);
        EXPECT_EQ(parseItemCategory(title(category)), category);
    }
}

// Stricter than the category parser: case, hyphens and underscores are ignored, but spaces are
// not. "SSH-Key" is therefore a private key, whereas "ssh key" gives nullopt here although it is a
// valid category name.
TEST(LenientNamesTest, FieldKindFromRawValuesAndCommonWords) {
    using K = FieldKind;
    struct Case {
        // Optional because the parser also takes an absent name, which gives nullopt just as an
        // unknown one does.
        std::optional<std::string_view> text;
        std::optional<FieldKind> want;
    };
    const Case kCases[] = {
        {std::nullopt, std::nullopt},
        {"Password", K::concealed},
        {"SECRET", K::concealed},
        {"concealed", K::concealed},
        {"monthYear", K::monthYear},
        {"month_year", K::monthYear},
        {"Month-Year", K::monthYear},
        {"MONTHYEAR", K::monthYear},
        {"SSH-Key", K::sshPrivateKey},
        {"ssh_private_key", K::sshPrivateKey},
        {"ssh-private-key", K::sshPrivateKey},
        {"sshPrivateKey", K::sshPrivateKey},
        {"TOTP", K::totp},
        {"otp", K::totp},
        {"tel", K::phone},
        {"document", K::file},
        {"e-mail", K::email},
        {"Text", K::text},
        {"string", K::text},
        {"website", K::url},
        {"address", K::address},
        {"date", K::date},
        {" text", std::nullopt},
        {"web site", std::nullopt},
        {"ssh key", std::nullopt},
        {"one-time password", std::nullopt},
        {"pw", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : kCases) {
        // The absent case needs a label of its own, since there is no text to dereference for the
        // trace.
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("(absent)"));
        EXPECT_EQ(parseFieldKind(c.text), c.want);
    }
}

}  // namespace
}  // namespace quenvar
