#pragma once
// What the tool's process tests share: a home directory of their own, an environment that points
// qvr at a stub API, and a one-call run.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/QvrRunner.h"
#include "cli/StubApi.h"
#include "support/TempDir.h"

namespace quenvar::testing {

using Words = std::vector<std::string>;
using Reply = StubApi::Reply;

class CliTest : public ::testing::Test {
protected:
    /// HOME in a fresh directory, PATH, the stub's address and a token; `extra` adds or removes.
    Environment environment(const StubApi& api, const Environment& extra = {}) const {
        Environment env{{"HOME", home_.path().string()},
                        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                        {"QVR_URL", api.base()},
                        {"QVR_TOKEN", "test-token"}};
        for (const auto& [k, v] : extra) env[k] = v;
        return env;
    }

    QvrResult run(const StubApi& api, const Words& args, const Environment& extra = {}, const std::string& input = "") {
        return runQvr(args, environment(api, extra), input, home_.path());
    }

    /// Runs `words` against a stub that must receive nothing: status 1, `err`, no output.
    void expectRefused(const Words& words, const std::string& err) {
        SCOPED_TRACE(::testing::PrintToString(words));
        StubApi api;
        const QvrResult r = run(api, words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(api.requests().empty());
    }

    /// A base address where nothing listens: a port that was just free.
    static std::string deadBase() {
        const StubApi closed;
        return closed.base();
    }

    TempDir home_;
};

/// The permission bits of a file; 0 when it cannot be read.
inline mode_t modeOf(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

/// Pretty JSON as the tool prints it: the text of `lines` joined with line breaks, and a final one.
inline std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    for (std::string_view l : ls) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace quenvar::testing
