#pragma once
// The controlling terminal of the headless host: secret entry without echo, line reads that take
// no byte beyond the line (so that a reader started later sees the rest).

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::terminal {

/// True when the descriptor is a terminal.
bool isTerminal(int fd);

/// Turns echo off on standard input while it lives (nothing when standard input is no terminal);
/// the earlier settings come back when it goes, and also when SIGINT, SIGTERM, SIGHUP or SIGQUIT
/// ends the process meanwhile (unless the program handles that signal itself).
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    /// Restores the settings now (idempotent).
    void restore();

private:
    bool active_ = false;
};

/// One line from the descriptor without its line break, read a byte at a time; none at end of input
/// with nothing read. Lines longer than `maxBytes` are cut there (the rest is consumed).
std::optional<std::string> readLine(int fd, std::size_t maxBytes = 64 * 1024);

/// Writes `prompt` on standard error, reads one line from standard input with echo off and ends
/// the prompt's line. None at end of input.
std::optional<std::string> readSecret(std::string_view prompt);

}  // namespace quenvar::terminal
