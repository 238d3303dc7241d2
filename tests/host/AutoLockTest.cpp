// The host locks the vault after its autoLockMinutes without a request that used it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventOutput.h"
#include "HostService.h"
#include "platform/Clock.h"
#include "server/MainQueue.h"
#include "store/VaultStore.h"
#include "support/TempDir.h"
#include "text/Base64.h"

namespace quenvar::host {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Runs a HostService on a clock the tests control and checks when the vault locks by itself, what
// gets printed, and what restarts the wait. A test first calls serve(), which creates a vault file
// and hands the open store to the service. Time then moves through clock_, and checkAutoLock() is
// called to let the host act on it. The lock state is read from whether unlockedStore() is null,
// and events from captured output.
constexpr const char* kPassword = "open sesame";
constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

class AutoLockTest : public ::testing::Test {
protected:
    // A host serving a vault whose auto-lock delay is `minutes`, unlocked at the clock's start.
    // Without `passwordFile` the master password is typed on the console.
    void serve(std::int64_t minutes, bool passwordFile = true) {
        ServeOptions options;
        options.vault = dir_.path() / "vault.json";
        options.dataDir = dir_.path() / "data";
        if (passwordFile) {
            options.passwordFile = dir_.path() / "password";
            // The temporary stream closes at the end of this statement, so the password is on disk
            // before the service exists.
            std::ofstream(*options.passwordFile) << kPassword << "\n";
        }
        options.events = EventFormat::json;
        auto store = VaultStore::create(options.vault, "Home", kPassword, kSecretKey, 2);
        // Set before save(), so the delay is in the file as well as in the open store and a later
        // unlock from disk finds it too.
        store->payload().settings.autoLockMinutes = minutes;
        store->save();
        // serve() may run again within one test: the new service is built first, then the
        // assignment destroys the old one.
        service_ = std::make_unique<HostService>(main_, out_, options, SecureBytes(text::asBytes(kSecretKey)),
                                                 std::move(store));
    }
    bool locked() { return service_->unlockedStore() == nullptr; }
    // Checks after `elapsed` more on the clock; returns what the host printed.
    std::string checkAfter(std::chrono::microseconds elapsed) {
        clock_.advance(elapsed);
        ::testing::internal::CaptureStdout();
        service_->checkAutoLock();
        return ::testing::internal::GetCapturedStdout();
    }
    void requestUsingTheVault() { service_->recordActivity(ActivityEntry("qvr", "read item", "Mail")); }

    FixedClock clock_{*parseISO8601("2026-03-05T14:00:00Z")};
    // Must follow clock_, which it refers to. service_ comes last so that it is destroyed while
    // the clock, directory, queue and output still exist.
    ScopedClockOverride fixed_{clock_};
    testing::TempDir dir_;
    MainQueue main_;
    EventOutput out_{EventFormat::json};
    std::unique_ptr<HostService> service_;
};

TEST_F(AutoLockTest, LocksAtTheMinuteNotBefore) {
    serve(5);
    EXPECT_EQ(checkAfter(5min - 1s), "");
    EXPECT_FALSE(locked());
    // The limit is inclusive: 4:59 leaves the vault open, and exactly 5:00 locks it and prints one
    // event.
    EXPECT_EQ(checkAfter(1s), R"({"event":"locked","reason":"autoLock","minutes":5})" "\n");
    EXPECT_TRUE(locked());
    EXPECT_EQ(checkAfter(1h), "");  // once
}

TEST_F(AutoLockTest, ARequestThatUsedTheVaultRestartsTheWait) {
    serve(5);
    clock_.advance(4min);
    ::testing::internal::CaptureStdout();
    requestUsingTheVault();
    ::testing::internal::GetCapturedStdout();
    // Now 8 minutes after the unlock but 4 after the last use, so the vault stays open.
    checkAfter(4min);
    EXPECT_FALSE(locked());
    // Pairing and unlock requests do not use the vault.
    ::testing::internal::CaptureStdout();
    service_->recordActivity(ActivityEntry("new agent", "paired", "agent"));
    ::testing::internal::GetCapturedStdout();
    // Minute 9 is 5 minutes after the use at minute 4. Had pairing at minute 8 restarted the wait,
    // just 1 minute would have passed and the vault would still be open.
    checkAfter(1min);
    EXPECT_TRUE(locked());
}

TEST_F(AutoLockTest, UnlockOnTheConsoleOpensItAgainAndRestartsTheWait) {
    serve(1);
    checkAfter(1min);
    ASSERT_TRUE(locked());
    ::testing::internal::CaptureStdout();
    // The password file set up by serve() lets this finish without a typed password.
    service_->handleLine("unlock");
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr(R"({"event":"unlocked","vault":"Home"})"));
    ASSERT_FALSE(locked());
    checkAfter(59s);
    EXPECT_FALSE(locked());
    checkAfter(1s);
    EXPECT_TRUE(locked());
}

TEST_F(AutoLockTest, APassphrasePromptCutShortByTheLockLeavesTheNextLineToTheUnlockPrompt) {
    serve(1, /*passwordFile=*/false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    service_->handleLine("open-share " QUENVAR_SOURCE_DIR "/tests/data/share/known_answer.qvrshare");
    clock_.advance(1min);
    // Called directly because checkAfter() starts its own stdout capture, and googletest allows
    // one at a time.
    service_->checkAutoLock();
    ASSERT_TRUE(locked());
    service_->requestUnlock("qvr");  // asks for the master password on the console
    // If the cancelled passphrase prompt were still waiting, it would swallow this line and the
    // vault would stay locked.
    service_->handleLine(kPassword);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(locked()) << errors;
    EXPECT_THAT(printed, HasSubstr(R"({"event":"unlocked","vault":"Home"})"));
    EXPECT_THAT(errors, HasSubstr("Opening the share file cancelled"));
}

TEST_F(AutoLockTest, ZeroOrLessMeansNever) {
    // The largest value stands for a delay that overflows if turned into seconds; it must act as
    // an endless wait, not wrap to a past moment.
    for (std::int64_t minutes : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(minutes);
        serve(minutes);
        checkAfter(24h * 3650);
        EXPECT_FALSE(locked());
    }
}

}  // namespace
}  // namespace quenvar::host
