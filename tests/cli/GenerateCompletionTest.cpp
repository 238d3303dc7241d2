/*
 * Runs `qvr generate` against a stub API and `qvr completion` without one, and judges both by exit
 * status, output and the requests made. The generate tests script the stub's replies and compare
 * the posted JSON as text, so key order counts. The completion tests compare each script with a
 * golden file and count line patterns in the fish script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GenerateTest : public CliTest {};

// An option that was not given is left out of the body, so a bare "generate" posts "{}".
TEST_F(GenerateTest, SendsOnlyTheOptionsGiven) {
    struct Case {
        Words words;
        std::string body;
    };
    // A value that is no number falls back to a default that is still sent: "--length x --words
    // abc" gives length 20 and words 4, and "--words=" also gives 4. A number is passed on as it
    // is, even -3. Keys come in the order words, length, symbols, digits, whatever order was
    // typed.
    const Case kCases[] = {
        {{"generate"}, "{}"},
        {{"generate", "--words", "5"}, R"({"words":5})"},
        {{"gen", "--length=32", "--no-symbols"}, R"({"length":32,"symbols":false})"},
        {{"gen", "--no-digits", "--no-symbols", "--length", "x", "--words", "abc"},
         R"({"words":4,"length":20,"symbols":false,"digits":false})"},
        {{"gen", "--words="}, R"({"words":4})"},
        {{"gen", "--words", "-3"}, R"({"words":-3})"},
        {{"gen", "--words"}, "{}"},
        // The flag after --words is its value, so digits stay on.
        {{"gen", "--words", "--no-digits"}, R"({"words":4})"},
        {{"gen", "stray", "words"}, "{}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        StubApi api({{200, R"({"password":"Abc-123"})"}});
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Abc-123\n");
        // Fatal, because the next lines index the first request.
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_EQ(api.lines()[0], "POST /v1/generate");
        EXPECT_EQ(api.requests()[0].body, c.body);
    }
}

// The stub hands out its two replies in turn, one per run. The second is an array without a
// password, which prints as an empty line.
TEST_F(GenerateTest, JsonFormAndReplyWithoutPassword) {
    StubApi api({{200, R"({"password":"Abc-123"})"}, {200, "[]"}});
    EXPECT_EQ(run(api, {"--json", "generate"}).out, lines({"{", R"(  "password": "Abc-123")", "}"}));
    EXPECT_EQ(run(api, {"generate"}).out, "\n");
}

// The nullopt takes QVR_TOKEN out of the environment that the fixture builds. The tool then stops
// with status 2 by itself, before the stub sees a request.
TEST_F(GenerateTest, NeedsAToken) {
    StubApi api;
    const QvrResult r = run(api, {"generate"}, {{"QVR_TOKEN", std::nullopt}});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(api.requests(), IsEmpty());
}

class CompletionTest : public CliTest {};

// Reads the expected script byte for byte, for example completion.zsh, so a change to a script
// needs the same change in its golden file.
std::string golden(const std::string& name) {
    return readBytes(std::filesystem::path(QUENVAR_SOURCE_DIR) / "tests/data/cli" / name);
}

// QVR_URL points at a port where nothing listens, so the run has to succeed without a server.
TEST_F(CompletionTest, ScriptsAreTheGoldenTextsAndNeedNoServer) {
    for (const std::string shell : {"zsh", "bash", "fish"}) {
        SCOPED_TRACE(shell);
        const QvrResult r = runQvr({"completion", shell, "ignored"}, {{"QVR_URL", deadBase()}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, golden("completion." + shell));
        EXPECT_EQ(r.err, "");
    }
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The totals follow the command set: 18 lines for first words and 12 for sub-words, so adding a
// command changes them. A global "complete -c qvr -f" would turn file names off everywhere, while
// the ten file options ask for them with -F.
TEST_F(CompletionTest, FishScriptHasALineForEveryWordAndSubWordAndNoGlobalNoFiles) {
    const QvrResult r = runQvr({"completion", "fish"}, {});
    EXPECT_EQ(occurrences(r.out, "-n '__qvr_position 1' -f -a "), 18u);
    EXPECT_EQ(occurrences(r.out, "-n '__qvr_position 2; and __qvr_command "), 12u);
    EXPECT_EQ(occurrences(r.out, "complete -c qvr -f\n"), 0u);
    // File options take file names.
    EXPECT_EQ(occurrences(r.out, " -r -F\n"), 10u);
}

// Shell names are matched with their case, so "ZSH" gets the usage text just as a missing or
// unknown shell does.
TEST_F(CompletionTest, OtherShellsGetTheUsageText) {
    for (const Words& words : {Words{"completion"}, Words{"completion", "ZSH"}, Words{"completion", "powershell"}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const QvrResult r = runQvr(words, {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Usage: qvr completion zsh|bash|fish   (e.g. `qvr completion zsh > ~/.zfunc/_qvr`)\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace quenvar::testing
