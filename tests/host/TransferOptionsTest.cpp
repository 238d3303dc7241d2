// The words of import, export and open-share, and the vault lock that keeps a second writer off.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostOptions.h"
#include "Transfer.h"
#include "VaultLock.h"
#include "support/TempDir.h"

namespace quenvar::host {
namespace {

using Words = std::vector<std::string>;

// Checks how words become transfer commands by two routes: parseArguments() for a process's
// command line, and splitCommandLine() followed by parseTransferArguments() for a line typed into
// a running serve. commandWords() goes the other way, and its output has to survive the second
// route unchanged. The final test covers the lock that admits one holder per vault. This helper
// supplies HOME and no other variable, so default paths come out the same on any machine.
std::optional<std::string> noEnvironment(const std::string& name) {
    if (name == "HOME") return "/home/someone";
    return std::nullopt;
}

TEST(TransferOptionsTest, CommandLineFlagsOfEachCommand) {
    // Mixes both spellings of a flag, "--source chromecsv" and "--vault-name=Work", after the file
    // name.
    Command c = parseArguments({"import", "x.csv", "--source", "chromecsv", "--vault-name=Work", "--vault", "v.json",
                                "--password-file", "p", "--secret-key-file", "k"},
                               noEnvironment);
    ASSERT_EQ(c.kind, Command::Kind::transfer);
    EXPECT_EQ(c.transfer.vault, "v.json");
    EXPECT_EQ(c.transfer.passwordFile, std::filesystem::path("p"));
    EXPECT_EQ(c.transfer.secretKeyFile, std::filesystem::path("k"));
    // std::get throws if another command's arguments were stored. The reference points into c and
    // must not be used once c is assigned again below.
    const auto& import = std::get<ImportArgs>(c.transfer.args);
    EXPECT_EQ(import.file, "x.csv");
    EXPECT_EQ(import.source, ImportSource::chromeCSV);  // letter case does not matter
    EXPECT_EQ(import.vaultName, "Work");

    c = parseArguments({"export", "--out", "e.json", "--format", "json"}, noEnvironment);
    // Without --vault the path is built from HOME.
    EXPECT_EQ(c.transfer.vault, "/home/someone/.local/share/Quenvar/vault.json");
    const auto& exported = std::get<ExportArgs>(c.transfer.args);
    EXPECT_EQ(exported.format, ExportFormat::json);
    EXPECT_EQ(exported.out, "e.json");

    c = parseArguments({"open-share", "s.qvrshare", "--passphrase-file", "f"}, noEnvironment);
    const auto& share = std::get<OpenShareArgs>(c.transfer.args);
    EXPECT_EQ(share.file, "s.qvrshare");
    EXPECT_EQ(share.passphraseFile, std::filesystem::path("f"));

    // Help wins over the missing file name; "import" by itself is a usage error in the next test.
    EXPECT_EQ(parseArguments({"import", "--help"}, noEnvironment).kind, Command::Kind::help);
}

TEST(TransferOptionsTest, BadCommandLinesAreUsageErrors) {
    // The cases cover a missing or extra file, an unknown source or format, a flag that belongs to
    // another command, and an export without its format or its output. "chrome" fails although
    // "chromecsv" is accepted, so a source name can't be shortened. The last case keeps a password
    // from being given as a command-line word.
    const Words kCases[] = {
        {"import"},
        {"import", "a.csv", "b.csv"},
        {"import", "a.csv", "--source", "chrome"},
        {"import", "a.csv", "--out", "x"},
        {"export", "--out", "x"},
        {"export", "--format", "xml", "--out", "x"},
        {"export", "--format", "csv"},
        {"export", "file", "--format", "csv", "--out", "x"},
        {"open-share", "s", "--source", "genericCSV"},
        {"import", "a.csv", "--password", "secret"},
    };
    for (const Words& w : kCases) {
        SCOPED_TRACE(w.size() > 1 ? w[0] + " " + w[1] : w[0]);
        EXPECT_THROW(parseArguments(w, noEnvironment), UsageError);
    }
}

TEST(TransferOptionsTest, TypedIntoServeTheVaultFlagsAreNotTaken) {
    // Passing false selects the rules for typed lines, under which --vault is refused.
    EXPECT_THROW(parseTransferArguments({"import", "a.csv", "--vault", "other.json"}, false), UsageError);
    const auto args = parseTransferArguments({"import", "a.csv"}, false);
    EXPECT_EQ(std::get<ImportArgs>(args).file, "a.csv");
}

TEST(TransferOptionsTest, ConsoleLinesSplitAtBlanksWithQuotes) {
    struct Case {
        std::string line;
        Words want;
    };
    // Neighbouring quoted pieces join into one word: 'it' and 's.csv' give its.csv, so a doubled
    // quote is not an escape. An empty pair of quotes still makes a word, whereas an empty line
    // makes none. Runs of spaces and tabs count as one separator.
    const Case kCases[] = {
        {"import  a.csv\t--source x", {"import", "a.csv", "--source", "x"}},
        {"import \"My Passwords.csv\"", {"import", "My Passwords.csv"}},
        {"import 'it''s.csv'", {"import", "its.csv"}},
        {"import My\\ Passwords.csv", {"import", "My Passwords.csv"}},
        {"import \"say \\\"hi\\\".csv\"", {"import", "say \"hi\".csv"}},
        {"import ''", {"import", ""}},
        {"", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.want);
    }
    // A quote left open is an error, not a word that runs to the end of the line.
    EXPECT_THROW(splitCommandLine("import \"open"), UsageError);
}

TEST(TransferOptionsTest, TheCommandToTypeInServeReadsBackTheSameFileName) {
    // After the plain one, each name holds a character that splitCommandLine() treats specially: a
    // space, either quote, a backslash or a tab.
    for (const std::string name : {"plain.csv", "My Passwords.csv", "it's.csv", "say \"hi\".csv", "back\\slash.csv",
                                   "tab\there.csv"}) {
        SCOPED_TRACE(name);
        const TransferArgs kArgs[] = {ImportArgs{name, std::nullopt, std::nullopt},
                                      ExportArgs{ExportFormat::json, name},
                                      OpenShareArgs{name, std::nullopt, std::nullopt}};
        for (const TransferArgs& args : kArgs) {
            // Unless commandWords() quotes the name, "My Passwords.csv" would split into two words
            // and parse as an extra file.
            const Words words = splitCommandLine(commandWords(args));
            ASSERT_FALSE(words.empty());
            const TransferArgs typed = parseTransferArguments(words, false);
            if (const auto* a = std::get_if<ExportArgs>(&typed)) {
                EXPECT_EQ(a->out, name);
            } else if (const auto* a = std::get_if<ImportArgs>(&typed)) {
                EXPECT_EQ(a->file, name);
            } else {
                EXPECT_EQ(std::get<OpenShareArgs>(typed).file, name);
            }
        }
    }
}

TEST(VaultLockTest, OneHolderAtATimeAndFreeAgainOnceReleased) {
    testing::TempDir dir;
    const auto vault = dir / "vault.json";
    auto first = VaultLock::tryAcquire(vault);
    ASSERT_TRUE(first);
    // The refusal is an empty result, not an exception, and holds even within one process.
    EXPECT_FALSE(VaultLock::tryAcquire(vault));  // another open file description: refused
    // The lock has a file of its own; vault.json is never created in this test, so locking doesn't
    // need the vault to exist.
    EXPECT_TRUE(std::filesystem::exists(VaultLock::lockPath(vault)));
    first.reset();
    EXPECT_TRUE(VaultLock::tryAcquire(vault));
    // Failing to create the lock file throws, which keeps it distinct from a vault that someone
    // else holds.
    EXPECT_THROW(VaultLock::tryAcquire(dir / "missing-dir" / "vault.json"), std::system_error);
}

}  // namespace
}  // namespace quenvar::host
