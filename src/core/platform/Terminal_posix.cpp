#include "platform/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>

#include <openssl/crypto.h>

namespace quenvar::terminal {
namespace {

std::mutex gMutex;
bool gSaved = false;
termios gSavedSettings{};

// Signals that end the process by default. While echo is off, one of them would leave the user's
// terminal without echo after the process is gone; a handler gives it back first. Signals the
// program handles itself are left alone.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kEndingSignals)];
bool gHandlerInstalled[std::size(kEndingSignals)] = {};

extern "C" void restoreEchoAndEnd(int sig) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedSettings);  // async-signal-safe
    ::raise(sig);  // the default action now (SA_RESETHAND), so the parent sees how we ended
}

void installEndingHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = restoreEchoAndEnd;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        if (::sigaction(kEndingSignals[i], &action, &gPreviousActions[i]) == 0) gHandlerInstalled[i] = true;
    }
}

void removeEndingHandlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (!gHandlerInstalled[i]) continue;
        ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
        gHandlerInstalled[i] = false;
    }
}

void writeText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

EchoOff::EchoOff() {
    if (!isTerminal(STDIN_FILENO)) return;
    std::lock_guard lock(gMutex);
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
    const bool first = !gSaved;
    if (first) {
        gSavedSettings = settings;
        gSaved = true;
        installEndingHandlers();
    }
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_lflag |= ECHONL;
    // TCSAFLUSH drops what was typed (and echoed) before the secret was asked for.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings) == 0) {
        active_ = true;
    } else if (first) {
        removeEndingHandlers();
        gSaved = false;
    }
}

EchoOff::~EchoOff() { restore(); }

void EchoOff::restore() {
    if (!active_) return;
    std::lock_guard lock(gMutex);
    // TCSANOW: lines typed after the secret are commands, and stay.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedSettings);
    removeEndingHandlers();
    gSaved = false;
    active_ = false;
}

std::optional<std::string> readLine(int fd, std::size_t maxBytes) {
    std::string line;
    // Room up front: a secret that outgrew its buffer would leave copies of itself in freed memory.
    line.reserve(std::min<std::size_t>(maxBytes, 4096));
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        if (line.size() < maxBytes) line.push_back(c);
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> readSecret(std::string_view prompt) {
    // Echo goes off before the prompt shows, so nothing typed after it is discarded or shown.
    EchoOff echoOff;
    writeText(STDERR_FILENO, prompt);
    auto line = readLine(STDIN_FILENO);
    if (!isTerminal(STDIN_FILENO)) writeText(STDERR_FILENO, "\n");
    return line;
}

}  // namespace quenvar::terminal
