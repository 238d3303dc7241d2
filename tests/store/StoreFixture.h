#pragma once
// Shared pieces of the store tests: a private temporary directory, a quick vault, file helpers.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "crypto/VaultError.h"
#include "model/Item.h"
#include "store/VaultStore.h"
#include "support/VaultErrorCode.h"

namespace quenvar::testing {

// Low on purpose: the key schedule is tested on its own; these tests are about the store.
inline constexpr std::int64_t kTestIterations = 2;
inline constexpr const char* kPassword = "hunter2 \xC3\xA9t\xC3\xA9";  // "hunter2 été"
inline constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

inline std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// Names of the files in a directory (to see that no temporary file was left).
inline std::vector<std::string> fileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

/// A test with one freshly created vault at dir/vault.json.
class StoreTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        path_ = dir_ / "vault.json";
        store_ = VaultStore::create(path_, "Test", kPassword, kSecretKey, kTestIterations);
    }
    std::unique_ptr<VaultStore> reopen() const { return VaultStore::unlock(path_, kPassword, kSecretKey); }
    /// An item in the store's first vault.
    Item makeItem(std::string title, ItemCategory category = ItemCategory::login) const {
        Item item(store_->payload().vaults.front().id, category, std::move(title));
        return item;
    }

    std::filesystem::path path_;
    std::unique_ptr<VaultStore> store_;
};

}  // namespace quenvar::testing
