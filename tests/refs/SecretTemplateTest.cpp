/*
 * Exercises the template functions that find secret references in text, replace them through a
 * resolver callback, and read env files. References come in a braced form, {{ ... }}, and a bare
 * one that runs until a delimiter; most tests pin down which form matches where. A fake resolver
 * stands behind inject, so tests can check both the output and which references were asked for.
 * Further tests compare the search with the plain pattern on random text and bound its running
 * time on large input.
 */
#include "refs/SecretTemplate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using SecretTemplate::EnvPairs;

using Values = std::map<std::string, std::string>;

// Resolves by "item/field" and records every reference it was asked for.
struct FakeResolver {
    explicit FakeResolver(Values v = {}) : values(std::move(v)) {}

    // Keyed by decoded item and field. A reference without a field looks up "item/password",
    // because parse fills in that default.
    std::map<std::string, std::string> values;
    std::vector<std::string> asked;

    // The callable captures this, so the FakeResolver must outlive every use of it.
    SecretTemplate::Resolver fn() {
        return [this](const SecretReference& r) {
            // Recorded before the lookup, so a reference that fails to resolve is listed too.
            asked.push_back(r.raw);
            const std::string key = r.item + "/" + r.field;
            if (auto it = values.find(key); it != values.end()) return it->second;
            throw std::runtime_error("No field “" + r.field + "” on “" + r.item + "”.");
        };
    }
};

TEST(SecretTemplateTest, ReplacesBracedAndBareReferences) {
    // "Mail/password." has its own value to show where the bare form ends: had the full stop been
    // left outside the match, the result would be "hunter2." and not "dot".
    FakeResolver resolver(Values{{"Mail/password", "hunter2"}, {"Mail/website", "https://mail.example"},
                           {"Mail/password.", "dot"}, {"Work Mail/username", "me"}});
    struct Case {
        std::string_view text, want;
    };
    const Case kCases[] = {
        {"pw={{ qvr://Mail/password }}", "pw=hunter2"},
        {"pw={{qvr://Mail/password}}!", "pw=hunter2!"},
        {"{{ QVR://Mail/password }}", "hunter2"},
        {"{{\tOp://Mail/password\u3000}}", "hunter2"},  // Unicode white space inside the braces
        {"url=qvr://Mail/website;x", "url=https://mail.example;x"},
        {"see qvr://Mail/password.", "see dot"},  // the full stop belongs to the bare form
        {"{{ qvr://Mail/password", "{{ hunter2"},  // no closing braces: the bare form matches
        {"\"qvr://Mail/password\" 'qvr://Mail/password' `qvr://Mail/password`", "\"hunter2\" 'hunter2' `hunter2`"},
        {"<qvr://Mail/password>(qvr://Mail/password)[qvr://Mail/password]", "<hunter2>(hunter2)[hunter2]"},
        {"{{ qvr://Work%20Mail/username }} and qvr://Mail/password", "me and hunter2"},
        {"no references at all", "no references at all"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecretTemplate::inject(c.text, resolver.fn()), c.want);
    }
}

TEST(SecretTemplateTest, ResolverValuesAreNotScannedAgainAndTextWithoutMatchesAsksNothing) {
    // The value is itself a braced reference. Scanning the output again would ask for B, which has
    // no entry here, and the resolver would throw.
    FakeResolver resolver(Values{{"A/password", "{{ qvr://B/password }}"}});
    EXPECT_EQ(SecretTemplate::inject("x qvr://A y", resolver.fn()), "x {{ qvr://B/password }} y");
    EXPECT_THAT(resolver.asked, ElementsAre("qvr://A"));
    FakeResolver none;
    EXPECT_EQ(SecretTemplate::inject("qvr:/x op:/ nothing {{ }}", none.fn()), "qvr:/x op:/ nothing {{ }}");
    EXPECT_THAT(none.asked, IsEmpty());
}

