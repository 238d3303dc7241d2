/*
 * Drives the qvr command line through deleting and sharing items, fetching documents and listing
 * vaults, and holds it to exact output, exit status, request lines and file modes. A test gives a
 * StubApi its replies in the order the requests are expected, runs the words, then compares the
 * result with what the stub recorded. Commands that act on an item use two replies: the lookup by
 * title, then the action by the id the lookup returned. Written files land in home_, or in a
 * TempDir where their number matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"
#include "text/Base64.h"

namespace quenvar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The lookup reply that comes first for commands naming an item. Its id differs from the title, so
// the second request line shows whether the command went on with the id or with the typed word.
const Reply kItem{200, R"({"id":"ID-9","title":"Mail"})"};

// fileName and expiresAt are pasted in as raw JSON, so a caller supplies the quotes itself. That
// lets a case send null or the number 7 where a string is expected.
std::string shareReply(const std::string& content, const std::string& fileName = R"("Mail.qvrshare")",
                       const std::string& expiresAt = "null") {
    return R"({"contentBase64":")" + text::base64Encode(content) + R"(","fileName":)" + fileName +
           R"(,"passphrase":"four-lower-case-words","expiresAt":)" + expiresAt + "}";
}

class ShareDocumentVaultTest : public CliTest {};

TEST_F(ShareDocumentVaultTest, DeleteMovesTheItemToTheTrashById) {
    StubApi api({kItem, {200, R"({"id":"ID-9","title":"Mail","trashed":true})"}});
    const QvrResult r = run(api, {"item", "rm", "Mail", "--vault", "Work"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved “Mail” to Trash (restore it in Quenvar within 30 days).\n");
    // The vault narrows the lookup alone; the DELETE names the item by id and carries no query.
    EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail?vault=Work", "DELETE /v1/items/ID-9"));
    EXPECT_EQ(api.requests()[1].body, "");

    StubApi json({kItem, {200, R"({"id":"ID-9","title":"Mail","trashed":true})"}});
    // Both sides are parsed before comparing, so member order and spacing in the printed JSON do
    // not matter.
    EXPECT_EQ(json::parse(run(json, {"--json", "item", "trash", "Mail"}).out),
              json::parse(R"({"id":"ID-9","title":"Mail","trashed":true})"));

    // --vault and W are taken as a flag and its value, which leaves no item word after delete.
    StubApi none;
    const QvrResult usage = run(none, {"item", "delete", "--vault", "W"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "Usage: qvr item delete <item>\n");

    // The raw string needs the J delimiter because its text contains a parenthesis followed by a
    // quote, which would end a plain raw string early.
    StubApi ambiguous({{409, R"J({"error":"Several items match “M”: Mail (1), Maps (2)"})J"}});
    const QvrResult several = run(ambiguous, {"item", "delete", "M"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err, "Several items match “M”: Mail (1), Maps (2)\n");
    // An ambiguous title stops after the lookup; no DELETE may follow.
    EXPECT_THAT(ambiguous.lines(), ElementsAre("GET /v1/items/M"));
}

TEST_F(ShareDocumentVaultTest, ShareExpiryValues) {
    struct Case {
        std::string value;
        std::string body;
    };
    // A number may carry a sign and the letter d. "1d2d" gives 12, the digits joined, not the sum
    // 3. Zero and negative counts go to the API as they are. Text that gives no number, such as
    // "7D" or "7 days", leaves expiresDays out of the body and the command still exits with 0.
    const Case kCases[] = {{"7", R"({"expiresDays":7})"}, {"7d", R"({"expiresDays":7})"}, {"+7", R"({"expiresDays":7})"},
                           {"1d2d", R"({"expiresDays":12})"}, {"0", R"({"expiresDays":0})"}, {"-1", R"({"expiresDays":-1})"},
                           {"7 days", "{}"}, {"7D", "{}"}, {"", "{}"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        StubApi api({kItem, {200, shareReply("sealed")}});
        // The same output name is used in every round, so from the second round on the command
        // also has to replace an existing file.
        const QvrResult r = run(api, {"item", "share", "Mail", "--expires-in", c.value, "-o", "out.qvrshare"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "POST /v1/items/ID-9/share"));
        EXPECT_EQ(api.requests()[1].body, c.body);
    }
}

TEST_F(ShareDocumentVaultTest, ShareWritesTheFileOwnerOnlyAndReportsThePassphrase) {
    // The expiry is passed with its own JSON quotes; with the default null the report has no
    // Expires line.
    StubApi api({kItem, {200, shareReply("sealed bytes", R"("Mail.qvrshare")", R"("2030-01-08T00:00:00Z")")}});
    const QvrResult r = run(api, {"item", "share", "Mail", "--passphrase", "my words", "--expires", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The passphrase shown is the one in the reply, not the "my words" given on the command line.
    EXPECT_EQ(r.out, lines({"Wrote Mail.qvrshare",
                            "Passphrase: four-lower-case-words   (send it over a different channel than the file)",
                            "Expires:    2030-01-08T00:00:00Z"}));
    // Compared as text, so member order counts here: expiresDays comes before passphrase.
    EXPECT_EQ(api.requests()[1].body, R"({"expiresDays":7,"passphrase":"my words"})");
    EXPECT_EQ(readBytes(home_ / "Mail.qvrshare"), "sealed bytes");
    EXPECT_EQ(modeOf(home_ / "Mail.qvrshare"), 0600u);
}

// The name suggested by the reply is used just when it is a plain file name. A name with a slash,
// "." or "..", an empty name, one with a zero character, null or a non-string falls back to
// item.qvrshare, while the command still succeeds.
TEST_F(ShareDocumentVaultTest, ShareUsesTheSuggestedNameOnlyAsAPlainFileName) {
    struct Case {
        std::string fileName;  // JSON
        std::string written;
    };
    const Case kCases[] = {{R"("Mail.qvrshare")", "Mail.qvrshare"},
                           {R"("..\/..\/evil.qvrshare")", "item.qvrshare"},
                           {R"("\/tmp\/evil.qvrshare")", "item.qvrshare"},
                           {R"("sub\/x.qvrshare")", "item.qvrshare"},
                           {R"("..")", "item.qvrshare"},
                           {R"(".")", "item.qvrshare"},
                           {R"("")", "item.qvrshare"},
                           {R"("a\u0000b")", "item.qvrshare"},
                           {"null", "item.qvrshare"},
                           {"7", "item.qvrshare"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fileName);
        // A fresh directory for each name keeps the file count below from including an earlier
        // round's file.
        TempDir dir;
        StubApi api({kItem, {200, shareReply("sealed", c.fileName)}});
        const QvrResult r = runQvr({"item", "share", "Mail"}, environment(api), "", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // Cuts the report at its first line, since the passphrase line follows it.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Wrote " + c.written);
        EXPECT_EQ(readBytes(dir / c.written), "sealed");
        // A default-constructed directory_iterator is the end, so the distance is the number of
        // entries. One entry means that nothing but the expected file was left in the directory.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    }
}

TEST_F(ShareDocumentVaultTest, ShareJsonAndStandardOutput) {
    {
        StubApi api({kItem, {200, shareReply("sealed")}});
        const QvrResult r = run(api, {"--json", "item", "share", "Mail", "--out-file", "x.qvrshare"});
        // "file" holds the path given with --out-file, not the name from the reply, and expiresAt
        // stays in the object as null.
        EXPECT_EQ(json::parse(r.out),
                  json::parse(R"({"expiresAt":null,"file":"x.qvrshare","passphrase":"four-lower-case-words"})"));
    }
    {
        // The file alone on standard output; the report on standard error.
        StubApi api({kItem, {200, shareReply("sealed\x01\xFF bytes")}});
        const QvrResult r = run(api, {"item", "share", "Mail", "-o", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The sealed bytes pass through unchanged, with no line break added. The space after \xFF
        // matters in the literal: a hex escape takes all hex digits that follow, so a "b" directly
        // behind it would be swallowed.
        EXPECT_EQ(r.out, "sealed\x01\xFF bytes");
        EXPECT_EQ(r.err, lines({"Wrote -", "Passphrase: four-lower-case-words   (send it over a different channel than the file)"}));
    }
}

TEST_F(ShareDocumentVaultTest, ShareRefusals) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Reply> replies;
        std::string err;
    };
    // The first case has no replies because usage is checked before any request. In the line-break
    // case \n is a JSON escape, so the reply itself parses and it is the Base64 text that is
    // refused.
    const Case kCases[] = {
        {"no item", {"item", "share", "--passphrase", "p"}, {},
         "Usage: qvr item share <item> [--out-file F.qvrshare] [--expires-in 7] [--passphrase P]\n"},
        {"content missing", {"item", "share", "Mail"}, {kItem, {200, R"({"fileName":"a"})"}}, "Bad share reply.\n"},
        {"content with a line break", {"item", "share", "Mail"}, {kItem, {200, R"({"contentBase64":"c2Vh\nbGVk"})"}},
         "Bad share reply.\n"},
        {"unwritable path", {"item", "share", "Mail", "-o", "missing-dir/x.qvrshare"}, {kItem, {200, shareReply("s")}},
         "Cannot write missing-dir/x.qvrshare: No such file or directory\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // Nothing may reach standard output on failure. For the unwritable path this means that
        // the passphrase is not reported for a file that was never written.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ShareDocumentVaultTest, DocumentGoesToStandardOutputOrAnOwnerOnlyFile) {
    // The length is given because construction from a plain literal would stop at the zero byte
    // after the line break. The 20 bytes are the 19 written characters plus the literal's own
    // terminating zero, so the data both contains and ends with a zero byte.
    const std::string pdf = std::string("%PDF-1.7\n\x00\x01\xFE binary", 20);
    const std::string reply = R"({"itemId":"ID-9","label":"report","fileName":"report.pdf","contentBase64":")" +
                              text::base64Encode(pdf) + R"(","size":20})";
    {
        StubApi api({kItem, {200, reply}});
        const QvrResult r = run(api, {"doc", "get", "Mail"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, pdf);
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "GET /v1/items/ID-9/document"));
    }
    {
        // An existing file with a wider mode shows that writing replaces the content and also
        // narrows the mode to 0600, rather than keeping 0644.
        writeBytes(home_ / "report.pdf", "old");
        std::filesystem::permissions(home_ / "report.pdf", std::filesystem::perms(0644));
        StubApi api({kItem, {200, reply}});
        const QvrResult r = run(api, {"--json", "document", "get", "Mail", "--out-file", "report.pdf", "--field", "Report File"});
        EXPECT_EQ(r.status, 0) << r.err;
        // With a file as target the report goes to standard error, and --json does not change
        // that.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Wrote report.pdf (20 bytes, report.pdf)\n");
        EXPECT_EQ(readBytes(home_ / "report.pdf"), pdf);
        EXPECT_EQ(modeOf(home_ / "report.pdf"), 0600u);
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/items/Mail", "GET /v1/items/ID-9/document?field=Report%20File"));
    }
}

TEST_F(ShareDocumentVaultTest, DocumentRefusals) {
    const std::string usage = "Usage: qvr document get <item> [--out-file F] [--field label]\n";
    struct Case {
        std::string name;
        Words words;
        std::vector<Reply> replies;
        std::string err;
    };
    // "document" needs the word get before the item. The first three cases have no replies because
    // they end at the usage text; for a 404 the API's error text is printed as it came.
    const Case kCases[] = {
        {"no words", {"document"}, {}, usage},
        {"item given directly", {"document", "Mail"}, {}, usage},
        {"no item", {"doc", "get", "-o", "x"}, {}, usage},
        {"no content", {"doc", "get", "Mail"}, {kItem, {200, R"({"fileName":"a"})"}}, "No file content.\n"},
        {"no file", {"doc", "get", "Mail"}, {kItem, {404, R"({"error":"“Mail” has no attached file."})"}},
         "“Mail” has no attached file.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StubApi api(c.replies);
        const QvrResult r = run(api, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ShareDocumentVaultTest, VaultListAndGet) {
    // Work has no items member, which the table must show as 0.
    const std::string vaults = R"([{"id":"V1","name":"Personal","items":12},{"id":"V2","name":"Work"}])";
    // The bare command, its plural and ls are the same listing, and a surplus word is ignored.
    for (const Words& words : {Words{"vault"}, Words{"vaults", "list"}, Words{"vault", "ls", "extra"}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        StubApi api({{200, vaults}});
        const QvrResult r = run(api, words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, lines({"ID  NAME      ITEMS", "V1  Personal  12", "V2  Work      0"}));
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/vaults"));
    }
    {
        StubApi api({{200, R"({"id":"V1","name":"Personal","items":12,"travelSafe":true})"}});
        const QvrResult r = run(api, {"vault", "get", "My Vault"});
        // Values line up one space after the longest label, "travelSafe:", and true is printed as
        // 1.
        EXPECT_EQ(r.out, lines({"id:         V1", "name:       Personal", "items:      12", "travelSafe: 1"}));
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/vaults/My%20Vault"));
    }
    {
        StubApi api({{200, R"({"id":"V1","name":"Personal"})"}});
        const QvrResult r = run(api, {"vault", "get", "Personal"});
        // Members absent from the reply keep their label with an empty value, unlike the 0 in the
        // listing.
        EXPECT_EQ(r.out, lines({"id:         V1", "name:       Personal", "items:      ", "travelSafe: "}));
        EXPECT_THAT(api.lines(), ElementsAre("GET /v1/vaults/Personal"));
    }
    {
        StubApi api({{200, vaults}});
        EXPECT_EQ(json::parse(run(api, {"--json", "vault"}).out), json::parse(vaults));
    }
    // Both refusals share this stub, so the empty request list at the end covers the two of them.
    StubApi api;
    EXPECT_EQ(run(api, {"vault", "get"}).err, "Usage: qvr vault get <vault>\n");
    EXPECT_EQ(run(api, {"vault", "delete"}).err, "Usage: qvr vault list | qvr vault get <vault>\n");
    EXPECT_THAT(api.requests(), IsEmpty());
}

}  // namespace
}  // namespace quenvar::testing
