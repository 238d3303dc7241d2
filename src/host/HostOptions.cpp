/*
 * Turns the command line into a Command, with the command word expected at args[0] and no program
 * name before it. parseArguments picks a branch by that word; init and serve walk the remaining
 * words through flagValue, which takes one flag and its value at a time, while the transfer
 * commands hand the whole list to their own parser. Default paths are worked out last and only
 * where a path was left out, so the environment matters only then. Bad input leaves as a
 * UsageError whose text is meant for the user.
 */
#include "HostOptions.h"

#include <charconv>

namespace quenvar::host {
namespace {

constexpr const char* kVaultFileName = "vault.json";

// Accepts the text only if all of it is one decimal number within min and max, both included.
// from_chars skips no spaces and takes no plus sign, so " 5" and "+5" fail; "80x" fails because
// `end` stops before the x, and a number too large for 64 bits fails through `ec`.
std::int64_t integer(const std::string& text, const std::string& flag, std::int64_t min, std::int64_t max) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < min || n > max) {
        throw UsageError(flag + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ".");
    }
    return n;
}

}  // namespace

// Matches args[i] against one flag in either form, "--port 80" or "--port=80". The two-word form
// moves `i` onto the value, so the caller's own ++i then steps past it. On no match `i` is
// untouched, which lets the callers try flag after flag on the same word and still name it in
// their error.
std::optional<std::string> flagValue(const std::vector<std::string>& args, std::size_t& i, const std::string& flag) {
    const std::string& word = args[i];
    if (word == flag) {
        if (i + 1 >= args.size()) throw UsageError(flag + " needs a value.");
        // The next word is taken whatever it looks like, so in "--name --help" the name is
        // "--help".
        return args[++i];
    }
    // The "=" is part of the comparison, so "--vault-name=x" is not mistaken for "--vault".
    // "--vault=" yields an empty value, not none; pathValue refuses it.
    if (word.starts_with(flag + "=")) return word.substr(flag.size() + 1);
    return std::nullopt;
}

std::filesystem::path pathValue(const std::string& text, const std::string& flag) {
    if (text.empty()) throw UsageError(flag + " needs a file name.");
    return text;
}

// A relative XDG_DATA_HOME is passed over in favour of HOME, so the data does not move with the
// working directory. With XDG_DATA_HOME=/data the result is /data/Quenvar; with only HOME=/home/u
// it is /home/u/.local/share/Quenvar. Nothing is created here.
std::filesystem::path defaultDataDirectory(const Environment& env) {
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) {
        return std::filesystem::path(*xdg) / "Quenvar";
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / "Quenvar";
    }
    throw UsageError("Neither XDG_DATA_HOME nor HOME is set; pass --vault and --data-dir.");
}

