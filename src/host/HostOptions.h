#pragma once
// The host's command line: `init` and `serve` with their flags. Secrets never come from the
// command line itself, only from files or the terminal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

struct Command {
    enum class Kind { init, serve, help, version };
    Kind kind = Kind::help;
    InitOptions init;
    ServeOptions serve;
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

}  // namespace quenvar::host
