#pragma once
// Real export files of other managers, kept outside the project (tests that read them skip when
// they are absent), and the project's own small files in tests/data/transfer.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/File.h"

namespace quenvar::testing {

/// ${QUENVAR_SOURCE_DIR}/../shared/fixtures/import: the variable as the test runner sets it, else
/// the source folder the tests were built from.
inline std::filesystem::path importFixturesDir() {
    const char* root = std::getenv("QUENVAR_SOURCE_DIR");
    return std::filesystem::path(root && *root ? root : QUENVAR_SOURCE_DIR) / ".." / "shared" / "fixtures" / "import";
}

/// The bytes of fixtures/import/<relative>, or none when the collection is not there.
inline std::optional<std::string> importFixture(const std::string& relative) {
    const auto path = importFixturesDir() / relative;
    if (!std::filesystem::exists(path)) return std::nullopt;
    return file::readAll(path, std::size_t{64} << 20);
}

/// The bytes of tests/data/transfer/<name>: the project's own small files, each showing one fault.
inline std::string dataFile(const std::string& name) {
    return file::readAll(std::filesystem::path(QUENVAR_SOURCE_DIR) / "tests" / "data" / "transfer" / name,
                         std::size_t{1} << 20);
}

}  // namespace quenvar::testing

/// Skips the test when the fixture collection is missing.
#define QUENVAR_REQUIRE_IMPORT_FIXTURES()                                                                  \
    do {                                                                                                   \
        if (!std::filesystem::exists(::quenvar::testing::importFixturesDir()))                             \
            GTEST_SKIP() << "import fixtures not found at " << ::quenvar::testing::importFixturesDir();   \
    } while (0)
