#pragma once
// A small Python program run as the unprivileged user `nobody` (through setpriv), for tests that
// need a socket owned by another user of the machine. Only root can start one: unavailable() says
// why not, for GTEST_SKIP. The program talks back on its standard output, a line at a time.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenvar::testing {

class OtherUserProcess {
public:
    static constexpr uid_t kUid = 65534;  // nobody

    static std::optional<std::string> unavailable() {
        if (::geteuid() != 0) return "tests run as another user than root; they cannot start a process as nobody";
        if (::access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " is missing";
        if (::access(kPython, X_OK) != 0) return std::string(kPython) + " is missing";
        return std::nullopt;
    }

    /// Starts `python3 -c source args…` as nobody, with no supplementary groups.
    explicit OtherUserProcess(const std::string& source, const std::vector<std::string>& args = {}) {
        std::vector<std::string> words = {kSetpriv,        "--reuid=" + std::to_string(kUid),
                                          "--regid=65534", "--clear-groups",
                                          kPython,         "-c",
                                          source};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir("/") != 0) ::_exit(126);
            ::execv(kSetpriv, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
    }
    ~OtherUserProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    /// The program's next line without its line break; none when it ends or says nothing within
    /// `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (stdout_ < 0 || left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    static constexpr const char* kSetpriv = "/usr/bin/setpriv";
    static constexpr const char* kPython = "/usr/bin/python3";

    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

}  // namespace quenvar::testing
