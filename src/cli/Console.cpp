#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenvar::cli {

Globals& globals() {
    // Built on the first call, so it does not depend on static initialization order.
    static Globals instance;
    return instance;
}

void exitWith(int status) { throw ExitRequest{status}; }

void fail(std::string_view message, int status) {
    errLine(message);
    exitWith(status);
}

namespace {

// The first failure to write standard output (errno); a later write is tried but not reported.
int outputError = 0;

void noteOutputError() {
    if (outputError == 0) outputError = errno != 0 ? errno : EIO;
}

}  // namespace

void out(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) noteOutputError();
}

void outLine(std::string_view text) {
    out(text);
    if (std::fputc('\n', stdout) == EOF) noteOutputError();
}

std::optional<std::string> flushOut() {
    if (std::fflush(stdout) != 0) noteOutputError();
    if (outputError == 0) return std::nullopt;
    return std::string(std::strerror(outputError));
}

void errLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quenvar::cli
