// read, inject and run: secret references resolved through the app, one request per reference.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"
#include "StreamMasker.h"
#include "platform/Process.h"
#include "refs/SecretReference.h"
#include "refs/SecretTemplate.h"

extern char** environ;

namespace quenvar::cli {
namespace {

constexpr std::string_view kConcealed = "<concealed by qvr>";
// A secret shorter than this (in user-perceived characters) is too likely to occur by chance.
constexpr std::size_t kMinMaskedCharacters = 4;
// Env files are small; a larger one is a mistake.
constexpr std::size_t kMaxEnvFileBytes = 16 * 1024 * 1024;

// The value of one reference, or the text itself when it is none; ends the process on failure.
std::string resolve(const std::string& text) {
    if (!SecretReference::isReference(text)) return text;
    if (!SecretReference::parse(text)) fail("Not a valid reference: " + text);
    const json::Json reply = call("GET", "/v1/read" + queryString({{"ref", text}}));
    return stringMember(reply, "value");
}

// The process environment in its own order; a later setting of a name replaces the earlier value
// in place.
class Environment {
public:
    static Environment inherited() {
        Environment env;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const std::size_t equals = entry.find('=');
            if (equals == std::string::npos) continue;
            env.set(entry.substr(0, equals), entry.substr(equals + 1));
        }
        return env;
    }
    void set(const std::string& name, std::string value) {
        if (auto it = index_.find(name); it != index_.end()) {
            entries_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(name, entries_.size());
        entries_.emplace_back(name, std::move(value));
    }
    std::vector<std::pair<std::string, std::string>>& entries() { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::map<std::string, std::size_t> index_;
};

// 0 when all bytes were written, else the errno of the failure.
int writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// One of the child's two output streams, read from its pipe and written on to the tool's own
// stream of the same number as it arrives, masked.
struct ChildStream {
    int from = -1;
    int to = -1;
    StreamMasker masker;
    // The errno of a failed write on. The pipe is closed then, so the child's next write fails
    // as its write to that stream itself would have.
    int writeError = 0;

    void pass(std::string_view bytes) {
        if (!bytes.empty()) writeError = writeAllTo(to, bytes);
    }
    void close() {
        ::close(from);
        from = -1;
    }
};

// Passes both streams on until the child has closed them both. Reads at most kChunk bytes at a
// time, so memory stays within a chunk and the longest secret whatever the child writes.
void relay(ChildStream (&streams)[2]) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::string buffer(kChunk, '\0');
    std::string masked;
    for (;;) {
        pollfd fds[2];
        nfds_t count = 0;
        ChildStream* open[2];
        for (ChildStream& s : streams) {
            if (s.from < 0) continue;
            open[count] = &s;
            fds[count++] = {s.from, POLLIN, 0};
        }
        if (count == 0) return;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            ChildStream& s = *open[k];
            const ssize_t n = ::read(s.from, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            masked.clear();
            if (n <= 0) {
                s.masker.finish(masked);
                s.pass(masked);
                s.close();
                continue;
            }
            s.masker.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), masked);
            s.pass(masked);
            if (s.writeError != 0) s.close();
        }
    }
}

int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A child ended by a signal must not look like a success: 128 + the signal, as shells report it.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return exitStatusOf(status);
}

// Ctrl-C reaches the child and the tool alike; the tool waits for the child to decide, as a
// shell does, instead of dying before it can pass the output and status on.
class IgnoreInterrupts {
public:
    IgnoreInterrupts() {
        previousInt_ = std::signal(SIGINT, SIG_IGN);
        previousQuit_ = std::signal(SIGQUIT, SIG_IGN);
    }
    ~IgnoreInterrupts() {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGQUIT, previousQuit_);
    }
    /// The interrupts the child gets back at their default action: those the tool was not started
    /// with ignored (a background job of a script keeps ignoring them, as under a shell).
    void addRestored(sigset_t& set) const {
        if (previousInt_ != SIG_IGN) sigaddset(&set, SIGINT);
        if (previousQuit_ != SIG_IGN) sigaddset(&set, SIGQUIT);
    }

