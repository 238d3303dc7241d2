/*
 * Checks how qvr reads its command line before and around a command: taking options out of the
 * words, parsing numbers, global flags, help, unknown words and output form. The first two tests
 * call the cli functions directly; the others run the program against a StubApi with queued
 * replies. Where a command must be settled locally, the stub gets no replies and its request list
 * must stay empty.
 */
#include "Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected help is read from the source tree at run time, so a change to the help text needs
// the same change in help.txt.
std::string helpText() { return readBytes(std::filesystem::path(QUENVAR_SOURCE_DIR) / "tests/data/cli/help.txt"); }

// Serves both as the status reply and as the version source; its members give the values in the
// expected table and JSON output.
const std::string kStatusUnlocked = R"({"app":"Quenvar","autofill":{},"locked":false,"vault":"Personal","version":"1.2"})";

// cli::option returns the value and removes the flag and that value from the words. When nothing
// matches, or the flag is the last word without a value, it returns nullopt and leaves the words
// alone.
TEST(OptionTest, TakesTheEarliestMatchingWordWhicheverAliasItIs) {
    struct Case {
        std::string name;
        // The array behind this list lives as long as kCases, because aggregate initialisation
        // extends it. A Case copied out of the table would not keep it alive.
        std::initializer_list<std::string_view> names;
        Words words;
        std::optional<std::string> value;
        Words left;
    };
    // "--title=A=B" is split at the first equals sign, giving "A=B". "--title=" gives an empty
    // string, which is a value and distinct from nullopt. A repeated flag needs another call: the
    // second --tag and its "b" are still in the words after the first.
    const Case kCases[] = {
        {"short alias before long", {"--out-file", "-o"}, {"-o", "a", "--out-file", "b"}, "a", {"--out-file", "b"}},
        {"equals form keeps later equals", {"--title"}, {"--title=A=B"}, "A=B", {}},
        {"equals form may be empty", {"--title"}, {"x", "--title="}, "", {"x"}},
        {"last word has no value", {"--title"}, {"--title"}, std::nullopt, {"--title"}},
        {"value may start with a dash", {"--words"}, {"--words", "--no-digits"}, "--no-digits", {}},
        {"only one occurrence taken", {"--tag"}, {"--tag", "a", "--tag", "b"}, "a", {"--tag", "b"}},
        {"prefix of another flag is no match", {"--tag"}, {"--tags", "a"}, std::nullopt, {"--tags", "a"}},
        {"absent", {"--vault"}, {"list", "x"}, std::nullopt, {"list", "x"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // option edits the list it is given, so it works on a copy of the constant case.
        Words words = c.words;
        EXPECT_EQ(cli::option(c.names, words), c.value);
        EXPECT_EQ(words, c.left);
    }
}

TEST(WholeNumberTest, OneOptionalSignThenDigitsWithinSixtyFourBits) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> want;
    };
    // The two long numbers sit on either side of the limit: INT64_MAX is accepted and one more
    // gives nullopt instead of wrapping. "007" is decimal 7, and a leading space or a second sign
    // is refused.
    const Case kCases[] = {{"7", 7},          {"+7", 7},          {"-3", -3},          {"007", 7},
                           {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"1.5", std::nullopt},
                           {" 1", std::nullopt}, {"9223372036854775807", INT64_MAX},
                           {"9223372036854775808", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::wholeNumber(c.text), c.want);
    }
}

class StartupTest : public CliTest {};

TEST_F(StartupTest, HelpTextIsPrintedForNoWordsHelpWordsAndHelpAnywhere) {
    // The first entry is an empty command line, and --json alone counts as one too, since the flag
    // is taken out first. In the last entry --help stands before "--", so it belongs to qvr and
    // not to mytool.
    const Words kCases[] = {{},
                            {"--json"},
                            {"help"},
                            {"--help"},
                            {"-h"},
                            {"status", "-h"},
                            {"item", "get", "x", "--help"},
                            {"run", "--json", "--help", "--", "mytool"}};
    for (const Words& words : kCases) {
        SCOPED_TRACE(::testing::PrintToString(words));
        StubApi api;
        const QvrResult r = run(api, words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, helpText());
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(api.requests(), IsEmpty());
    }
}

