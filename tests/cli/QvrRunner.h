/*
 * runProgram spawns the child with a pipe for each standard stream, then runs one poll loop that
 * feeds the input and collects both outputs, and reaps the child at the end. Both outputs are
 * drained in the same loop because a child blocked on one full pipe would never finish the other.
 * runQvr makes the same call for the built binary.
 */
#pragma once
// Runs the built qvr as a child process with a chosen environment and standard input, and collects
// its standard output, standard error and exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenvar::testing {

// `out` and `err` hold the raw bytes of each stream, so how the two were interleaved is lost.
struct QvrResult {
    std::string out;
    std::string err;
    /// The exit status, or 128 + the signal number when a signal ended it.
    int status = -1;
};

inline std::filesystem::path qvrBinary() { return std::filesystem::path(QUENVAR_BINARY_DIR) / "qvr"; }

/// Variables for the child; a value of none leaves the variable out.
using Environment = std::map<std::string, std::optional<std::string>>;

/// Runs `program` with `args`, exactly the variables of `env`, and `input` on standard input, in
/// `directory` when given.
inline QvrResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const Environment& env, const std::string& input = "",
                            const std::optional<std::filesystem::path>& directory = std::nullopt,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
    // A child that exits before reading its input must not take the test program with it.
    static const bool sigpipeIgnored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)sigpipeIgnored;
    // Close-on-exec leaves the child with just the copies made by dup2 at 0, 1 and 2, which do not
    // carry the flag. If it inherited in[1], it would hold its own input open and never see the
    // end of it.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());

    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // The pointers lead into argStrings, so that vector has to be complete before this point and
    // must outlive the spawn. The same goes for envStrings and envp below.
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env)
        if (v) envStrings.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here because a read on out[0] or err[0] reports the end only
    // once no process holds the write end, this one included.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) throw std::runtime_error("spawn " + program.string() + ": " + std::strerror(rc));

    QvrResult result;
    std::size_t written = 0;
    int inFd = in[1];
    // Closing at once lets the child see the end of its input; -1 marks the pipe as closed from
    // here on.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = true, errOpen = true;
    // The end of both outputs ends the loop, not the exit of the child.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // Looked at once per round, and poll wakes after 200 ms at the latest for it. What was
        // read before the kill stays in the result.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // A timeout (0) and an interrupted call (-1) both just start another round.
        if (::poll(fds, static_cast<nfds_t>(n), 200) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A failed write means the child has stopped reading; with SIGPIPE ignored it
                // shows up here as -1. The rest of the input is then dropped without an error,
                // since a child may exit early.
                if (w < 0 || written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buf[65536];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            std::string& sink = fds[i].fd == out[0] ? result.out : result.err;
            // Zero is the end of the stream, and a read error is treated the same way, so the loop
            // can finish.
            if (r > 0) {
                sink.append(buf, static_cast<std::size_t>(r));
            } else {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed at the deadline gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The time limit cannot be chosen here, so the default of 60 seconds applies.
inline QvrResult runQvr(const std::vector<std::string>& args, const Environment& env, const std::string& input = "",
                        const std::optional<std::filesystem::path>& directory = std::nullopt) {
    return runProgram(qvrBinary(), args, env, input, directory);
}

}  // namespace quenvar::testing
