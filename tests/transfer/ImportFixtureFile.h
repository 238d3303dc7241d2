#pragma once
// Reads one of the real export files under ../shared/fixtures/import (outside the project); tests
// skip when the folder is absent.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quenvar::testing {

/// The bytes of fixtures/import/<relative>, or none when the file is not there.
inline std::optional<std::string> importFixture(const std::string& relative) {
    const char* root = std::getenv("QUENVAR_SOURCE_DIR");
    const std::filesystem::path path =
        std::filesystem::path(root ? root : QUENVAR_SOURCE_DIR) / ".." / "shared" / "fixtures" / "import" / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quenvar::testing
