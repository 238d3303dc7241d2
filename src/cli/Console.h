#pragma once
// The tool's process-wide state and its two streams. Handlers end the process by throwing
// ExitRequest, which start-up catches once: standard output is flushed and the status returned.

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::cli {

/// The global flags, written once by start-up and only read afterwards.
struct Globals {
    std::string format = "table";
    std::optional<std::string> vault;
};

Globals& globals();

/// True when the commands print their JSON form.
inline bool jsonMode() { return globals().format == "json"; }

/// Thrown to end the process with `status`.
struct ExitRequest {
    int status;
};

/// Ends the process with `status`.
[[noreturn]] void exitWith(int status);

/// Writes `message` and a line break to standard error in one piece, then ends the process.
[[noreturn]] void fail(std::string_view message, int status = 1);

/// Standard output, buffered; flushed when the process ends.
void out(std::string_view text);
/// `text` and a line break on standard output.
void outLine(std::string_view text);
/// Flushes standard output: none when everything printed so far was written, else the reason of
/// the first failure.
std::optional<std::string> flushOut();
/// `text` and a line break on standard error, in one write.
void errLine(std::string_view text);

}  // namespace quenvar::cli
