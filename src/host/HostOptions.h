#pragma once
// The host's command line: `init`, `serve`, and the commands on a vault file (`import`, `export`,
// `open-share`, `agents`, `vaults`, `vault new`) with their flags. Secrets never come from the
// command line itself, only from files or the terminal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "transfer/ImportSource.h"

namespace quenvar::host {

/// A command line the host cannot run; what() is the message for the user.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ApprovePolicy { ask, always, never };
enum class EventFormat { text, json };

struct InitOptions {
    std::filesystem::path vault;
    std::optional<std::filesystem::path> passwordFile;
    std::optional<std::filesystem::path> secretKeyFile;
    std::int64_t iterations = 0;  ///< 0: the default round count
    std::string name = "Quenvar";
};

struct ServeOptions {
    std::filesystem::path vault;
    std::filesystem::path dataDir;
    std::uint16_t port = 7878;
    std::optional<std::filesystem::path> passwordFile;
    std::optional<std::filesystem::path> secretKeyFile;
    ApprovePolicy approve = ApprovePolicy::ask;
    EventFormat events = EventFormat::text;
};

enum class ExportFormat { csv, json };

/// import FILE [--source NAME] [--vault-name NAME]
struct ImportArgs {
    std::filesystem::path file;
    std::optional<ImportSource> source;  ///< none: detected
    std::optional<std::string> vaultName;  ///< none: the first vault
};
/// export --format csv|json --out FILE
struct ExportArgs {
    ExportFormat format = ExportFormat::csv;
    std::filesystem::path out;
};
/// open-share FILE [--passphrase-file F] [--vault-name NAME]
struct OpenShareArgs {
    std::filesystem::path file;
    std::optional<std::filesystem::path> passphraseFile;
    std::optional<std::string> vaultName;
};
/// agents [on|off ITEM…]
struct AgentsArgs {
    std::optional<bool> turnOn;  ///< none: list the items agents may see
    std::vector<std::string> items;  ///< references: an id, a title or the start of one
};
/// vaults | vault new NAME
struct VaultsArgs {
    std::optional<std::string> newName;  ///< none: list the vaults
};
using TransferArgs = std::variant<ImportArgs, ExportArgs, OpenShareArgs, AgentsArgs, VaultsArgs>;

/// A command on a vault file run offline, which it opens as serve does.
struct TransferOptions {
    std::filesystem::path vault;
    std::optional<std::filesystem::path> passwordFile;
    std::optional<std::filesystem::path> secretKeyFile;
    TransferArgs args;
};

struct Command {
    enum class Kind { init, serve, transfer, help, version };
    Kind kind = Kind::help;
    InitOptions init;
    ServeOptions serve;
    TransferOptions transfer;
};

/// Reads an environment variable; none when unset.
using Environment = std::function<std::optional<std::string>(const std::string&)>;

/// $XDG_DATA_HOME/Quenvar when that is an absolute path, else $HOME/.local/share/Quenvar.
/// Throws UsageError when neither is set.
std::filesystem::path defaultDataDirectory(const Environment& env);

/// Parses the words after the program name. Throws UsageError.
Command parseArguments(const std::vector<std::string>& args, const Environment& env);

/// The help text.
std::string usageText();

/// The value of `flag` when args[i] is that flag: "--flag value" (i then moves to the value) or
/// "--flag=value"; none for another word. Throws UsageError when the value is missing.
std::optional<std::string> flagValue(const std::vector<std::string>& args, std::size_t& i, const std::string& flag);

/// The file name given to `flag`. Throws UsageError when it is empty.
std::filesystem::path pathValue(const std::string& text, const std::string& flag);

/// The arguments of a command on a vault file (`words` start with the command word); with
/// `vaultFlags` also --vault, --password-file and --secret-key-file into `options`. Throws UsageError.
TransferArgs parseTransferArguments(const std::vector<std::string>& words, bool vaultFlags,
                                    TransferOptions* options = nullptr);

/// True for the command words import, export, open-share, agents, vaults and vault.
bool isTransferCommand(std::string_view word);

/// A console line split into words: blanks separate, '…' and "…" quote (a file name with blanks),
/// a backslash outside single quotes takes the next character as it is. Throws UsageError for an
/// unclosed quote.
std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace quenvar::host
