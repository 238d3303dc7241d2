/*
 * Writes the tool's two streams and ends commands by throwing ExitRequest, which runCli catches,
 * so destructors still run.
 */
#include "Console.h"

#include <cstdio>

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

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void outLine(std::string_view text) {
    out(text);
    std::fputc('\n', stdout);
}

void errLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quenvar::cli
