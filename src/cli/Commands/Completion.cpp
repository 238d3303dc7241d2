// completion: shell completion scripts for zsh, bash and fish. No request, no token.

#include <map>
#include <vector>

#include "Commands/Commands.h"
#include "Console.h"

namespace quenvar::cli {
namespace {

// The words offered at the first position and their sub-words. std::map keeps the command words in
// code-point order, the order every script lists them in; aliases are not offered.
const std::map<std::string, std::vector<std::string>>& commandTree() {
    // The sub-words here feed the fish script alone; the zsh and bash scripts spell theirs out in
    // their own text. A new sub-word therefore has to be added in all three places, while a new
    // command word reaches every script from here.
    static const std::map<std::string, std::vector<std::string>> tree{
        {"pair", {}},     {"status", {}},   {"signin", {}},   {"unlock", {}},   {"whoami", {}},
        {"read", {}},     {"inject", {}},   {"run", {}},      {"generate", {}}, {"mcp", {}},
        {"list", {}},     {"get", {}},      {"totp", {}},     {"help", {}},
        {"vault", {"list", "get"}},
        {"item", {"list", "get", "create", "edit", "delete", "share"}},
        {"document", {"get"}},
        {"completion", {"zsh", "bash", "fish"}},
    };
    return tree;
}

// Joins the command words with spaces, each wrapped in the given quote: 'completion' 'document'
// for the zsh array, bare words for bash, where the list already stands inside double quotes.
// Nothing is escaped, so a command word must hold no space or quote.
std::string commandWords(std::string_view quote) {
    std::string out;
    for (const auto& [word, subs] : commandTree()) {
        if (!out.empty()) out += ' ';
        out += std::string(quote) + word + std::string(quote);
    }
    return out;
}

// zsh counts words from 1 with qvr itself first, so CURRENT == 2 is the command position and
// $words[2] the command. Commands without sub-words fall to file names. The closing call makes the
// first completion work when the file is autoloaded as the function.
std::string zshScript() {
    return "#compdef qvr\n"
           "_qvr() {\n"
           "  local -a cmds\n"
           "  cmds=(" + commandWords("'") + ")\n"
           "  if (( CURRENT == 2 )); then _describe 'command' cmds; return; fi\n"
           "  case $words[2] in\n"
           "    item) _values 'item command' list get create edit delete share ;;\n"
           "    vault) _values 'vault command' list get ;;\n"
           "    document) _values 'document command' get ;;\n"
           "    completion) _values 'shell' zsh bash fish ;;\n"
           "    *) _files ;;\n"
           "  esac\n"
           "}\n"
           "_qvr \"$@\"\n";
}

// bash counts from 0, so position 1 is the command here. Despite its name, prev holds the command
// word and not the word before the cursor.
std::string bashScript() {
    return "_qvr() {\n"
           "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[1]}\n"
           "  if [ $COMP_CWORD -eq 1 ]; then COMPREPLY=( $(compgen -W \"" + commandWords("") +
           "\" -- \"$cur\") ); return; fi\n"
           "  case $prev in\n"
           "    item) COMPREPLY=( $(compgen -W \"list get create edit delete share\" -- \"$cur\") ) ;;\n"
           "    vault) COMPREPLY=( $(compgen -W \"list get\" -- \"$cur\") ) ;;\n"
           "    document) COMPREPLY=( $(compgen -W \"get\" -- \"$cur\") ) ;;\n"
           "    completion) COMPREPLY=( $(compgen -W \"zsh bash fish\" -- \"$cur\") ) ;;\n"
           "  esac\n"
           "}\n"
           "complete -F _qvr qvr\n";
}

std::string fishScript() {
    // The -f turns off file names, which fish would otherwise offer beside the words.
    std::string out = "complete -c qvr -f\n";
    for (const auto& [word, subs] : commandTree()) {
        out += "complete -c qvr -n '__fish_use_subcommand' -a " + word + "\n";
        // For vault this adds list and get, offered once vault has been typed; a command with no
        // sub-words adds no line.
        for (const std::string& sub : subs)
            out += "complete -c qvr -n '__fish_seen_subcommand_from " + word + "' -a " + sub + "\n";
    }
    out += "complete -c qvr -l format -r -a 'json table'\n";
    out += "complete -c qvr -l vault -r\n";
    return out;
}

}  // namespace

void cmdCompletion(Words words) {
    // The empty check comes first because front() on an empty list is undefined; no word then ends
    // in the usage message, like an unknown shell.
    const std::string shell = words.empty() ? "" : words.front();
    if (shell == "zsh") return out(zshScript());
    if (shell == "bash") return out(bashScript());
    if (shell == "fish") return out(fishScript());
    fail("Usage: qvr completion zsh|bash|fish   (e.g. `qvr completion zsh > ~/.zfunc/_qvr`)");
}

}  // namespace quenvar::cli
