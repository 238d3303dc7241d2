/*
 * Tests how words from the command line become the JSON body of an item. Words of the form
 * label=value are first split into assignments, and body then maps those to known members or
 * custom fields. Results are compared as compact text, so the order of members counts.
 */
#include "ItemBody.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenvar::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AssignmentsTest, ReadsLabelKindAndValue) {
    struct Case {
        std::string word;
        std::vector<Assignment> want;
    };
    // The first = ends the label, so "Login.PIN[secret]=a=b" keeps "a=b" as its value. The section
    // up to the last dot is dropped, leaving PIN, but a leading dot belongs to the label. A kind
    // needs a closing bracket at the end of the label; otherwise the bracket stays in the label.
    // Words that start with a hyphen are left for flag parsing.
    const Case kCases[] = {
        {"section.label=value", {{"label", std::nullopt, "value"}}},
        {"label[password]=value", {{"label", "password", "value"}}},
        {"a.b.c=v", {{"c", std::nullopt, "v"}}},
        {".hidden=v", {{".hidden", std::nullopt, "v"}}},
        {"Login.PIN[secret]=a=b", {{"PIN", "secret", "a=b"}}},
        {"x[a]b]=v", {{"x", "a]b", "v"}}},
        {"x[=v", {{"x[", std::nullopt, "v"}}},
        {"=v", {{"", std::nullopt, "v"}}},
        {"k=", {{"k", std::nullopt, ""}}},
        {"-x=1", {}},
        {"--notes=a=b", {}},
        {"plain", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(assignments({c.word}), c.want);
    }
}

TEST(ItemBodyTest, BuiltInKeysBecomeMembersAndTheRestCustomFields) {
    // Known labels match in any case and by alias, and ignore a bracketed kind, as username does.
    // For custom fields, password becomes concealed, while an unknown kind is passed on.
    const json::OrderedJson b = body(assignments({"Password=pw", "Website=https://a.example", "otp=JBSWY3DP",
                                                  "PIN[password]=1234", "code[weird]=x", "note[text]=n",
                                                  "username[concealed]=me", "Tags=a, ,b"}));
    EXPECT_EQ(json::writeCompact(b),
              R"({"password":"pw","url":"https:\/\/a.example","totp":"JBSWY3DP","username":"me","tags":["a","","b"],)"
              R"("fields":[{"label":"PIN","value":"1234","kind":"concealed"},{"label":"code","value":"x","kind":"weird"},)"
              R"({"label":"note","value":"n","kind":"text"}]})");
}

TEST(ItemBodyTest, LaterAssignmentsReplaceEarlierOnesAndNothingGivesAnEmptyObject) {
    // A replacement keeps the place of the first assignment, so title stays ahead of url.
    EXPECT_EQ(json::writeCompact(body(assignments({"title=A", "url=x", "title=B", "one-time password=1", "totp=2"}))),
              R"({"title":"B","url":"x","totp":"2"})");
    EXPECT_EQ(json::writeCompact(body({})), "{}");
}

TEST(CommaListTest, DropsEmptyPiecesAndTrimsBlanks) {
    EXPECT_THAT(commaList("a, b ,,\tc\t,"), ElementsAre("a", "b", "c"));
    // Empty pieces are dropped before trimming, so a piece made only of spaces survives as empty
    // text.
    EXPECT_THAT(commaList("x,  ,y"), ElementsAre("x", "", "y"));
    EXPECT_THAT(commaList(""), IsEmpty());
    EXPECT_THAT(commaList(",,,"), IsEmpty());
}

}  // namespace
}  // namespace quenvar::cli