Command parseArguments(const std::vector<std::string>& args, const Environment& env) {
    Command command;
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return command;
    if (args[0] == "version" || args[0] == "--version") {
        command.kind = Command::Kind::version;
        return command;
    }
    // Kept apart from the options until the loop ends, so that a path not given can be told from
    // one that was. A repeated flag overwrites the earlier value.
    std::optional<std::filesystem::path> vault, dataDir;
    if (args[0] == "init") {
        command.kind = Command::Kind::init;
        InitOptions& o = command.init;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // Help drops the options read so far, but words are handled in order: an unknown
            // option before it throws first.
            if (args[i] == "--help" || args[i] == "-h") return Command{};
            if (auto v = flagValue(args, i, "--vault")) {
                vault = pathValue(*v, "--vault");
            } else if (auto v = flagValue(args, i, "--password-file")) {
                o.passwordFile = pathValue(*v, "--password-file");
            } else if (auto v = flagValue(args, i, "--secret-key-file")) {
                o.secretKeyFile = pathValue(*v, "--secret-key-file");
            } else if (auto v = flagValue(args, i, "--iterations")) {
                o.iterations = integer(*v, "--iterations", 1, 100'000'000);
            } else if (auto v = flagValue(args, i, "--name")) {
                o.name = *v;
            } else {
                throw UsageError("Unknown option “" + args[i] + "” for init.");
            }
        }
        // The default is evaluated only without --vault, so init with an explicit path works even
        // when neither XDG_DATA_HOME nor HOME is set.
        o.vault = vault ? *vault : defaultDataDirectory(env) / kVaultFileName;
        return command;
    }
    if (args[0] == "serve") {
        command.kind = Command::Kind::serve;
        ServeOptions& o = command.serve;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--help" || args[i] == "-h") return Command{};
            if (auto v = flagValue(args, i, "--vault")) {
                vault = pathValue(*v, "--vault");
            } else if (auto v = flagValue(args, i, "--data-dir")) {
                dataDir = pathValue(*v, "--data-dir");
            } else if (auto v = flagValue(args, i, "--port")) {
                // The range check comes before the cast, so the narrowing to 16 bits loses
                // nothing: 65536 is refused instead of wrapping to 0.
                o.port = static_cast<std::uint16_t>(integer(*v, "--port", 0, 65535));
            } else if (auto v = flagValue(args, i, "--password-file")) {
                o.passwordFile = pathValue(*v, "--password-file");
            } else if (auto v = flagValue(args, i, "--secret-key-file")) {
                o.secretKeyFile = pathValue(*v, "--secret-key-file");
            } else if (auto v = flagValue(args, i, "--approve")) {
                // The words are matched exactly, in lower case; without the flag the default in
                // ServeOptions stands.
                if (*v == "ask") o.approve = ApprovePolicy::ask;
                else if (*v == "always") o.approve = ApprovePolicy::always;
                else if (*v == "never") o.approve = ApprovePolicy::never;
                else throw UsageError("--approve takes ask, always or never.");
            } else if (auto v = flagValue(args, i, "--events")) {
                if (*v == "json") o.events = EventFormat::json;
                else if (*v == "text") o.events = EventFormat::text;
                else throw UsageError("--events takes json or text.");
            } else {
                throw UsageError("Unknown option “" + args[i] + "” for serve.");
            }
        }
        // The two paths default independently: with --data-dir /d alone, the vault still comes
        // from the default directory, not from /d. The lookup can throw, so it is skipped when
        // both are given.
        if (!vault || !dataDir) {
            const std::filesystem::path base = defaultDataDirectory(env);
            if (!vault) vault = base / kVaultFileName;
            if (!dataDir) dataDir = base;
        }
        o.vault = *vault;
        o.dataDir = *dataDir;
        return command;
    }
    if (isTransferCommand(args[0])) {
        // Unlike the loops above, this looks through all words before parsing, so help wins over a
        // bad option and even over a flag's value.
        for (const std::string& word : args) {
            if (word == "--help" || word == "-h") return Command{};
        }
        command.kind = Command::Kind::transfer;
        command.transfer.args = parseTransferArguments(args, true, &command.transfer);
        // Must follow the parse, which is given command.transfer to write to; a vault path still
        // empty afterwards counts as not given.
        if (command.transfer.vault.empty()) command.transfer.vault = defaultDataDirectory(env) / kVaultFileName;
        return command;
    }
    throw UsageError("Unknown command “" + args[0] + "”. Try “quenvar-host help”.");
}

// The raw string is printed as typed, line breaks and indentation included. Flags, accepted words
// and default locations are repeated here by hand, so a change in parseArguments or
// defaultDataDirectory needs the same change in this text.
std::string usageText() {
    return R"(quenvar-host: runs the Quenvar engine and its local API without the desktop app.

Usage:
  quenvar-host init  [--vault FILE] [--password-file F] [--secret-key-file F] [--iterations N] [--name NAME]
  quenvar-host serve [--vault FILE] [--data-dir DIR] [--port N] [--password-file F] [--secret-key-file F]
                     [--approve ask|always|never] [--events text|json]
  quenvar-host import FILE [--source NAME] [--vault-name NAME] [VAULT FLAGS]
  quenvar-host export --format csv|json --out FILE [VAULT FLAGS]
  quenvar-host open-share FILE [--passphrase-file F] [--vault-name NAME] [VAULT FLAGS]
  quenvar-host agents [on ITEM… | off ITEM…] [VAULT FLAGS]
  quenvar-host vaults [VAULT FLAGS]
  quenvar-host vault new NAME [VAULT FLAGS]
  quenvar-host help | version

init creates a new vault file (never over an existing one), asks for the master password twice
and shows the new Secret Key once (or writes it to --secret-key-file, mode 0600).

serve unlocks the vault and serves paired clients on 127.0.0.1 (port 7878 unless --port; 0 picks a
free one). It shows the pairing code, approval requests and the activity log, and reads commands:
  lock, unlock, status, code [new], requests, approve [N], deny [N] (or y / n), clients,
  revoke N|ID, activity, import, export, open-share, agents, vaults, vault new, help, quit

import reads another password manager's or browser's export (the source is detected unless
--source names it) into the first vault, or the one named; export writes every item in the clear
(owner-only file); open-share adds the item of a share file. agents lists the items AI agents may
see; agents on / off ITEM… lets them see those items or stops them (ITEM: an id, a title or the
start of one). vaults lists the vaults and vault new adds one. VAULT FLAGS are serve's --vault,
--password-file and --secret-key-file. While serve runs they are typed there instead.

Secrets are read from the terminal (without echo) or from the files named by the flags, never
from the command line. Default files live in $XDG_DATA_HOME/Quenvar (else ~/.local/share/Quenvar).
)";
}

}  // namespace quenvar::host
