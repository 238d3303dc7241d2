#include "text/SecureText.h"

#include <string>

#include <gtest/gtest.h>

namespace quenvar {
namespace {

TEST(SecureTextTest, AppendingAcrossGrowthKeepsEveryByte) {
    SecureText text;
    std::string want;
    for (int i = 0; i < 200; ++i) {
        const std::string piece = "p" + std::to_string(i) + (i % 7 == 0 ? std::string(1, '\0') : "");
        text.append(piece);
        want += piece;
    }
    text.push_back('!');
    want.push_back('!');
    EXPECT_EQ(text.view(), want);

    // A text appended to itself, across growth as std::string allows it.
    SecureText twice("0123456789abcdef");
    twice.append(twice.view());
    EXPECT_EQ(twice.view(), "0123456789abcdef0123456789abcdef");
}

TEST(SecureTextTest, AdoptingAndMovingLeaveNothingInTheSource) {
    for (const std::string& original : {std::string("short"), std::string(100, 's')}) {
        SCOPED_TRACE(original.size());
        std::string source = original;
        const SecureText adopted = SecureText::adopt(std::move(source));
        EXPECT_EQ(adopted.view(), original);
        // Within its size and capacity the source holds no byte of the secret any more.
        EXPECT_TRUE(source.empty());
        source.resize(source.capacity());
        EXPECT_EQ(source.find('s'), std::string::npos);

        SecureText from(original);
        SecureText to(std::move(from));
        EXPECT_EQ(to.view(), original);
        EXPECT_TRUE(from.empty());
        SecureText copy = to;
        to.clear();
        EXPECT_TRUE(to.empty());
        EXPECT_EQ(copy.view(), original);
    }
}

}  // namespace
}  // namespace quenvar
