// read, inject and run: secret references resolved through the app, one request per reference.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"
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

// The child's output, grown with realloc so that a large output is neither copied on every
// doubling nor held twice.
class OutputBuffer {
public:
    ~OutputBuffer() { std::free(data_); }
    bool readAll(int fd) {
        for (;;) {
            if (capacity_ - size_ < kChunk) {
                const std::size_t grown = std::max(capacity_ * 2, capacity_ + kChunk);
                auto* bigger = static_cast<char*>(std::realloc(data_, grown));
                if (!bigger) return false;
                data_ = bigger;
                capacity_ = grown;
            }
            const ssize_t n = ::read(fd, data_ + size_, capacity_ - size_);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return true;
            size_ += static_cast<std::size_t>(n);
        }
    }
    std::string_view view() const { return {data_, size_}; }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

void writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes `output` with every occurrence of a secret's bytes replaced, in one left-to-right pass
// where the longest secret that starts at a position wins; everything else passes byte for byte.
void writeMasked(std::string_view output, std::vector<std::string> secrets) {
    std::sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    bool starts[256] = {false};
    for (const std::string& s : secrets) starts[static_cast<unsigned char>(s.front())] = true;
    std::string pending;
    pending.reserve(1 << 16);
    auto flush = [&] {
        writeAllTo(STDOUT_FILENO, pending);
        pending.clear();
    };
    std::size_t i = 0, copiedFrom = 0;
    while (i < output.size()) {
        if (!starts[static_cast<unsigned char>(output[i])]) {
            ++i;
            continue;
        }
        const auto hit = std::find_if(secrets.begin(), secrets.end(),
                                      [&](const std::string& s) { return output.substr(i, s.size()) == s; });
        if (hit == secrets.end()) {
            ++i;
            continue;
        }
        pending.append(output.substr(copiedFrom, i - copiedFrom));
        pending.append(kConcealed);
        i += hit->size();
        copiedFrom = i;
        if (pending.size() >= (1 << 16)) flush();
    }
    pending.append(output.substr(copiedFrom));
    flush();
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

    // Secrets shorter than the minimum are not hidden, but still send the output through the pipe.
    std::vector<std::string> masked;
    for (const std::string& s : secrets) {
        if (characterCount(s) >= kMinMaskedCharacters) masked.push_back(s);
    }
    const bool piped = masking && !secrets.empty();

    std::fflush(stdout);
    int pipeFds[2] = {-1, -1};
    if (piped && ::pipe2(pipeFds, O_CLOEXEC) != 0) fail(std::string("Cannot run ") + command.front() + ": " + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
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
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (piped) ::close(pipeFds[1]);
    if (rc != 0) {
        if (piped) ::close(pipeFds[0]);
        fail(std::string("Cannot run ") + command.front() + ": " + std::strerror(rc));
    }
    if (!piped) exitWith(waitFor(pid));

    OutputBuffer output;
    const bool complete = output.readAll(pipeFds[0]);
    ::close(pipeFds[0]);
    if (!complete) {
        ::kill(pid, SIGTERM);
        waitFor(pid);
        fail("Cannot read the output of " + command.front() + ": out of memory");
    }
    if (masked.empty()) {
        writeAllTo(STDOUT_FILENO, output.view());
    } else {
        writeMasked(output.view(), masked);
    }
    exitWith(waitFor(pid));
}

}  // namespace quenvar::cli
