// qvr run as the child writes: output passed on while the child still runs, masked on both
// streams, a secret split across writes still masked, memory bounded whatever the output's size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "cli/CliFixture.h"

namespace quenvar::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kConcealed = "<concealed by qvr>";

// qvr run with TOKEN=qvr://Api/key (resolved to "tok-123456") over `sh -c script`.
class RunStreamingTest : public CliTest {
protected:
    RunStreamingTest() : api_([](const StubApi::Request&) -> Reply { return {200, R"({"value":"tok-123456"})"}; }) {}

    struct Child {
        pid_t pid = -1;
        int out = -1;
        int err = -1;
    };

    Child start(const std::string& script) {
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> args{qvrBinary().string(), "run", "--", "sh", "-c", script};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (const auto& [k, v] : environment(api_, {{"TOKEN", "qvr://Api/key"}}))
            if (v) envStrings.push_back(k + "=" + *v);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        Child child;
        EXPECT_EQ(::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        child.out = out[0];
        child.err = err[0];
        return child;
    }

    // What arrives on `fd` until `until`, or until it ends.
    static std::string readUntil(int fd, Clock::time_point until) {
        std::string got;
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return got;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits for qvr; its exit status.
    static int finish(Child& child) {
        ::close(child.out);
        ::close(child.err);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    StubApi api_;
};

TEST_F(RunStreamingTest, OutputArrivesWhileTheChildRunsAndOnlyAPossibleSecretIsHeldBack) {
    // Each stream: a line that starts no secret, then the start of one; seconds later the rest.
    Child child = start(
        "printf 'first line\\nthen tok-12'; printf 'err tok-1' >&2; sleep 3; "
        "printf '3456 done\\n'; printf '23456\\n' >&2");
    const auto started = Clock::now();
    EXPECT_EQ(readUntil(child.out, started + std::chrono::milliseconds(2000)), "first line\nthen ");
    EXPECT_EQ(readUntil(child.err, started + std::chrono::milliseconds(2200)), "err ");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3)) << "the first output waited for the child";
    const auto end = Clock::now() + std::chrono::seconds(30);
    EXPECT_EQ(readUntil(child.out, end), std::string(kConcealed) + " done\n");
    EXPECT_EQ(readUntil(child.err, end), std::string(kConcealed) + "\n");
    EXPECT_EQ(finish(child), 0);
}

TEST_F(RunStreamingTest, HeldBytesThatTurnOutNoSecretArePassedOnUnchanged) {
    struct Case {
        std::string script, out;
    };
    const Case kCases[] = {
        {"printf 'tok-1'; sleep 1; printf 'x\\n'", "tok-1x\n"},
        // The child ends in the middle of what could have been a secret.
        {"printf 'a tok-12345'", "a tok-12345"},
        {"printf 'tok-tok-123456tok-'", "tok-" + std::string(kConcealed) + "tok-"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script);
        const QvrResult r = run(api_, {"run", "--", "sh", "-c", c.script}, {{"TOKEN", "qvr://Api/key"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(RunStreamingTest, StandardInputPassesThrough) {
    const QvrResult r = run(api_, {"run", "--", "sh", "-c", "cat; echo \"$TOKEN\" >&2"}, {{"TOKEN", "qvr://Api/key"}},
                            "line one\ntok-123456\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "line one\n" + std::string(kConcealed) + "\n");
    EXPECT_EQ(r.err, std::string(kConcealed) + "\n");
}

TEST_F(RunStreamingTest, ThreeHundredMegabytesPassWithinAHundredMegabytesOfMemory) {
    // GNU time forks qvr from a small process of its own: a child spawned from this test would
    // count the test's memory as its own peak.
    const std::filesystem::path time = "/usr/bin/time";
    if (!std::filesystem::exists(time)) GTEST_SKIP() << "GNU time is not installed";
    // A secret now and then, so the masking is at work throughout.
    const std::string script = "yes 'output of a busy child with tok-123456 in it' | head -c 314572800";
    const QvrResult r = runProgram(
        "/bin/sh",
        {"-c", "\"$0\" -f %M -o peak \"$1\" run -- sh -c \"$2\" | wc -c", time.string(), qvrBinary().string(), script},
        environment(api_, {{"TOKEN", "qvr://Api/key"}}), "", home_.path(), std::chrono::seconds(120));
    EXPECT_EQ(r.status, 0) << r.err;
    // Each 49-byte line's 10-byte secret became the 18 bytes of the mark.
    EXPECT_GT(std::stoll(r.out), 314572800LL);
    const std::string peak = readBytes(home_ / "peak");
    ASSERT_FALSE(peak.empty());
    EXPECT_LT(std::stol(peak.substr(peak.find_last_of('\n', peak.size() - 2) + 1)), 100 * 1024) << peak;
}

TEST_F(RunStreamingTest, AFailedWriteToStandardOutputIsReported) {
    const QvrResult r = runProgram("/bin/sh", {"-c", "\"$0\" run -- echo \"$TOKEN\" > /dev/full", qvrBinary().string()},
                                   environment(api_, {{"TOKEN", "qvr://Api/key"}}), "", home_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace quenvar::testing
