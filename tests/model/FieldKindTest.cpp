#include "model/FieldKind.h"

#include <string>

#include <gtest/gtest.h>

#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

TEST(FieldKindTest, AllKindsInDeclarationOrderWithTitlesAndSecrecy) {
    struct Row {
        FieldKind kind;
        std::string_view raw, title;
        bool secret;
    };
    const Row kRows[] = {
        {FieldKind::text, "text", "Text", false},
        {FieldKind::concealed, "concealed", "Password", true},
        {FieldKind::email, "email", "Email", false},
        {FieldKind::url, "url", "URL", false},
        {FieldKind::phone, "phone", "Phone", false},
        {FieldKind::date, "date", "Date", false},
        {FieldKind::monthYear, "monthYear", "Month / Year", false},
        {FieldKind::totp, "totp", "One\xE2\x80\x91time password", true},
        {FieldKind::address, "address", "Address", false},
        {FieldKind::file, "file", "File", false},
        {FieldKind::sshPrivateKey, "sshPrivateKey", "SSH private key", true},
    };
    const auto all = allFieldKinds();
    ASSERT_EQ(all.size(), std::size(kRows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(std::string(row.raw));
        EXPECT_EQ(all[i], row.kind);
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(title(row.kind), row.title);
        EXPECT_EQ(isSecret(row.kind), row.secret);
        EXPECT_EQ(fieldKindFromRaw(row.raw), row.kind);
    }
    EXPECT_EQ(title(FieldKind::totp).size(), 19u);
}

TEST(FieldKindTest, FromRawValueIsExactMatch) {
    struct Case {
        std::string_view text;
        std::optional<FieldKind> want;
    };
    const Case kCases[] = {
        {"monthYear", FieldKind::monthYear},
        {"monthyear", std::nullopt},
        {"Password", std::nullopt},  // the title of concealed
        {"password", std::nullopt},
        {"TOTP", std::nullopt},
        {" text", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(fieldKindFromRaw(c.text), c.want);
    }
}

}  // namespace
}  // namespace quenvar