private:
    void (*previousInt_)(int);
    void (*previousQuit_)(int);
};

}  // namespace

void cmdRead(Words words) {
    if (words.empty() || !SecretReference::isReference(words.front()))
        fail("Usage: qvr read \"qvr://Item/field\"   (also qvr://Vault/Item/field, qvr://Vault/Item/section/field, op://…)");
    const std::string value = resolve(words.front());
    if (jsonMode()) return printJson({{"reference", words.front()}, {"value", value}});
    outLine(value);
}

void cmdInject(Words words) {
    const std::optional<std::string> in = option({"-i", "--in-file"}, words);
    const std::optional<std::string> outPath = option({"-o", "--out-file"}, words);
    const std::string templateText = readInput(in);
    std::string result;
    try {
        result = SecretTemplate::inject(templateText, [](const SecretReference& r) { return resolve(r.raw); });
    } catch (const SecretTemplate::UnresolvedError& e) {
        fail(e.what());
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    writeOutput(result, outPath);
}

void cmdRun(Words words) {
    constexpr std::string_view kUsage = "Usage: qvr run [--env-file .env] [--no-masking] -- <command> [args]";
    const auto separator = std::find(words.begin(), words.end(), "--");
    if (separator == words.end() || separator + 1 == words.end()) fail(kUsage);
    Words options(words.begin(), separator);
    Words command(separator + 1, words.end());

    Environment env = Environment::inherited();
    if (const std::optional<std::string> envFile = option({"--env-file", "--env"}, options)) {
        for (auto& [key, value] : SecretTemplate::parseEnvFile(readTextFile(*envFile, kMaxEnvFileBytes)))
            env.set(key, std::move(value));
    }

    std::vector<std::string> secrets;
    for (auto& [name, value] : env.entries()) {
        if (!SecretReference::isReference(value)) continue;
        value = resolve(value);
        if (!value.empty()) secrets.push_back(value);
    }
    const bool masking = !takeFlag("--no-masking", options);
    // The child must not inherit the open connection to the API (nor libcurl's other descriptors).
    closeConnections();

    std::vector<char*> argv;
    std::string program = "/usr/bin/env";
    argv.push_back(program.data());
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env.entries()) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Secrets shorter than the minimum are not hidden, but still send the output through the pipes.
    std::vector<std::string> masked;
    for (const std::string& s : secrets) {
        if (characterCount(s) >= kMinMaskedCharacters) masked.push_back(s);
    }
    const bool piped = masking && !secrets.empty();

    flushOut();
    // Standard output and standard error each through a pipe of their own, masked alike.
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    if (piped && (::pipe2(pipes[0], O_CLOEXEC) != 0 || ::pipe2(pipes[1], O_CLOEXEC) != 0))
        fail(std::string("Cannot run ") + command.front() + ": " + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped) {
        posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    }
    const IgnoreInterrupts interrupts;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    interrupts.addRestored(defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = [&] {
        const process::StartLimitsForChild childLimits;  // the child's limits, only while it is made
        return ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    }();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (piped) {
        ::close(pipes[0][1]);
        ::close(pipes[1][1]);
    }
    if (rc != 0) {
        if (piped) {
            ::close(pipes[0][0]);
            ::close(pipes[1][0]);
        }
        fail(std::string("Cannot run ") + command.front() + ": " + std::strerror(rc));
    }
    if (!piped) exitWith(waitFor(pid));

    ChildStream streams[2] = {{pipes[0][0], STDOUT_FILENO, StreamMasker(masked, kConcealed)},
                              {pipes[1][0], STDERR_FILENO, StreamMasker(masked, kConcealed)}};
    relay(streams);
    const int status = waitFor(pid);
    if (streams[0].writeError != 0) {
        errLine(std::string("Cannot write to standard output: ") + std::strerror(streams[0].writeError));
        exitWith(status != 0 ? status : 1);
    }
    exitWith(status);
}

}  // namespace quenvar::cli
