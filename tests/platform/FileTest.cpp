#include "platform/File.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace quenvar::file {
namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static mode_t modeOf(const std::filesystem::path& p) {
        struct stat st{};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the file system of the scratch directory makes unnamed files (tmpfs and ext4 do).
    bool makesUnnamedFiles() const {
        const int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    std::filesystem::path dir_;
};

// The two ways a write can go: through an unnamed file, or a named temporary where the file
// system has no unnamed files.
struct WritePath {
    const char* name;
    bool named;
};
constexpr WritePath kWritePaths[] = {{"unnamed file", false}, {"named temporary", true}};

TEST_F(FileTest, ReadAllRefusesMoreThanTheLimit) {
    writeAtomically(dir_ / "f", "12345");
    // The limit is inclusive: five bytes pass with 5 and fail with 4.
    EXPECT_EQ(readAll(dir_ / "f", 5), "12345");
    try {
        readAll(dir_ / "f", 4);
        FAIL() << "read past the limit";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EFBIG);
    }
}

TEST_F(FileTest, ReadAllOfAMissingFileGivesENOENT) {
    try {
        readAll(dir_ / "missing", 10);
        FAIL() << "read a missing file";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST_F(FileTest, WriteAtomicallySetsTheModeAskedOrLeavesTheDefault) {
    // The umask belongs to the whole process, so it is fixed for the two writes and then put back.
    // With 022 a default mode of 0666 becomes 0644.
    const mode_t oldMask = ::umask(022);
    writeAtomically(dir_ / "private", "x");
    writeAtomically(dir_ / "plain", "x", {.permissions = std::nullopt});
    ::umask(oldMask);
    EXPECT_EQ(modeOf(dir_ / "private"), 0600u);
    EXPECT_EQ(modeOf(dir_ / "plain"), 0644u);
}

TEST_F(FileTest, WriteAtomicallyReplacesAndKeepsTheOldFileOnFailure) {
    writeAtomically(dir_ / "f", "old");
    {
        ScopedAtomicWriteFault fault(AtomicWriteStep::write);
        EXPECT_THROW(writeAtomically(dir_ / "f", "new contents"), std::system_error);
    }
    EXPECT_EQ(readAll(dir_ / "f", 100), "old");
    // The failed write must also clear away its temporary file.
    EXPECT_FALSE(std::filesystem::exists(temporarySibling(dir_ / "f")));
    writeAtomically(dir_ / "f", "new");
    EXPECT_EQ(readAll(dir_ / "f", 100), "new");
}

TEST_F(FileTest, WriteThatNeedNotBeDurableSkipsOnlyTheFlushes) {
    // With the flush made to fail, a durable write throws, while a quick one succeeds because it
    // never gets to that step.
    for (AtomicWriteStep flush : {AtomicWriteStep::sync, AtomicWriteStep::syncDirectory}) {
        ScopedAtomicWriteFault fault(flush);
        EXPECT_THROW(writeAtomically(dir_ / "f", "durable"), std::system_error);
        EXPECT_NO_THROW(writeAtomically(dir_ / "f", "quick", {.durable = false}));
        EXPECT_EQ(readAll(dir_ / "f", 100), "quick");
    }
    // The rename is not a flush: a quick write still goes through it, and its failure leaves the
    // former contents.
    ScopedAtomicWriteFault fault(AtomicWriteStep::rename);
    EXPECT_THROW(writeAtomically(dir_ / "f", "lost", {.durable = false}), std::system_error);
    EXPECT_EQ(readAll(dir_ / "f", 100), "quick");
}

TEST_F(FileTest, TheBytesGetANameOnlyOnceAllOfThemAreOnDisk) {
    if (!makesUnnamedFiles()) GTEST_SKIP() << "the scratch file system makes no unnamed files";
    const std::string temporary = temporarySibling(dir_ / "f").filename().string();
    using Step = AtomicWriteStep;
    using Names = std::vector<std::string>;
    const Names none, target{"f"}, beside{temporary, "f"}, alone{temporary};
    struct Case {
        const char* name;
        bool named, replaces;
        std::vector<std::pair<Step, Names>> seen;  // the directory as each step begins
    };
    const Case kCases[] = {
        {"unnamed, new file", false, false,
         {{Step::createTemporary, none}, {Step::write, none}, {Step::sync, none}, {Step::link, none},
          {Step::close, target}, {Step::syncDirectory, target}}},
        {"unnamed, over a file", false, true,
         {{Step::createTemporary, target}, {Step::write, target}, {Step::sync, target}, {Step::link, target},
          {Step::close, beside}, {Step::rename, beside}, {Step::syncDirectory, target}}},
        {"named, new file", true, false,
         {{Step::createTemporary, none}, {Step::write, alone}, {Step::sync, alone}, {Step::close, alone},
          {Step::rename, alone}, {Step::syncDirectory, target}}},
        {"named, over a file", true, true,
         {{Step::createTemporary, target}, {Step::write, beside}, {Step::sync, beside}, {Step::close, beside},
          {Step::rename, beside}, {Step::syncDirectory, target}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "f");
        std::optional<ScopedNamedTemporaries> named;
        if (c.named) named.emplace();
        if (c.replaces) writeAtomically(dir_ / "f", "old");
        std::vector<std::pair<Step, Names>> seen;
        {
            ScopedAtomicWriteWatch watch([&](Step step) { seen.emplace_back(step, names()); });
            writeAtomically(dir_ / "f", "new contents");
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(readAll(dir_ / "f", 100), "new contents");
        EXPECT_EQ(modeOf(dir_ / "f"), 0600u);
    }
}

TEST_F(FileTest, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
    struct Case {
        AtomicWriteStep step;
        const char* name;
        bool replaced;
    };
    const Case kCases[] = {
        {AtomicWriteStep::createTemporary, "create", false}, {AtomicWriteStep::write, "write", false},
        {AtomicWriteStep::sync, "fsync", false},             {AtomicWriteStep::link, "link", false},
        {AtomicWriteStep::close, "close", false},            {AtomicWriteStep::rename, "rename", false},
        {AtomicWriteStep::syncDirectory, "directory fsync", true},
    };
    for (const auto& path : kWritePaths) {
        std::optional<ScopedNamedTemporaries> named;
        if (path.named) named.emplace();
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(path.name) + ": " + c.name);
            writeAtomically(dir_ / "f", "old");
            // And into a new file, which no failure leaves behind.
            {
                ScopedAtomicWriteFault fault(c.step);
                try {
                    writeAtomically(dir_ / "g", "new");
                } catch (const std::system_error&) {
                }
            }
            // A new file has no rename, a named temporary no link: those faults never come.
            const bool skipped = c.step == (path.named ? AtomicWriteStep::link : AtomicWriteStep::rename);
            EXPECT_EQ(std::filesystem::exists(dir_ / "g"), c.replaced || skipped);
            std::filesystem::remove(dir_ / "g");
            ScopedAtomicWriteFault fault(c.step);
            // A named temporary has no link step: that write goes through.
            const bool fails = !(path.named && c.step == AtomicWriteStep::link);
            if (fails) {
                EXPECT_THROW(writeAtomically(dir_ / "f", "new"), std::system_error);
            } else {
                EXPECT_NO_THROW(writeAtomically(dir_ / "f", "new"));
            }
            EXPECT_EQ(names(), std::vector<std::string>{"f"});
            EXPECT_EQ(readAll(dir_ / "f", 100), c.replaced || !fails ? "new" : "old");
        }
    }
}

TEST_F(FileTest, ATemporaryLeftByAnEarlierProcessWithOurIdIsReplaced) {
    for (const auto& path : kWritePaths) {
        SCOPED_TRACE(path.name);
        std::optional<ScopedNamedTemporaries> named;
        if (path.named) named.emplace();
        writeAtomically(dir_ / "f", "old");
        std::ofstream(temporarySibling(dir_ / "f")) << "half a fi";
        writeAtomically(dir_ / "f", "whole");
        EXPECT_EQ(names(), std::vector<std::string>{"f"});
        EXPECT_EQ(readAll(dir_ / "f", 100), "whole");
    }
}

TEST_F(FileTest, OnlyTheTemporariesOfGoneWritersAreRemoved) {
    // A process that has ended (and been reaped), one running another program, and one running
    // this program (a writer that may still be at work).
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const pid_t same = ::fork();
    if (same == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(other, 0);
    ASSERT_GT(same, 0);
    // The exec has replaced the program once /proc names sleep.
    for (int i = 0; i < 500 && std::filesystem::read_symlink("/proc/" + std::to_string(other) + "/exe").filename() != "sleep"; ++i)
        ::usleep(2000);

    const auto vault = dir_ / "vault.json";
    auto sibling = [](pid_t pid) { return ".vault.json.tmp-" + std::to_string(pid); };
    const std::vector<std::string> removed{sibling(::getpid()), sibling(ended), sibling(other)};
    std::vector<std::string> kept{"vault.json", sibling(same), ".vault.json.tmp-", ".vault.json.tmp-12x",
                                  ".vault.json.tmp-0" + std::to_string(ended), ".other.json.tmp-" + std::to_string(ended),
                                  "vault.json.tmp-" + std::to_string(ended)};
    for (const auto& name : removed) std::ofstream(dir_ / name) << "x";
    for (const auto& name : kept) std::ofstream(dir_ / name) << "x";

    EXPECT_EQ(removeStaleTemporaries(vault), removed.size());
    ::kill(other, SIGKILL);
    ::kill(same, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::waitpid(same, nullptr, 0);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
}

TEST_F(FileTest, CreateDirectoriesMakesEachMissingLevelWithTheMode) {
    createDirectories(dir_ / "a" / "b", 0700);
    EXPECT_EQ(modeOf(dir_ / "a"), 0700u);
    EXPECT_EQ(modeOf(dir_ / "a" / "b"), 0700u);
    ::chmod((dir_ / "a").c_str(), 0755);
    createDirectories(dir_ / "a" / "b", 0700);  // existing directories are left as they are
    EXPECT_EQ(modeOf(dir_ / "a"), 0755u);
    std::ofstream(dir_ / "file") << "x";
    // A regular file in the place of a parent directory is an error, not something to replace.
    EXPECT_THROW(createDirectories(dir_ / "file" / "sub", 0700), std::system_error);
}

}  // namespace
}  // namespace quenvar::file
