// The words of import, export and open-share, on the command line and typed into serve.

#include <algorithm>

#include "HostOptions.h"
#include "text/Unicode.h"

namespace quenvar::host {
namespace {

// Case is ignored when matching. Both the match and the list in the error come from
// allImportSources(), so a new source needs no change here.
ImportSource sourceValue(const std::string& text) {
    for (ImportSource s : allImportSources()) {
        if (text::equalsIgnoringCase(rawValue(s), text)) return s;
    }
    std::string names;
    for (ImportSource s : allImportSources()) names += (names.empty() ? "" : ", ") + std::string(rawValue(s));
    throw UsageError("--source takes one of: " + names + ".");
}

std::string vaultNameValue(const std::string& text) {
    // Catches the form "--vault-name=" with nothing after it, so a vault name that is present is
    // never empty.
    if (text.empty()) throw UsageError("--vault-name needs a name.");
    return text;
}

}  // namespace

bool isTransferCommand(std::string_view word) { return word == "import" || word == "export" || word == "open-share"; }

// words[0] must be one of the three commands, as isTransferCommand tells: anything that is neither
// export nor import is handled as open-share at the end. An empty list makes at(0) throw
// std::out_of_range. When an option is repeated, the last value wins.
TransferArgs parseTransferArguments(const std::vector<std::string>& words, bool vaultFlags, TransferOptions* options) {
    const std::string& command = words.at(0);
    std::optional<std::filesystem::path> file, out, passphraseFile;
    std::optional<ImportSource> source;
    std::optional<std::string> vaultName;
    std::optional<ExportFormat> format;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Without both vaultFlags and options these three flags are not recognised, and fall
        // through to the "Unknown option" error.
        if (vaultFlags && options) {
            if (auto v = flagValue(words, i, "--vault")) {
                options->vault = pathValue(*v, "--vault");
                continue;
            }
            if (auto v = flagValue(words, i, "--password-file")) {
                options->passwordFile = pathValue(*v, "--password-file");
                continue;
            }
            if (auto v = flagValue(words, i, "--secret-key-file")) {
                options->secretKeyFile = pathValue(*v, "--secret-key-file");
                continue;
            }
        }
        // The word is tested in both forms, "--source" and "--source=…", before flagValue is
        // called, because the result is dereferenced without a check. The branches below do the
        // same.
        if (command == "import" && (w == "--source" || w.starts_with("--source="))) {
            source = sourceValue(*flagValue(words, i, "--source"));
        } else if (command != "export" && (w == "--vault-name" || w.starts_with("--vault-name="))) {
            vaultName = vaultNameValue(*flagValue(words, i, "--vault-name"));
        } else if (command == "open-share" && (w == "--passphrase-file" || w.starts_with("--passphrase-file="))) {
            passphraseFile = pathValue(*flagValue(words, i, "--passphrase-file"), "--passphrase-file");
        } else if (command == "export" && (w == "--format" || w.starts_with("--format="))) {
            const std::string v = *flagValue(words, i, "--format");
            if (v == "csv") format = ExportFormat::csv;
            else if (v == "json") format = ExportFormat::json;
            else throw UsageError("--format takes csv or json.");
        } else if (command == "export" && (w == "--out" || w.starts_with("--out="))) {
            out = pathValue(*flagValue(words, i, "--out"), "--out");
        } else if (command != "export" && !file && !w.starts_with("--")) {
            // The first word that does not begin with "--" is the file. A second one finds file
            // already set and ends as an unknown option.
            file = w;
        } else {
            // An option of another command ends here too, such as --source given to export.
            throw UsageError("Unknown option “" + w + "” for " + command + ".");
        }
    }
    if (command == "export") {
        if (!format) throw UsageError("export needs --format csv or --format json.");
        if (!out) throw UsageError("export needs --out FILE.");
        return ExportArgs{*format, *out};
    }
    // The empty test is for a quoted empty word: import "" does yield a word, but it names no
    // file.
    if (!file || file->empty()) throw UsageError(command + " needs the file to read, as in “" + command + " FILE”.");
    if (command == "import") return ImportArgs{*file, source, vaultName};
    return OpenShareArgs{*file, passphraseFile, vaultName};
}

// Splits at blanks outside quotes and strips quotes and backslashes: import "my file.csv" gives
// the two words import and my file.csv. Quoted and bare pieces that touch form one word, so "a"b
// gives ab. A line of blanks gives an empty list.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    std::string word;
    // Tells an empty word from no word: "" sets it without adding a character, so an empty string
    // is still pushed.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                // In double quotes a backslash takes the next character as it is, which is how
                // typedName protects quotes and backslashes. In single quotes it is an ordinary
                // character.
                word.push_back(line[++i]);
            } else {
                word.push_back(c);
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word.push_back(line[++i]);
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) out.push_back(std::move(word));
            // The string may have just been moved from, so it is cleared to a known state before
            // the next word.
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quote) throw UsageError("A quote is not closed.");
    // The last word has no blank after it to push it, so it is added here.
    if (inWord) out.push_back(std::move(word));
    return out;
}

}  // namespace quenvar::host
