/*
 * Checks that splitting yields only the non-empty stretches between separators, in order.
 */
#include "text/Split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenvar::text {
namespace {

using ::testing::ElementsAreArray;

TEST(SplitTest, EmptyStretchesAreDropped) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> pieces;
    };
    const Case kCases[] = {
        {"", {}},
        {"/", {}},
        {"a", {"a"}},
        {"/v1/items/", {"v1", "items"}},
        {"a//b", {"a", "b"}},
        {",a,,b,", {"a", "b"}},
        {" , ", {" ", " "}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Rows containing a comma are split at commas, the others at slashes. Blanks are ordinary
        // text, so " , " gives two pieces of one blank.
        const char separator = c.text.find(',') != std::string_view::npos ? ',' : '/';
        EXPECT_THAT(splitDroppingEmpty(c.text, separator), ElementsAreArray(c.pieces));
    }
}

}  // namespace
}  // namespace quenvar::text
