#pragma once
// The tool's commands in one table: each command's words, sub-commands, the options it takes and
// its handler. Dispatch, the check of a command's words and the completion scripts all read it; the
// help text is written by hand.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Startup.h"

namespace quenvar::cli {

struct OptionSpec {
    std::string_view name;
    bool takesValue = false;
    /// The value names a file (completion offers file names for it).
    bool fileValue = false;
};

/// How many item words (neither an option nor an option's value) a single-item command takes, and
/// how the refusal of one more describes them.
struct ItemWordLimit {
    std::size_t most = 1;
    std::string_view what = "one item";
};

using Handler = void (*)(Words);

struct CommandSpec {
    /// The word offered and shown in messages; `aliases` are accepted as well.
    std::string_view word;
    std::vector<std::string_view> aliases = {};
    std::vector<OptionSpec> options = {};
    /// Runs the command over the words after its word (after the sub-command's word, for one).
    Handler handler = nullptr;
    /// A command with sub-commands dispatches by the next word and has no handler of its own.
    std::vector<CommandSpec> subcommands = {};
    /// The sub-command run when there is no next word; empty: `usage` instead.
    std::string_view defaultSubcommand = {};
    /// Printed (status 1) when the next word names none of the sub-commands.
    std::string_view usage = {};
    /// None: any number of item words.
    std::optional<ItemWordLimit> itemWords = std::nullopt;
    /// "label=value" words are the edits, not item words.
    bool assignmentsAreEdits = false;
    /// Words after the first "--" are another program's (run).
    bool childAfterSeparator = false;
    /// False where every word is taken as given (help, completion).
    bool checkWords = true;
    /// Words completion offers after this one that are arguments, not sub-commands (shell names).
    std::vector<std::string_view> argumentWords = {};
    /// False for the words completion does not offer (version).
    bool offered = true;
};

/// The top-level commands, in the order the words are tried.
const std::vector<CommandSpec>& commandTable();

/// The entry whose word or alias is exactly `word`, among `commands`; none when there is none.
const CommandSpec* findCommand(const std::vector<CommandSpec>& commands, std::string_view word);

/// Ends the process (status 1, nothing sent) at the first word `command` does not take: an option
/// it has not ("Unknown option …") or an item word past its limit ("Unexpected word …"). Global
/// flags are taken everywhere; `name` is how messages name the command ("qvr item create").
void checkWords(const CommandSpec& command, const std::string& name, const Words& words);

}  // namespace quenvar::cli