// The complaint goes to standard error and the help to standard output, with status 1, whereas
// help that was asked for exits with 0.
TEST_F(StartupTest, UnknownCommandWordsAreReportedWithTheHelpText) {
    struct Case {
        Words words;
        std::string word;
    };
    // Command words are case-sensitive, so "Item" is unknown. A leading "--" is itself taken as
    // the command word.
    const Case kCases[] = {{{"Item", "list"}, "Item"},
                           {{"--", "status"}, "--"},
                           {{"frobnicate"}, "frobnicate"},
                           // A global flag without a value stays and becomes the command word.
                           {{"--vault"}, "--vault"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        StubApi api;
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Unknown command “" + c.word + "”.\n\n");
        EXPECT_EQ(r.out, helpText());
        EXPECT_THAT(api.requests(), IsEmpty());
    }
}

TEST_F(StartupTest, UsageLinesOfTheDispatcher) {
    struct Case {
        Words words;
        std::string err;
    };
    const std::string item = "Usage: qvr item list|get|create|edit|delete|share …   (qvr help for details)\n";
    // A missing or unknown action word gives the same usage line, again case-sensitive. "otp" is
    // reported under its main name, totp.
    const Case kCases[] = {{{"item"}, item},
                           {{"items", "show"}, item},
                           {{"item", "List"}, item},
                           {{"get"}, "Usage: qvr get <item> [field]\n"},
                           {{"totp"}, "Usage: qvr totp <item>\n"},
                           {{"otp"}, "Usage: qvr totp <item>\n"}};
    for (const auto& c : kCases) expectRefused(c.words, c.err);
}

TEST_F(StartupTest, FormatFlagsChooseTheOutputForm) {
    const std::string table = "Quenvar 1.2 — unlocked (vault “Personal”)\n";
    // The JSON form is indented by two spaces, although the reply arrives on a single line.
    const std::string json = lines({"{", R"(  "app": "Quenvar",)", R"(  "autofill": {},)", R"(  "locked": false,)",
                                    R"(  "vault": "Personal",)", R"(  "version": "1.2")", "}"});
    struct Case {
        Words words;
        std::string out;
    };
    // An unknown format such as yaml falls back to the table without an error. --json wins over
    // --format table in either order, so the result does not depend on which flag comes last.
    const Case kCases[] = {{{"status"}, table},
                           {{"--format", "yaml", "status"}, table},
                           {{"--format=json", "status"}, json},
                           {{"status", "--json"}, json},
                           {{"--json", "--format", "table", "status"}, json},
                           {{"--format", "table", "--json", "status"}, json},
                           // Global flags are taken only before "--".
                           {{"status", "--", "--json"}, table}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        StubApi api({{200, kStatusUnlocked}});
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(StartupTest, GlobalVaultFlagIsTakenBeforeOrAfterTheCommand) {
    // The flag gives the same query before or after the command, and a space in the vault name is
    // sent as %20. The last case also shows "list" standing for "item list".
    const std::vector<std::pair<Words, std::string>> kCases = {
        {{"item", "list", "--vault", "Work Stuff"}, "GET /v1/items?vault=Work%20Stuff"},
        {{"--vault", "Work Stuff", "item", "list"}, "GET /v1/items?vault=Work%20Stuff"},
        {{"--vault=Work", "list"}, "GET /v1/items?vault=Work"},
    };
    for (const auto& [words, line] : kCases) {
        SCOPED_TRACE(line);
        StubApi api({{200, "[]"}});
        const QvrResult r = run(api, words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre(line));
    }
}

TEST_F(StartupTest, ShortFormsGetAndTotp) {
    {
        // Without a field word, get asks for the field named password and prints its value alone.
        StubApi api({{200, R"({"label":"password","value":"s3cret"})"}});
        const QvrResult r = run(api, {"get", "Mail"});
        EXPECT_EQ(r.out, "s3cret\n");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail/fields/password"));
    }
    {
        StubApi api({{200, R"({"value":"me@example.org"})"}});
        const QvrResult r = run(api, {"--vault", "Work", "get", "Mail", "username"});
        EXPECT_EQ(r.out, "me@example.org\n");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail/fields/username?vault=Work"));
    }
    {
        // The code is fetched in two steps, title to id and then id to code. secondsRemaining is
        // not printed.
        StubApi api({{200, R"({"id":"ID-1","title":"Mail"})"}, {200, R"({"code":"123456","secondsRemaining":12})"}});
        const QvrResult r = run(api, {"totp", "Mail"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "123456\n");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "GET /v1/items/ID-1/totp"));
    }
}

TEST_F(StartupTest, AFailedWriteToStandardOutputIsAnError) {
    struct Case {
        // One string rather than a word list, because the shell splits it.
        std::string words;
        std::vector<Reply> replies;
    };
    // Covers plain output, output made without any request, and JSON.
    const Case kCases[] = {{"generate", {{200, R"({"password":"Abc-123"})"}}},
                           {"completion bash", {}},
                           {"--json item list", {{200, R"([{"id":"A1","title":"Mail"}])"}}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.words);
        StubApi api(c.replies);
        // With sh -c the argument after the script becomes $0, here the path of qvr; quoting it
        // keeps a path with spaces in one piece. /dev/full fails writes with "no space left", so
        // the error appears without filling a disk.
        const QvrResult r = runProgram("/bin/sh", {"-c", "\"$0\" " + c.words + " > /dev/full", qvrBinary().string()},
                                       environment(api), "", home_.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot write to standard output: No space left on device\n");
    }
}

TEST_F(StartupTest, VersionAsksTheRunningApp) {
    struct Case {
        std::string name;
        Reply reply;
        std::string out;
    };
    // The body decides, not the HTTP status: a 500 with a version member still prints it. An
    // answer without a usable version is reported as not running, yet exits with 0.
    const Case kCases[] = {
        {"version text", {200, kStatusUnlocked}, "qvr 1.2\n"},
        {"status not looked at", {500, R"({"version":"9"})"}, "qvr 9\n"},
        {"no version member", {200, R"({"locked":true})"}, "qvr (app not running)\n"},
        {"not JSON", {200, "hello"}, "qvr (app not running)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api({c.reply});
        const QvrResult r = run(api, {"--json", "version"}, {{"QVR_TOKEN", std::nullopt}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // An ASSERT, because the next line indexes the first request and must not run on an empty
        // list.
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_FALSE(api.requests()[0].hasHeader("authorization"));
    }
    StubApi api;
    // When no connection can be made the outcome differs from an unusable answer: status 3, a
    // message on standard error and nothing on standard output.
    const QvrResult r = run(api, {"--version"}, {{"QVR_URL", deadBase()}});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, ::testing::StartsWith("Quenvar isn't running ("));
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quenvar::testing
