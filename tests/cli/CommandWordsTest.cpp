// The words a command does not take are refused before anything is sent; the leniencies of the
// word readers stay.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"

namespace quenvar::testing {
namespace {

// Inherits home, stub environment and expectRefused from CliTest and adds nothing; it only gives
// these tests a suite name of their own.
class CommandWordsTest : public CliTest {};

// A refusal is checked as a whole by expectRefused: status 1, the exact error text, nothing on
// stdout and no request at the stub. The expected command is the full name even when an alias was
// typed, so "items add" is reported as “qvr item create” and "doc get" as “qvr document get”.
TEST_F(CommandWordsTest, UnknownOptionsAndStrayItemWordsAreRefusedBeforeAnyRequest) {
    struct Case {
        Words words;
        std::string err;
    };
    // Builds the complete stderr text with its curly quotes and final line break, because
    // expectRefused compares for equality. `word` is the option exactly as typed, including a
    // "=value" part.
    const auto unknown = [](std::string_view word, std::string_view command) {
        return "Unknown option “" + std::string(word) + "” for “" + std::string(command) + "”. See “qvr help”.\n";
    };
    // `takes` is the phrase for what the command accepts, such as "one item" or "one reference".
    // It differs per command, so each row passes its own.
    const auto unexpected = [](std::string_view word, std::string_view command, std::string_view takes) {
        return "Unexpected word “" + std::string(word) + "” for “" + std::string(command) + "”, which takes " +
               std::string(takes) + ". See “qvr help”.\n";
    };
    // The row with "--reveal=yes" shows that a plain flag does not accept the "name=value" form.
    // In "item edit Mail username=me Forum" the assignment does not count as a stray word, so
    // Forum is the one named. A word after "--" is still counted: "item get Mail -- Forum" has two
    // item words and is refused.
    const Case kCases[] = {
        {{"item", "create", "--title", "T", "--gen"}, unknown("--gen", "qvr item create")},
        {{"item", "create", "--titel", "Forum", "password=P"}, unknown("--titel", "qvr item create")},
        {{"items", "add", "--generate-pasword"}, unknown("--generate-pasword", "qvr item create")},
        {{"generate", "--lenght", "32"}, unknown("--lenght", "qvr generate")},
        {{"item", "get", "Mail", "--revael"}, unknown("--revael", "qvr item get")},
        {{"item", "get", "--reveal=yes", "Mail"}, unknown("--reveal=yes", "qvr item get")},
        {{"--json", "item", "get", "Mail", "-r"}, unknown("-r", "qvr item get")},
        {{"item", "edit", "Mail", "--pasword", "x"}, unknown("--pasword", "qvr item edit")},
        {{"item", "share", "Mail", "--expire", "3"}, unknown("--expire", "qvr item share")},
        {{"doc", "get", "--out", "f", "Doc"}, unknown("--out", "qvr document get")},
        {{"list", "--tgas", "work"}, unknown("--tgas", "qvr list")},
        {{"vault", "ls", "--all"}, unknown("--all", "qvr vault list")},
        {{"status", "--verbose"}, unknown("--verbose", "qvr status")},
        {{"version", "--short"}, unknown("--short", "qvr version")},
        {{"mcp", "--port", "1"}, unknown("--port", "qvr mcp")},
        {{"inject", "-i", "in", "-x"}, unknown("-x", "qvr inject")},
        {{"run", "--mask", "--", "true"}, unknown("--mask", "qvr run")},
        {{"pair", "CODE", "--nam", "N"}, unknown("--nam", "qvr pair")},
        {{"totp", "Mail", "--reveal"}, unknown("--reveal", "qvr totp")},
        {{"item", "delete", "Mail", "Forum"}, unexpected("Forum", "qvr item delete", "one item")},
        {{"item", "rm", "--vault", "Work", "Mail", "Forum"}, unexpected("Forum", "qvr item delete", "one item")},
        {{"item", "get", "Mail", "Forum", "--reveal"}, unexpected("Forum", "qvr item get", "one item")},
        {{"item", "get", "Mail", "--", "Forum"}, unexpected("Forum", "qvr item get", "one item")},
        {{"item", "edit", "Mail", "username=me", "Forum"}, unexpected("Forum", "qvr item edit", "one item")},
        {{"item", "share", "Mail", "Other"}, unexpected("Other", "qvr item share", "one item")},
        {{"document", "get", "Doc", "Other"}, unexpected("Other", "qvr document get", "one item")},
        {{"totp", "Mail", "Other"}, unexpected("Other", "qvr totp", "one item")},
        {{"read", "qvr://Mail/password", "qvr://Other/password"},
         unexpected("qvr://Other/password", "qvr read", "one reference")},
        {{"get", "Mail", "password", "extra"}, unexpected("extra", "qvr get", "one item and a field")},
    };
    for (const auto& c : kCases) expectRefused(c.words, c.err);
}

// A row counts as taken when its first request reaches the stub and neither refusal text is on
// stderr. The exit status of these runs is not part of the check.
TEST_F(CommandWordsTest, LenientWordsAreStillTaken) {
    struct Case {
        Words words;
        std::string firstRequest;
    };
    const std::string item = R"({"id":"ID-1","title":"Mail"})";
    // An option swallows the next word even if that looks like a flag: in "--notes --reveal
    // user=me" the note is "--reveal", user=me stays an assignment and Mail the item, so the
    // lookup of Mail goes out. The query has its own order: "--tag=a --category=login" is sent as
    // category first, then tags.
    const Case kCases[] = {
        // Assignments, and an option's value whatever it looks like.
        {{"item", "create", "label=value", "--title", "-T-", "section.x=y"}, "POST /v1/items"},
        {{"item", "edit", "Mail", "--notes", "--reveal", "user=me"}, "GET /v1/items/Mail"},
        // An option left without its value, and a global flag given twice or without its value.
        {{"item", "get", "Mail", "--fields"}, "GET /v1/items/Mail"},
        {{"--format", "json", "item", "get", "Mail", "--format", "table"}, "GET /v1/items/Mail"},
        {{"whoami", "--vault"}, "GET /v1/whoami"},
        // The "name=value" form of an option that takes a value; aliases of options.
        {{"item", "list", "--tag=a", "--category=login"}, "GET /v1/items?category=login&tags=a"},
        {{"document", "get", "Mail", "-o", "-", "--file", "scan.pdf"}, "GET /v1/items/Mail"},
        // Words after "--" are no options.
        {{"list", "--", "-x"}, "GET /v1/items"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // Answers by target, so one handler serves every row: the bare collection gives an empty
        // list, or the new item with 201 for a POST, and other paths give the item object. Testing
        // for "/v1/items?" or the exact path keeps "/v1/items/Mail" out of the list branch.
        StubApi api([&](const StubApi::Request& request) -> Reply {
            if (request.target.starts_with("/v1/items?") || request.target == "/v1/items") {
                return {request.method == "POST" ? 201 : 200, request.method == "POST" ? item : "[]"};
            }
            return {200, item};
        });
        const QvrResult r = run(api, c.words);
        // Has to be fatal, since front() on an empty list is undefined.
        ASSERT_FALSE(api.lines().empty()) << r.err;
        EXPECT_EQ(api.lines().front(), c.firstRequest);
        // Searches stderr instead of comparing it with an empty text, so other messages there do
        // not fail a row.
        EXPECT_EQ(r.err.find("Unknown option"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Unexpected word"), std::string::npos) << r.err;
    }
    // Words after the shell name of completion are ignored.
    const QvrResult r = runQvr({"completion", "bash", "--extra", "words"}, {});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace quenvar::testing
