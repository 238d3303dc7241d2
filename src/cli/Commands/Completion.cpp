// completion: shell completion scripts for zsh, bash and fish, written from the command table. No
// request, no token.

#include <algorithm>
#include <vector>

#include "CommandTable.h"
#include "Commands/Commands.h"
#include "Console.h"

namespace quenvar::cli {
namespace {

// The offered commands in code-point order, the order every script lists them in; aliases are
// accepted where a script looks at a typed word, never offered.
std::vector<const CommandSpec*> offeredCommands() {
    // Collects pointers into the static table, so sorting them leaves the table's own order alone
    // and they stay valid after the return.
    std::vector<const CommandSpec*> out;
    for (const CommandSpec& c : commandTable()) {
        if (c.offered) out.push_back(&c);
    }
    std::sort(out.begin(), out.end(), [](const CommandSpec* a, const CommandSpec* b) { return a->word < b->word; });
    return out;
}

// The words offered right after a command: its sub-commands, else its argument words.
std::vector<std::string_view> nextWords(const CommandSpec& c) {
    std::vector<std::string_view> out;
    for (const CommandSpec& sub : c.subcommands) out.push_back(sub.word);
    // "item" gives its sub-commands, "completion" gives zsh, bash and fish, and "status" gives an
    // empty list, for which the callers write nothing.
    if (out.empty()) out = c.argumentWords;
    return out;
}

// With "|" the words list and ls become the shell pattern list|ls; with a space and the quote '
// they become 'list' 'ls'. Nothing is escaped, so the table's words must hold no characters
// special to a shell.
std::string joined(const std::vector<std::string_view>& words, std::string_view separator,
                   std::string_view quote = "") {
    std::string out;
    for (std::string_view w : words) {
        if (!out.empty()) out += separator;
        out += std::string(quote) + std::string(w) + std::string(quote);
    }
    return out;
}

std::vector<std::string_view> namesOf(const CommandSpec& c) {
    std::vector<std::string_view> out{c.word};
    out.insert(out.end(), c.aliases.begin(), c.aliases.end());
    return out;
}

// `all` holds every option of a command, while `valued` and `files` never share one: "item share"
// puts --out-file and -o in `files`, and --vault, --expires-in, --expires and --passphrase in
// `valued`.
struct OptionWords {
    std::vector<std::string_view> all, valued, files;
};

OptionWords optionWords(const CommandSpec& c) {
    OptionWords out;
    for (const OptionSpec& o : c.options) {
        out.all.push_back(o.name);
        // File options are left out here because the zsh and bash scripts offer nothing after a
        // word in `valued`, but file names after one in `files`.
        if (o.takesValue && !o.fileValue) out.valued.push_back(o.name);
        if (o.fileValue) out.files.push_back(o.name);
    }
    return out;
}

// The commands that take options, each as the shell pattern of its typed word (aliases included)
// and, for a sub-command, its parent's; `body` writes what one of them sets.
template <typename Body>
std::string optionCases(std::string_view firstWord, std::string_view secondWord, std::string_view indent,
                        const Body& body) {
    // `firstWord` and `secondWord` are shell expressions, not words: they are pasted in unquoted
    // for the shell to expand when completion runs.
    std::string out = std::string(indent) + "case " + std::string(firstWord) + " in\n";
    for (const CommandSpec& c : commandTable()) {
        // A command without sub-commands gets one flat branch, such as `generate|gen)`, and is
        // left out altogether when it has no options.
        if (c.subcommands.empty()) {
            if (c.options.empty()) continue;
            out += std::string(indent) + "  " + joined(namesOf(c), "|") + ") " + body(c) + " ;;\n";
            continue;
        }
        std::string inner;
        for (const CommandSpec& sub : c.subcommands) {
            if (!sub.options.empty())
                inner += std::string(indent) + "      " + joined(namesOf(sub), "|") + ") " + body(sub) + " ;;\n";
        }
        // The inner branches are gathered first, so that a parent whose sub-commands take no
        // options, such as "vault", does not leave an empty case behind.
        if (inner.empty()) continue;
        out += std::string(indent) + "  " + joined(namesOf(c), "|") + ")\n";
        out += std::string(indent) + "    case " + std::string(secondWord) + " in\n" + inner;
        out += std::string(indent) + "    esac ;;\n";
    }
    return out + std::string(indent) + "esac\n";
}

// The branches of a case over the command word that offer the words right after it; `action`
// writes what one of them does.
template <typename Action>
std::string nextWordCases(const Action& action) {
    std::string out;
    for (const CommandSpec* c : offeredCommands()) {
        const std::vector<std::string_view> next = nextWords(*c);
        // A command with no next words gets no branch, so in the zsh and bash scripts its third
        // word falls through to the option part below.
        if (!next.empty()) out += "      " + joined(namesOf(*c), "|") + ") " + action(*c, next) + " ;;\n";
    }
    return out;
}

std::vector<std::string_view> commandWords() {
    std::vector<std::string_view> out;
    for (const CommandSpec* c : offeredCommands()) out.push_back(c->word);
    return out;
}

// The script works in stages that each return once they apply: the command word, the words after
// "--", the word after the command, then options. zsh counts words from 1 with qvr as the first,
// so CURRENT is 2 at the command. In `qvr run -- ls` the separator is word 3: word 4 completes to
// command names and word 5 to files.
std::string zshScript() {
    std::string out =
        "#compdef qvr\n"
        "_qvr() {\n"
        "  local -a cmds options valued files\n"
        "  cmds=(" +
        joined(commandWords(), " ", "'") +
        ")\n"
        "  if (( CURRENT == 2 )); then _describe 'command' cmds; return; fi\n"
        // After the first "--" the words are the child's: a command, then files.
        "  local dashes=${words[(i)--]}\n"
        "  if (( dashes < CURRENT )); then\n"
        "    if (( dashes == CURRENT - 1 )); then _command_names -e; else _files; fi\n"
        "    return\n"
        "  fi\n"
        "  if (( CURRENT == 3 )); then\n"
        "    case $words[2] in\n";
    out += nextWordCases([](const CommandSpec& c, const std::vector<std::string_view>& next) {
        // In the table only "completion" has argument words, hence the fixed title "shell";
        // another command given such words would appear under it too.
        const std::string title = c.subcommands.empty() ? "shell" : std::string(c.word) + " command";
        return "_values '" + title + "' " + joined(next, " ") + "; return";
    });
    out +=
        "    esac\n"
        "  fi\n";
    // A command that matches no case leaves the three arrays empty, and the script then offers no
    // options.
    out += optionCases("$words[2]", "$words[3]", "  ", [](const CommandSpec& c) {
        const OptionWords o = optionWords(c);
        return "options=(" + joined(o.all, " ") + "); valued=(" + joined(o.valued, " ") + "); files=(" +
               joined(o.files, " ") + ")";
    });
    // The (Ie) subscript looks for the exact previous word and gives 0 when it is absent. Both
    // tests must come before the options are offered, or an option's value would be completed as
    // another option.
    out +=
        "  if (( ${files[(Ie)$words[CURRENT-1]]} )); then _files; return; fi\n"
        "  if (( ${valued[(Ie)$words[CURRENT-1]]} )); then return; fi\n"
        "  (( $#options )) && compadd -a options\n"
        "}\n"
        "_qvr \"$@\"\n";
    return out;
}

// Follows the same stages as the zsh script, but COMP_WORDS counts from 0, so the command is word
// 1 and the word after it word 2. The option lists are plain strings with spaces between the
// names, not arrays.
std::string bashScript() {
    std::string out =
        "_qvr() {\n"
        "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i\n"
        "  if [ $COMP_CWORD -eq 1 ]; then COMPREPLY=( $(compgen -W \"" +
        joined(commandWords(), " ") +
        "\" -- \"$cur\") ); return; fi\n"
        // After the first "--" the words are the child's: a command, then files.
        "  for (( i = 2; i < COMP_CWORD; i++ )); do\n"
        "    if [ \"${COMP_WORDS[i]}\" = \"--\" ]; then\n"
        "      if [ $i -eq $(( COMP_CWORD - 1 )) ]; then COMPREPLY=( $(compgen -c -- \"$cur\") ); return; fi\n"
        "      compopt -o filenames 2>/dev/null; COMPREPLY=( $(compgen -f -- \"$cur\") ); return\n"
        "    fi\n"
        "  done\n"
        "  if [ $COMP_CWORD -eq 2 ]; then\n"
        "    case ${COMP_WORDS[1]} in\n";
    out += nextWordCases([](const CommandSpec&, const std::vector<std::string_view>& next) {
        // compgen keeps only the words that begin with what has been typed so far.
        return "COMPREPLY=( $(compgen -W \"" + joined(next, " ") + "\" -- \"$cur\") ); return";
    });
    out +=
        "    esac\n"
        "  fi\n"
        "  local options= valued= files=\n";
    out += optionCases("${COMP_WORDS[1]}", "${COMP_WORDS[2]}", "  ", [](const CommandSpec& c) {
        const OptionWords o = optionWords(c);
        return "options=\"" + joined(o.all, " ") + "\"; valued=\"" + joined(o.valued, " ") + "\"; files=\"" +
               joined(o.files, " ") + "\"";
    });
    // The spaces around both the list and the previous word make the match a whole word; without
    // them "-o" would be found inside "--out-file". The redirection hides the error of a shell
    // that has no compopt, and file names are still offered there.
    out +=
        "  case \" $files \" in *\" $prev \"*) compopt -o filenames 2>/dev/null; COMPREPLY=( $(compgen -f -- \"$cur\") "
        "); return ;; esac\n"
        "  case \" $valued \" in *\" $prev \"*) return ;; esac\n"
        "  COMPREPLY=( $(compgen -W \"$options\" -- \"$cur\") )\n"
        "}\n"
        "complete -F _qvr qvr\n";
    return out;
}

// fish: an option's short or long form.
std::string fishOption(std::string_view name) {
    // fish takes names without their dashes: "--vault" becomes "-l vault" and "-o" becomes "-s o".
    if (name.starts_with("--")) return "-l " + std::string(name.substr(2));
    return "-s " + std::string(name.substr(1));
}

std::string fishScript() {
    // File names are offered only for a file option's value and after "--": every other position
    // says -f for itself (a global -f would take them from those two as well).
    std::string out =
        "function __qvr_position --description 'The word being completed is word N of the command line'\n"
        "    test (count (commandline -opc)) -eq $argv[1]\n"
        "end\n"
        "function __qvr_command --description 'The words after qvr begin with one of each list given, with no -- yet'\n"
        "    set -l words (commandline -opc)\n"
        "    set -e words[1]\n"
        "    contains -- -- $words; and return 1\n"
        "    test (count $words) -ge (count $argv); or return 1\n"
        "    for i in (seq (count $argv))\n"
        "        contains -- $words[$i] (string split ' ' -- $argv[$i]); or return 1\n"
        "    end\n"
        "end\n";
    // `commandline -opc` lists the words before the cursor, qvr included, so position 1 is the
    // command and position 2 the word after it.
    for (const CommandSpec* c : offeredCommands())
        out += "complete -c qvr -n '__qvr_position 1' -f -a " + std::string(c->word) + "\n";
    for (const CommandSpec* c : offeredCommands()) {
        // The double quotes keep all spellings together as one argument, "item items", which
        // __qvr_command splits at the spaces and compares with a single typed word.
        const std::string typed = "\"" + joined(namesOf(*c), " ") + "\"";
        for (std::string_view next : nextWords(*c))
            out += "complete -c qvr -n '__qvr_position 2; and __qvr_command " + typed + "' -f -a " + std::string(next) +
                   "\n";
    }
    // Appends to the script through the captured `out`. The first line turns file names off for
    // the command even when it has no options; the option lines follow under the same condition.
    auto optionLines = [&](const CommandSpec& c, const std::string& condition) {
        out += "complete -c qvr -n '" + condition + "' -f\n";
        for (const OptionSpec& o : c.options) {
            out += "complete -c qvr -n '" + condition + "' " + fishOption(o.name);
            // "-r -F" requires a value and offers files for it, "-x" requires a value without
            // offering files, and a flag gets neither.
            out += o.fileValue ? " -r -F\n" : o.takesValue ? " -x\n" : "\n";
        }
    };
    for (const CommandSpec& c : commandTable()) {
        if (c.childAfterSeparator || !c.checkWords) continue;  // those words are files or shells
        const std::string typed = "__qvr_command \"" + joined(namesOf(c), " ") + "\"";
        if (c.subcommands.empty()) {
            optionLines(c, typed);
            continue;
        }
        // The condition names the parent and the sub-command, so the options of "item share" do
        // not show up under "item get".
        for (const CommandSpec& sub : c.subcommands) optionLines(sub, typed + " \"" + joined(namesOf(sub), " ") + "\"");
    }
    // These commands get their options without the general -f line, which leaves file names
    // available after "--". The options themselves stop there, because __qvr_command fails once
    // "--" has been typed.
    for (const CommandSpec& c : commandTable()) {
        if (!c.childAfterSeparator) continue;
        const std::string typed = "__qvr_command \"" + joined(namesOf(c), " ") + "\"";
        for (const OptionSpec& o : c.options)
            out += "complete -c qvr -n '" + typed + "' " + fishOption(o.name) +
                   (o.fileValue    ? " -r -F\n"
                    : o.takesValue ? " -x\n"
                                   : "\n");
    }
    // These two lines carry no condition, so fish offers the options with every command.
    out += "complete -c qvr -l format -x -a 'json table'\n";
    out += "complete -c qvr -l vault -x\n";
    return out;
}

}  // namespace

void cmdCompletion(Words words) {
    // checkWords is off for this command, so nothing has examined its words before: a missing or
    // unknown shell ends at the usage text below, and words after the first are ignored.
    const std::string shell = words.empty() ? "" : words.front();
    // `out` is a function here; in the functions above, a local string of the same name hides it.
    if (shell == "zsh") return out(zshScript());
    if (shell == "bash") return out(bashScript());
    if (shell == "fish") return out(fishScript());
    fail("Usage: qvr completion zsh|bash|fish   (e.g. `qvr completion zsh > ~/.zfunc/_qvr`)");
}

}  // namespace quenvar::cli
