// Reads mark items used in memory; the host writes those stamps on its tick and before locking
// (and before it exits: tests/scripts/host_end_to_end.sh).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EventOutput.h"
#include "HostService.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "server/MainQueue.h"
#include "store/VaultStore.h"
#include "support/TempDir.h"
#include "text/Base64.h"

namespace quenvar::host {
namespace {

using namespace std::chrono_literals;

// Follows the last-use stamp of one item from memory to the vault file. read() touches the item in
// the service's open store, then a tick, a lock command or an auto-lock is run and the file is
// examined separately from that store. The clock is fixed, so the expected stamp is known exactly.
constexpr const char* kPassword = "open sesame";
constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

class PendingUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServeOptions options;
        options.vault = dir_.path() / "vault.json";
        options.dataDir = dir_.path() / "data";
        options.passwordFile = dir_.path() / "password";
        options.events = EventFormat::json;
        {
            std::ofstream(*options.passwordFile) << kPassword << "\n";
        }
        vault_ = options.vault;
        auto store = VaultStore::create(vault_, "Home", kPassword, kSecretKey, 2);
        store->payload().settings.autoLockMinutes = 5;
        // front() needs a non-empty list, so this relies on a new vault already holding an item.
        // The id is taken here because the store is moved into the service below.
        item_ = store->payload().items.front().id;
        store->save();
        service_ = std::make_unique<HostService>(main_, out_, options, SecureBytes(text::asBytes(kSecretKey)),
                                                 std::move(store));
    }
    // What a read through the server does to the open store.
    void read() {
        // Moves past the start time, so the stamp is 14:00:01 after the first read and can't be
        // mistaken for the vault's creation time.
        clock_.advance(1s);
        service_->unlockedStore()->touch(item_);
    }
    // The item's last use as the file on disk holds it.
    std::optional<Timestamp> lastUseOnDisk() const {
        // Opens a second store from the file, so a stamp that is still just in memory doesn't
        // show. The result is empty while the file records no use.
        return VaultStore::unlock(vault_, kPassword, kSecretKey)->item(item_)->lastUsedAt;
    }
    // The raw bytes, for telling whether the file changed at all, not merely the stamp.
    std::string disk() const { return file::readAll(vault_, VaultStore::kMaxVaultFileBytes); }
    // Runs `f` with the host's output captured and dropped.
    template <class F>
    void quietly(F f) {
        ::testing::internal::CaptureStdout();
        f();
        ::testing::internal::GetCapturedStdout();
    }

    FixedClock clock_{*parseISO8601("2026-03-05T14:00:00Z")};
    ScopedClockOverride fixed_{clock_};
    testing::TempDir dir_;
    MainQueue main_;
    EventOutput out_{EventFormat::json};
    std::filesystem::path vault_;
    Uuid item_;
    std::unique_ptr<HostService> service_;
};

TEST_F(PendingUseTest, AReadWritesNothingUntilTheNextTick) {
    const std::string before = disk();
    read();
    // Taken before the tick: the file must hold the time of the read.
    const Timestamp usedAt = clock_.now();
    EXPECT_EQ(disk(), before);
    EXPECT_FALSE(lastUseOnDisk().has_value());
    quietly([&] { service_->tick(); });
    EXPECT_EQ(lastUseOnDisk(), usedAt);

    const std::string written = disk();
    quietly([&] { service_->tick(); });  // nothing new: no rewrite
    EXPECT_EQ(disk(), written);
}

TEST_F(PendingUseTest, LockingWritesThePendingUseFirst) {
    read();
    quietly([&] { service_->handleLine("lock"); });
    ASSERT_EQ(service_->unlockedStore(), nullptr);
    // The clock hasn't moved since read(), so now() is still the time of the read.
    EXPECT_EQ(lastUseOnDisk(), clock_.now());
}

TEST_F(PendingUseTest, AutoLockWritesThePendingUseFirst) {
    read();
    // Kept before the clock moves on. The read is at 14:00:01 and the lock at 14:05:01; the file
    // must show the former.
    const Timestamp usedAt = clock_.now();
    clock_.advance(5min);
    quietly([&] { service_->checkAutoLock(); });
    ASSERT_EQ(service_->unlockedStore(), nullptr);
    EXPECT_EQ(lastUseOnDisk(), usedAt);
}

TEST_F(PendingUseTest, AFailedWriteIsIgnoredAndRetriedOnTheNextTick) {
    read();
    {
        // Makes the write fail at its rename step. The inner block ends the fault before the
        // second tick, which must then succeed.
        file::ScopedAtomicWriteFault fault(file::AtomicWriteStep::rename);
        EXPECT_NO_THROW(quietly([&] { service_->tick(); }));
    }
    // The old file still opens after the failed write and has no stamp, while the stamp stays
    // pending in memory.
    EXPECT_FALSE(lastUseOnDisk().has_value());
    quietly([&] { service_->tick(); });
    EXPECT_EQ(lastUseOnDisk(), clock_.now());
}

}  // namespace
}  // namespace quenvar::host