TEST(SecretTemplateTest, UnparsableReferenceStopsTheWholeInjection) {
    FakeResolver resolver(Values{{"a/password", "1"}});
    try {
        // The second reference matches the pattern but has five parts, so parse refuses it. The
        // error leaves inject by exception, and the caller gets no partly filled text.
        SecretTemplate::inject("qvr://a then a {{ qvr://a/b/c/d/e }} b", resolver.fn());
        FAIL() << "no error";
    } catch (const SecretTemplate::UnresolvedError& e) {
        EXPECT_STREQ(e.what(), "Could not resolve qvr://a/b/c/d/e: not a valid reference");
        EXPECT_EQ(e.reference(), "qvr://a/b/c/d/e");
        EXPECT_EQ(e.reason(), "not a valid reference");
    }
    // References are handled in order: the one before was resolved already.
    EXPECT_THAT(resolver.asked, ElementsAre("qvr://a"));
}

TEST(SecretTemplateTest, ResolverErrorsPassThroughUnchanged) {
    FakeResolver resolver;
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the exact message, which shows that no "Could not
                // resolve" prefix was added, then rethrows so that EXPECT_THROW can check the
                // type.
                SecretTemplate::inject("{{ qvr://Mail/password }}", resolver.fn());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "No field “password” on “Mail”.");
                throw;
            }
        },
        std::runtime_error);
}

TEST(SecretTemplateTest, ReferencesListsEveryMatchInOrder) {
    EXPECT_THAT(SecretTemplate::references("{{ qvr://a/b }} op://c qvr://a/b {{qvr://x//y}} qvr://"),
                ElementsAre("qvr://a/b", "op://c", "qvr://a/b", "qvr://x//y"));
    EXPECT_THAT(SecretTemplate::references(""), IsEmpty());
}

TEST(SecretTemplateTest, NonAsciiTextAroundReferencesIsKeptByteForByte) {
    FakeResolver resolver(Values{{"Bank/pin", "1234"}});
    // Multi-byte characters stand close to both references, so offsets counted in characters
    // instead of bytes would cut the text in the wrong place.
    EXPECT_EQ(SecretTemplate::inject("Åland → qvr://Bank/pin ✓ {{ qvr://Bank/pin }}日本", resolver.fn()),
              "Åland → 1234 ✓ 1234日本");
}

