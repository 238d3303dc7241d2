/*
 * Tests the file helpers against real files in a temporary directory of each test's own. Reads are
 * bounded and report failure through errno values; writes either replace the whole file or leave
 * the old one. Scoped faults make a chosen step of the write fail, which shows both what survives
 * a failure and which steps a quick write skips.
 */
#include "platform/File.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

namespace quenvar::file {
namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-file-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern then holds the real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static mode_t modeOf(const std::filesystem::path& p) {
        struct stat st{};
        ::stat(p.c_str(), &st);
        // Drops the file type bits, leaving the permissions to compare.
        return st.st_mode & 07777;
    }
    std::filesystem::path dir_;
};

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
