/*
 * Describes the tool's commands as data and checks typed words against that data. commandTable()
 * builds the table on first use and keeps it, and findCommand() searches whichever level it is
 * handed, the top commands or one command's sub-commands. checkWords() then walks the remaining
 * words, asks findOption() about each option and ends the process at the first word that does not
 * fit. An option that a handler reads must therefore also be listed here, or the check refuses it.
 */
#include "CommandTable.h"

#include <algorithm>

#include "Commands/Commands.h"
#include "Console.h"

namespace quenvar::cli {
namespace {

// These three helpers fill OptionSpec by position: name, takesValue, fileValue. A file option is
// also a value option, so its next word is skipped by checkWords() like any other value.
constexpr OptionSpec value(std::string_view name) { return {name, true, false}; }
constexpr OptionSpec file(std::string_view name) { return {name, true, true}; }
constexpr OptionSpec flag(std::string_view name) { return {name, false, false}; }

// Start-up takes the first of each; a repeated one, or one left without its value, is still a
// word every command accepts.
const OptionSpec kGlobalOptions[] = {value("--format"), value("--vault"), flag("--json")};

// Shared by "item list" and its shortcut "list", so both accept the same options. The table copies
// it when commandTable() first runs, which must therefore not happen before this file's globals
// are constructed.
const std::vector<OptionSpec> kListOptions{value("--vault"), value("--categories"), value("--category"),
                                           value("--tags"),  value("--tag"),        value("--url")};

// The second word names the field, so `qvr get mail` prints the password and `qvr get mail
// username` the user name field.
void getValue(Words words) {
    if (words.empty()) fail("Usage: qvr get <item> [field]");
    outLine(fieldValue(words[0], words.size() > 1 ? words[1] : "password"));
}

// Rewrites the command as "item get" with --otp, so both spellings run through the same handler.
void getCode(Words words) {
    if (words.empty()) fail("Usage: qvr totp <item>");
    cmdItemGet({words[0], "--otp"});
}

// Entries set only what differs from the defaults in CommandSpec, and designated initialisers must
// follow the order of its members. Handlers are plain function pointers, so the lambdas that adapt
// handlers without parameters cannot capture anything.
std::vector<CommandSpec> makeTable() {
    const ItemWordLimit oneItem{1, "one item"};
    return {
        {.word = "pair", .options = {value("--name")}, .handler = cmdPair},
        {.word = "status", .handler = [](Words) { cmdStatus(); }},
        {.word = "signin", .handler = [](Words) { cmdSignin(); }},
        {.word = "unlock", .handler = [](Words) { cmdSignin(); }},
        {.word = "whoami", .handler = [](Words) { cmdWhoami(); }},
        {.word = "vault",
         .aliases = {"vaults"},
         .subcommands = {{.word = "list", .aliases = {"ls"}, .handler = cmdVaultList},
                         {.word = "get", .handler = cmdVaultGet}},
         .defaultSubcommand = "list",
         .usage = "Usage: qvr vault list | qvr vault get <vault>"},
        {.word = "item",
         .aliases = {"items"},
         .subcommands =
             {
                 {.word = "list", .aliases = {"ls"}, .options = kListOptions, .handler = cmdItemList},
                 {.word = "get",
                  .options = {value("--vault"), value("--fields"), value("--field"), flag("--otp"), flag("--reveal")},
                  .handler = cmdItemGet,
                  .itemWords = oneItem},
                 {.word = "create",
                  .aliases = {"add"},
                  .options = {value("--category"), value("--title"), value("--url"), value("--notes"), value("--tags"),
                              value("--vault"), flag("--favorite"), flag("--generate-password"), flag("--generate"),
                              flag("--reveal")},
                  .handler = cmdItemCreate},
                 {.word = "edit",
                  .aliases = {"update"},
                  .options = {value("--title"), value("--url"), value("--notes"), value("--tags"), value("--vault"),
                              value("--remove-field"), flag("--favorite"), flag("--generate-password"),
                              flag("--reveal")},
                  .handler = cmdItemEdit,
                  .itemWords = oneItem,
                  .assignmentsAreEdits = true},
                 {.word = "delete",
                  .aliases = {"trash", "rm"},
                  .options = {value("--vault")},
                  .handler = cmdItemDelete,
                  .itemWords = oneItem},
                 {.word = "share",
                  .options = {value("--vault"), file("--out-file"), file("-o"), value("--expires-in"),
                              value("--expires"), value("--passphrase")},
                  .handler = cmdItemShare,
                  .itemWords = oneItem},
             },
         .usage = "Usage: qvr item list|get|create|edit|delete|share …   (qvr help for details)"},
        {.word = "document",
         .aliases = {"doc"},
         .subcommands = {{.word = "get",
                          .options = {value("--vault"), file("--out-file"), file("-o"), value("--field"),
                                      value("--file")},
                          .handler = cmdDocumentGet,
                          .itemWords = oneItem}},
         .usage = "Usage: qvr document get <item> [--out-file F] [--field label]"},
        {.word = "read", .handler = cmdRead, .itemWords = ItemWordLimit{1, "one reference"}},
        {.word = "inject",
         .options = {file("-i"), file("--in-file"), file("-o"), file("--out-file")},
         .handler = cmdInject},
        {.word = "run",
         .options = {file("--env-file"), file("--env"), flag("--no-masking")},
         .handler = cmdRun,
         .childAfterSeparator = true},
        {.word = "generate",
         .aliases = {"gen"},
         .options = {value("--words"), value("--length"), flag("--no-symbols"), flag("--no-digits")},
         .handler = cmdGenerate},
        {.word = "mcp", .handler = [](Words) { cmdMCP(); }},
        {.word = "completion", .handler = cmdCompletion, .checkWords = false, .argumentWords = {"zsh", "bash", "fish"}},
        {.word = "list", .aliases = {"ls"}, .options = kListOptions, .handler = cmdItemList},
        {.word = "get", .handler = getValue, .itemWords = ItemWordLimit{2, "one item and a field"}},
        {.word = "totp", .aliases = {"otp"}, .handler = getCode, .itemWords = oneItem},
        {.word = "help", .aliases = {"--help", "-h"}, .handler = [](Words) { cmdHelp(); }, .checkWords = false},
        {.word = "version", .aliases = {"--version"}, .handler = [](Words) { cmdVersion(); }, .offered = false},
    };
}

// The command's own options are tried before the global ones. The result points into `command` or
// the static array, and null means that neither has the option.
const OptionSpec* findOption(const CommandSpec& command, std::string_view word) {
    const auto matches = [&](const OptionSpec& o) {
        // Only options that take a value match with "=" attached, so "--otp=1" is unknown. The
        // character after the name must be the "=" itself, which keeps "--tags=a" from matching
        // "--tag". The size test comes first, so that the index stays inside the word.
        return word == o.name ||
               (o.takesValue && word.size() > o.name.size() && word.starts_with(o.name) && word[o.name.size()] == '=');
    };
    const auto it = std::find_if(command.options.begin(), command.options.end(), matches);
    if (it != command.options.end()) return &*it;
    const auto global = std::find_if(std::begin(kGlobalOptions), std::end(kGlobalOptions), matches);
    return global == std::end(kGlobalOptions) ? nullptr : global;
}

}  // namespace

const std::vector<CommandSpec>& commandTable() {
    // Never changed after it is built, so pointers to its entries stay valid for the rest of the
    // process.
    static const std::vector<CommandSpec> table = makeTable();
    return table;
}

const CommandSpec* findCommand(const std::vector<CommandSpec>& commands, std::string_view word) {
    // The pointer returned leads into `commands`, so that vector has to outlive it. Words are
    // compared whole: an abbreviation such as "stat" finds nothing.
    const auto it = std::find_if(commands.begin(), commands.end(), [&](const CommandSpec& c) {
        return c.word == word || std::find(c.aliases.begin(), c.aliases.end(), word) != c.aliases.end();
    });
    return it == commands.end() ? nullptr : &*it;
}

void checkWords(const CommandSpec& command, const std::string& name, const Words& words) {
    if (!command.checkWords) return;
    std::size_t itemWords = 0;
    bool separated = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!separated && word == "--") {
            // In `qvr run -- ls -l` the check ends here; otherwise "-l" would be refused as an
            // unknown option of run.
            if (command.childAfterSeparator) return;
            separated = true;
            continue;
        }
        // A lone "-" is no option and counts as an item word. A second "--" does look like an
        // option and is passed over by the next test.
        const bool optionLike = word.size() > 1 && word.front() == '-';
        if (optionLike && separated) continue;  // the handlers read no option there either
        if (optionLike) {
            const OptionSpec* option = findOption(command, word);
            if (!option) fail("Unknown option “" + word + "” for “" + name + "”. See “qvr help”.");
            // The next word is the value, whatever it looks like, as the option reader takes it.
            if (option->takesValue && word == option->name) ++i;
            continue;
        }
        // `qvr item edit mail url=x` thus counts one item word, "mail", and stays within its limit
        // of one.
        if (command.assignmentsAreEdits && word.find('=') != std::string::npos) continue;
        // The count includes the current word: `qvr get mail url extra` reaches 3 against a limit
        // of 2 and is refused at "extra". Commands without a limit never count.
        if (command.itemWords && ++itemWords > command.itemWords->most)
            fail("Unexpected word “" + word + "” for “" + name + "”, which takes " +
                 std::string(command.itemWords->what) + ". See “qvr help”.");
    }
}

}  // namespace quenvar::cli