TEST(SecretTemplateTest, LongInputsNeitherOverflowNorCrawl) {
    // An unclosed brace form followed by a megabyte without "}" or blanks: the bare form takes it.
    FakeResolver resolver;
    resolver.values["x/" + std::string(2'000'000, 'a')] = "v";
    const std::string text = "{{ qvr://x/" + std::string(2'000'000, 'a');
    // One clock covers all three inputs below; the limit is checked once at the end.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SecretTemplate::inject(text, resolver.fn()), "{{ v");
    // Many references in one big text.
    std::string many;
    for (int i = 0; i < 20'000; ++i) many += "k" + std::to_string(i) + "={{ qvr://x/" + std::string(100, 'a') + " }}\n";
    resolver.values["x/" + std::string(100, 'a')] = "v";
    EXPECT_EQ(SecretTemplate::references(many).size(), 20'000u);
    // Many braced forms that never close: each one is read as a bare reference.
    std::string unclosed;
    for (int i = 0; i < 50'000; ++i) unclosed += "{{ qvr://x/y ";
    resolver.values["x/y"] = "v";
    std::string want;
    for (int i = 0; i < 50'000; ++i) want += "{{ v ";
    // The lone "}" closes nothing. If each of the 50,000 openings searched the rest of these
    // 650,000 bytes for "}}", that would take about 16 billion steps.
    EXPECT_EQ(SecretTemplate::inject(unclosed + "}", resolver.fn()), want + "}");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(SecretTemplateTest, BracesAroundAndBetweenReferencesPickTheRightForm) {
    FakeResolver resolver(Values{{"a/b", "1"}, {"c/d", "2"}, {"x/y", "3"}});
    struct Case {
        std::string_view text, want;
    };
    // A bare reference stops at "}", so in the third row a/b and c/d resolve and their braces stay
    // in the output. A braced one uses up just the first "}}" after it, which leaves two of the
    // four in the second row.
    const Case kCases[] = {
        {"{{ qvr://a/b } {{ qvr://c/d }}", "{{ 1 } 2"},  // a lone "}" ends the first bare form
        {"}}{{ qvr://a/b }}}}", "}}1}}"},
        {"qvr://a/b}}qvr://c/d}x{{qvr://x/y}}", "1}}2}x3"},
        {"}", "}"},
        {"}}}", "}}}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecretTemplate::inject(c.text, resolver.fn()), c.want);
    }
    // The braced form runs to the first "}}", over another "{{": its text is no reference.
    EXPECT_THAT(SecretTemplate::references("{{ qvr://a/b {{ qvr://c/d }}"), ElementsAre("qvr://a/b {{ qvr://c/d"));
}

TEST(SecretTemplateTest, MatchesAreThoseOfOneSearchOverTheWholeText) {
    // The search goes stretch by stretch between "}"s; random texts of braces, blanks and
    // reference pieces must give what the pattern gives over the whole text.
    const std::string_view pieces[] = {"{",  "}",  "{{", "}}",     " ",      "\t", "qvr://", "OP://", "a",   "/",
                                       "b",  "\"", ";",  "\xC3\xA9", "\xE2\x80\x83", "\xE2", "\xFF",  "qvr:/", "]"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        // Takes 0 to 15 pieces, so empty text occurs too. A lone \xE2 or \xFF makes some texts
        // invalid UTF-8.
        for (int n = static_cast<int>(random() % 16); n > 0; --n) text += pieces[random() % std::size(pieces)];
        std::vector<std::string> whole;
        for (const text::Regex::Match& m : SecretTemplate::pattern().findAll(text)) {
            // The two forms capture into different groups: when groups[0] is unset, groups[1] must
            // be set. The span holds byte offsets with an exclusive end.
            const text::Regex::Span span = m.groups[0] ? *m.groups[0] : *m.groups[1];
            whole.push_back(text.substr(span.begin, span.end - span.begin));
        }
        ASSERT_EQ(SecretTemplate::references(text), whole) << text;
    }
}

TEST(EnvFileTest, ReadsKeyValueLines) {
    struct Case {
        // Used for the trace instead of the text, which often contains line breaks.
        std::string name;
        std::string text;
        EnvPairs want;
    };
    // A line splits at its first "=", and lines without one or with an empty key are dropped.
    // Outer quotes go only when they wrap the whole value: "a # b" loses them and keeps its hash,
    // while 'a' # note ends in the note, so the note goes and the quotes stay. Backslashes are
    // plain characters, and repeated keys stay as separate pairs for the caller to settle.
    const Case kCases[] = {
        {"plain", "KEY=value", {{"KEY", "value"}}},
        {"export and blanks", "export KEY=value\n  KEY = value  \n\tKEY\t=\tvalue\t", {{"KEY", "value"}, {"KEY", "value"}, {"KEY", "value"}}},
        {"empty value", "KEY=", {{"KEY", ""}}},
        {"skipped lines", "=value\njust text\n# note\n\n   \n  # indented note", {}},
        {"equals in the value", "KEY=a=b", {{"KEY", "a=b"}}},
        {"comment after a blank", "KEY=value # note", {{"KEY", "value"}}},
        {"hash without blank stays", "KEY=value#note", {{"KEY", "value#note"}}},
        {"double quotes keep everything", R"(KEY="a # b")", {{"KEY", "a # b"}}},
        {"single quotes, inner blanks kept", "KEY=' a b '", {{"KEY", " a b "}}},
        {"quoted then comment keeps quotes", "KEY='a' # note", {{"KEY", "'a'"}}},
        {"one double quote alone", "KEY=\"", {{"KEY", "\""}}},
        {"mismatched quotes kept", "KEY=\"a'", {{"KEY", "\"a'"}}},
        {"backslashes stay", R"(KEY="a\nb\"")", {{"KEY", R"(a\nb\")"}}},
        {"duplicates kept in order", "A=1\nB=x\nA=2", {{"A", "1"}, {"B", "x"}, {"A", "2"}}},
        {"CR LF lines", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"other newlines", "A=1\rB=2\u2028C=3\u0085D=4", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        {"keys are not validated", "MY KEY=1\n$x=2", {{"MY KEY", "1"}, {"$x", "2"}}},
        {"export needs its one blank", "exportKEY=1\nexport\tK=2", {{"exportKEY", "1"}, {"export\tK", "2"}}},
        {"quoted non-ASCII", "K=\"Åland\"", {{"K", "Åland"}}},
        {"a quote joined by a combining mark is no quote", "K=\"a\"\xCC\x81", {{"K", "\"a\"\xCC\x81"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretTemplate::parseEnvFile(c.text), c.want);
    }
}

}  // namespace
}  // namespace quenvar
