#include "Startup.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ApiClient.h"
#include "CommandTable.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "Output.h"

namespace quenvar::cli {

// Printed exactly as it stands, line breaks and column spacing included. The commands listed must
// follow dispatch, and the exit codes must follow the values given to fail, such as 3 in cmdStatus
// and 4 in cmdSignin.
const std::string_view kHelpText = R"QVR(qvr — Quenvar command line

Global flags:   --format json|table    --vault <id|name>

Setup
  qvr pair <code> [--name NAME]        pair with the app (code in Settings → Browser & Agents)
  qvr status                           app running / locked?
  qvr signin | unlock                  ask the app to unlock, wait until it is
  qvr whoami                           who this CLI is paired as, and what it may do

Vaults and items
  qvr vault list | get <vault>
  qvr item list [query] [--vault V] [--categories login,secureNote,…] [--tags a,b] [--url U]
  qvr item get <item> [--fields a,b] [--otp] [--reveal]
  qvr item create --category login --title T --url U username=… password=… [--generate-password] [--vault V] [--tags a,b]
                  custom fields: label=value   label[password]=value   label[otp]=…   section.label=value
  qvr item edit <item> [field=value…] [--title T] [--url U] [--notes N] [--tags a,b] [--generate-password] [--remove-field L]
  qvr item delete <item>               move to Trash (restorable in the app for 30 days)
  qvr item share <item> [--out-file F.qvrshare] [--expires-in DAYS] [--passphrase P]
  qvr document get <item> [--out-file F] [--field LABEL]

Secrets in scripts (references: qvr://Item/field, qvr://Vault/Item/field, qvr://Vault/Item/section/field, op://… too)
  qvr read "qvr://Item/field"          print one value (field: password, username, totp, notes, url, any label)
  qvr inject -i template -o out        replace {{ qvr://… }} and {{ op://… }} in a file (stdin/stdout by default)
  qvr run [--env-file .env] -- cmd…    run cmd with qvr:// / op:// env values resolved (output masked; --no-masking)
  qvr generate [--words N] [--length N] [--no-symbols] [--no-digits]

Integration
  qvr mcp                              MCP server (stdio) for Claude Desktop, ChatGPT, Cursor
  qvr completion zsh|bash|fish         shell completion script

Short aliases: qvr list [query] · qvr get <item> [field] · qvr totp <item>

Items match by id, exact title (case-insensitive) or a unique title prefix. Secrets go to stdout only when you
ask for them (get --reveal/--fields, totp, read, inject, run). Exit codes: 1 error, 2 not paired, 3 app not running, 4 locked.)QVR";

// Returns the value of the earliest match and removes it from words: "--name A" takes out two
// words, "--name=A" one. Later repeats stay in words. A bare flag at the very end has no value, so
// it is not matched and stays too.
std::optional<std::string> option(std::initializer_list<std::string_view> names, Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::string_view name : names) {
            const std::string& word = words[i];
            // The following word is taken as the value whatever it looks like, even if it starts
            // with "-".
            if (word == name && i + 1 < words.size()) {
                // Copied before the erase, which would invalidate references into words.
                std::string value = words[i + 1];
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
                return value;
            }
            // The size test keeps the index in range, and the "=" test keeps "--names=x" from
            // matching "--name".
            if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
                std::string value = word.substr(name.size() + 1);
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
                return value;
            }
        }
    }
    return std::nullopt;
}

// Removes the first occurrence only; the result tells whether there was one.
bool takeFlag(std::string_view flag, Words& words) {
    const auto it = std::find(words.begin(), words.end(), flag);
    if (it == words.end()) return false;
    words.erase(it);
    return true;
}

// Accepts an optional single sign followed by digits and nothing else: "+5" gives 5 and "-5" gives
// -5, while "", "+-5" and "5x" give no value.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // This also guarantees that text is not empty, which the front() call below relies on.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes "-" but not "+"; the sign check above already allowed exactly one.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 9223372036854775808 is one past the largest 64-bit value
    // and gives no value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void cmdHelp() { outLine(kHelpText); }

void cmdVersion() {
    const ApiReply reply = request("GET", "/v1/status", std::nullopt, false);
    const std::optional<json::Json> status = parseReply(reply.body);
    const json::Json* version = status ? member(*status, "version") : nullptr;
    outLine("qvr " + (version && version->is_string() ? version->get<std::string>() : std::string("(app not running)")));
}

namespace {

void dispatch(const std::string& cmd, Words args) {
    const CommandSpec* command = findCommand(commandTable(), cmd);
    if (!command) {
        errLine("Unknown command “" + cmd + "”.\n");
        cmdHelp();
        exitWith(1);
    }
    std::string name = "qvr " + std::string(command->word);
    if (!command->subcommands.empty()) {
        std::string sub(command->defaultSubcommand);
        if (!args.empty()) {
            sub = args.front();
            args.erase(args.begin());
        }
        const CommandSpec* leaf = findCommand(command->subcommands, sub);
        if (!leaf) fail(command->usage);
        command = leaf;
        name += " " + std::string(command->word);
    }
    checkWords(*command, name, args);
    command->handler(std::move(args));
}

// Flushes standard output; false, with the reason on standard error, when what was printed did
// not all arrive.
bool outputWritten() {
    if (const std::optional<std::string> problem = flushOut()) {
        errLine("Cannot write to standard output: " + *problem);
        return false;
    }
    return true;
}

}  // namespace

int runCli(Words args) {
    try {
        const auto stop = std::find(args.begin(), args.end(), "--");
        Words head(args.begin(), stop);
        const Words tail(stop, args.end());

        if (std::optional<std::string> format = option({"--format"}, head))
            globals().format = *format == "json" ? "json" : "table";
        if (std::find(head.begin(), head.end(), "--json") != head.end()) {
            globals().format = "json";
            std::erase(head, "--json");
        }
        globals().vault = option({"--vault"}, head);

        // Help is looked for before the first "--" only: the words after it are another
        // program's ("qvr run -- grep -h x" runs grep).
        const bool help = head.size() > 1 && std::any_of(head.begin() + 1, head.end(), [](const std::string& w) {
                              return w == "--help" || w == "-h";
                          });
        Words words = std::move(head);
        words.insert(words.end(), tail.begin(), tail.end());
        const std::string cmd = words.empty() ? "help" : words.front();
        Words rest(words.begin() + (words.empty() ? 0 : 1), words.end());

        if (help) {
            cmdHelp();
        } else {
            dispatch(cmd, std::move(rest));
        }
        return outputWritten() ? 0 : 1;
    } catch (const ExitRequest& e) {
        const bool written = outputWritten();
        return e.status == 0 && !written ? 1 : e.status;
    } catch (const std::exception& e) {
        outputWritten();
        errLine(e.what());
        return 1;
    }
}

}  // namespace quenvar::cli
