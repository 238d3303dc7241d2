/*
 * Runs SecretReference::parse and isReference over tables of spellings, with each input put in the
 * failure trace. The first test fixes how many parts a reference may have and what each one means,
 * the second what parse refuses, and the third the looser question isReference answers. The last
 * one pins down equality and hashing, which look at more than the decoded parts.
 */
#include "refs/SecretReference.h"

#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace quenvar {
namespace {

// Expected parts of one parse. Vault and section are optional, so an absent part differs from an
// empty one.
struct Parsed {
    std::string scheme;
    std::optional<std::string> vault;
    std::string item;
    std::optional<std::string> section;
    std::string field;
};

TEST(SecretReferenceTest, PartsByTheirNumberAndTheOneTimeCodeAttribute) {
    struct Case {
        std::string text;
        Parsed want;
    };
    // The number of parts decides their meaning: one is an item with field "password", two are
    // item/field, three put a vault in front, and four add a section before the field. Splitting
    // comes before percent decoding, so pass%2Fword stays one part and becomes "pass/word".
    const Case kCases[] = {
        {"qvr://Mail", {"qvr", std::nullopt, "Mail", std::nullopt, "password"}},
        {"QVR://Mail/username", {"qvr", std::nullopt, "Mail", std::nullopt, "username"}},
        {"  qvr://Mail/password\n", {"qvr", std::nullopt, "Mail", std::nullopt, "password"}},
        {"qvr://Work/Mail/password", {"qvr", "Work", "Mail", std::nullopt, "password"}},
        {"op://Work/Mail/Login/password", {"op", "Work", "Mail", "Login", "password"}},
        {"qvr://My%20Item/pass%2Fword", {"qvr", std::nullopt, "My Item", std::nullopt, "pass/word"}},
        {"qvr://Item/%zz", {"qvr", std::nullopt, "Item", std::nullopt, "%zz"}},
        {"qvr://a+b/c", {"qvr", std::nullopt, "a+b", std::nullopt, "c"}},
        {"qvr://%C3%A9t%C3%A9/x", {"qvr", std::nullopt, "\u00e9t\u00e9", std::nullopt, "x"}},
        // Decodes to invalid UTF-8: that segment stays as written.
        {"qvr://%FF/x", {"qvr", std::nullopt, "%FF", std::nullopt, "x"}},
        {"qvr:// Mail /x", {"qvr", std::nullopt, "Mail", std::nullopt, "x"}},
        {"qvr://Mail?attribute=otp", {"qvr", std::nullopt, "Mail", std::nullopt, "totp"}},
        {"qvr://Mail/username?attribute=TOTP", {"qvr", std::nullopt, "Mail", std::nullopt, "totp"}},
        {"qvr://Mail/username?==attribute=otp", {"qvr", std::nullopt, "Mail", std::nullopt, "totp"}},
        {"qvr://Mail/username?x=1&&attribute=otp", {"qvr", std::nullopt, "Mail", std::nullopt, "totp"}},
        {"qvr://Mail/username?Attribute=otp", {"qvr", std::nullopt, "Mail", std::nullopt, "username"}},
        {"qvr://Mail/username?attribute=code", {"qvr", std::nullopt, "Mail", std::nullopt, "username"}},
        {"qvr://Mail/username?attribute=", {"qvr", std::nullopt, "Mail", std::nullopt, "username"}},
        {"qvr://Mail/username?attribute=otp&attribute=x", {"qvr", std::nullopt, "Mail", std::nullopt, "username"}},
        {"qvr://Mail/password?", {"qvr", std::nullopt, "Mail", std::nullopt, "password"}},
        {"qvr://Mail/a%3Fb", {"qvr", std::nullopt, "Mail", std::nullopt, "a?b"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto ref = SecretReference::parse(c.text);
        ASSERT_TRUE(ref.has_value());
        EXPECT_EQ(ref->scheme, c.want.scheme);
        EXPECT_EQ(ref->vault, c.want.vault);
        EXPECT_EQ(ref->item, c.want.item);
        EXPECT_EQ(ref->section, c.want.section);
        EXPECT_EQ(ref->field, c.want.field);
        // raw keeps the input untouched, including outer blanks, the line break and an upper-case
        // scheme.
        EXPECT_EQ(ref->raw, c.text);
    }
}

TEST(SecretReferenceTest, RefusesOtherSchemesEmptyPartsAndTooManyParts) {
    // Five parts are one too many. A part that is blank after decoding, such as %20, counts as
    // empty, and a trailing slash adds an empty part.
    for (const char* text : {"qvr://a/b/c/d/e", "qvr://a//b", "qvr:///a", "qvr://a/", "qvr://", "qvr://%20/x",
                             "abc://x", "qvr:/x", "qvr//x", "xqvr://a/b", "", "Mail/password", "qvr://?attribute=otp"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SecretReference::parse(text).has_value());
    }
}

TEST(SecretReferenceTest, IsReferenceTrimsSpacesButNotLineBreaks) {
    struct Case {
        std::string text;
        bool want;
    };
    const Case kCases[] = {
        {" \tQVR://x", true}, {"op://", true},    {"qvr://", true}, {"\nqvr://x", false},
        {"qvr:/x", false},    {"xqvr://a", false}, {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecretReference::isReference(c.text), c.want);
    }
}

TEST(SecretReferenceTest, DifferentSpellingsOfTheSameFieldAreDifferentValues) {
    const auto a = SecretReference::parse("qvr://Mail/password");
    const auto b = SecretReference::parse("QVR://Mail/password");
    ASSERT_TRUE(a && b);
    // Both parse to the same scheme, item and field, so the difference has to come from raw.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *SecretReference::parse("qvr://Mail/password"));
    // The repeated *a collapses, which needs equal references to hash alike.
    const std::unordered_set<SecretReference> set{*a, *b, *a};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quenvar
