// The words of the commands on a vault file, on the command line and typed into serve.

#include <algorithm>

#include "HostOptions.h"
#include "text/Unicode.h"

namespace quenvar::host {
namespace {

// Matches the text against the raw value of each known source, ignoring case. The refusal builds
// its list of names from the same allImportSources(), so a source added there is both accepted and
// named in the message.
ImportSource sourceValue(const std::string& text) {
    for (ImportSource s : allImportSources()) {
        if (text::equalsIgnoringCase(rawValue(s), text)) return s;
    }
    std::string names;
    for (ImportSource s : allImportSources()) names += (names.empty() ? "" : ", ") + std::string(rawValue(s));
    throw UsageError("--source takes one of: " + names + ".");
}

// An empty name is refused here, so a vaultName that is set further on holds text and an unset one
// means that the flag was not given.
std::string vaultNameValue(const std::string& text) {
    if (text.empty()) throw UsageError("--vault-name needs a name.");
    return text;
}

// Takes words[i] (and its value) into `options` when it is one of the vault flags.
bool takeVaultFlag(const std::vector<std::string>& words, std::size_t& i, TransferOptions* options) {
    // Without a place to store them no vault flag is taken; the word goes back to the caller,
    // which refuses it as an unknown option.
    if (!options) return false;
    // The index goes by reference to let a flag step over a value that stands in the next word;
    // otherwise the caller's loop would read that value as a word of its own.
    if (auto v = flagValue(words, i, "--vault")) {
        options->vault = pathValue(*v, "--vault");
    } else if (auto v = flagValue(words, i, "--password-file")) {
        options->passwordFile = pathValue(*v, "--password-file");
    } else if (auto v = flagValue(words, i, "--secret-key-file")) {
        options->secretKeyFile = pathValue(*v, "--secret-key-file");
    } else {
        return false;
    }
    return true;
}

// The words after the command word that are not vault flags; an unknown option is refused.
std::vector<std::string> plainWords(const std::vector<std::string>& words, bool vaultFlags, TransferOptions* options) {
    std::vector<std::string> plain;
    // Starts at 1 because words[0] is the command word, which is needed only for the error text.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (vaultFlags && takeVaultFlag(words, i, options)) continue;
        // Only a double dash marks an option, so a word such as “-x” is kept as a plain word.
        if (words[i].starts_with("--")) throw UsageError("Unknown option “" + words[i] + "” for " + words[0] + ".");
        plain.push_back(words[i]);
    }
    return plain;
}

AgentsArgs agentsArguments(std::vector<std::string> plain) {
    // No words at all gives the default AgentsArgs, which stands for the list.
    if (plain.empty()) return {};
    if (plain[0] != "on" && plain[0] != "off") {
        throw UsageError("agents lists the items agents may see; “agents on ITEM” or “agents off ITEM” changes that.");
    }
    // Read before the erase, which moves the first item into plain[0]: {on, Mail, Bank} becomes on
    // = true with the items {Mail, Bank}.
    const bool on = plain[0] == "on";
    plain.erase(plain.begin());
    if (plain.empty()) {
        throw UsageError(std::string("Name the items, as in “agents ") + (on ? "on" : "off") +
                         " Mail” (an id, a title or the start of one).");
    }
    return AgentsArgs{on, std::move(plain)};
}

// Default arguments stand for the list and a name stands for adding a vault. The singular “vault”
// never lists: without “new” it is refused with a hint.
VaultsArgs vaultsArguments(const std::string& command, const std::vector<std::string>& plain) {
    if (command == "vaults") {
        if (!plain.empty()) throw UsageError("vaults takes no words; “vault new NAME” adds a vault.");
        return {};
    }
    if (plain.empty() || plain[0] != "new") throw UsageError("Try “vault new NAME”, or “vaults” for the list.");
    if (plain.size() < 2) throw UsageError("vault new needs a name, as in “vault new Work”.");
    // A name of several words may be typed without quotes.
    std::string name = plain[1];
    // The words are joined with one blank each, so “vault new Home Office” gives “Home Office”.
    // Several blanks in a row survive only inside quotes.
    for (std::size_t i = 2; i < plain.size(); ++i) name += " " + plain[i];
    return VaultsArgs{name};
}

}  // namespace

// Keep this list in step with parseTransferArguments, which treats a word it does not compare with
// as open-share.
bool isTransferCommand(std::string_view word) {
    return word == "import" || word == "export" || word == "open-share" || word == "agents" || word == "vaults" ||
           word == "vault";
}

TransferArgs parseTransferArguments(const std::vector<std::string>& words, bool vaultFlags, TransferOptions* options) {
    // at() throws std::out_of_range for an empty list, so the caller must pass at least the
    // command word.
    const std::string& command = words.at(0);
    if (command == "agents") return agentsArguments(plainWords(words, vaultFlags, options));
    if (command == "vaults" || command == "vault") return vaultsArguments(command, plainWords(words, vaultFlags, options));
    std::optional<std::filesystem::path> file, out, passphraseFile;
    std::optional<ImportSource> source;
    std::optional<std::string> vaultName;
    std::optional<ExportFormat> format;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (vaultFlags && takeVaultFlag(words, i, options)) continue;
        // The name is tested first so that the result of flagValue is dereferenced only for a word
        // that is this flag, as “--source X” or “--source=X”. A flag given twice keeps its last
        // value.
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
            file = w;
        } else {
            throw UsageError("Unknown option “" + w + "” for " + command + ".");
        }
    }
    // Required parts are checked after the loop, so the flags may come in any order.
    if (command == "export") {
        if (!format) throw UsageError("export needs --format csv or --format json.");
        if (!out) throw UsageError("export needs --out FILE.");
        return ExportArgs{*format, *out};
    }
    if (!file || file->empty()) throw UsageError(command + " needs the file to read, as in “" + command + " FILE”.");
    if (command == "import") return ImportArgs{*file, source, vaultName};
    return OpenShareArgs{*file, passphraseFile, vaultName};
}

// Splits a typed line much as a shell does, but expands nothing. The line vault new "My \"Big\"
// One" gives three words, the last being My "Big" One. Adjoining pieces form one word: a'b c'd
// gives “ab cd”.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    std::string word;
    // Kept apart from word.empty() so that a pair of quotes with nothing between them still yields
    // an empty word.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // `quote` holds the character that opened the quote, so the other kind is plain text
        // inside it, as in "it's".
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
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
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // starts.
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quote) throw UsageError("A quote is not closed.");
    // The last word has no blank after it to end it, so it is added here.
    if (inWord) out.push_back(std::move(word));
    return out;
}

}  // namespace quenvar::host
