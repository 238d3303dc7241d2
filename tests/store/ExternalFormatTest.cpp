// The vault file checked from outside: an independent Python implementation of the format
// (tests/store/peer/vault_peer.py) reads what the engine writes and writes what the engine reads.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "json/Json.h"
#include "model/VaultPayload.h"
#include "store/StoreFixture.h"

namespace quenvar {
namespace {

using namespace quenvar::testing;

constexpr const char* kPython = "/usr/bin/python3";
// NFKC turns the ligature into "fi": the engine and the peer must both normalise.
constexpr const char* kLigaturePassword = "\xEF\xAC\x81ve / sixty-six \xE2\x84\xA2";

class ExternalFormatTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!std::filesystem::exists(kPython)) GTEST_SKIP() << kPython << " is missing";
        if (std::system("/usr/bin/python3 -c 'import cryptography' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3-cryptography is missing";
        script_ = std::filesystem::path(QUENVAR_SOURCE_DIR) / "tests" / "store" / "peer" / "vault_peer.py";
        ASSERT_TRUE(std::filesystem::exists(script_));
    }

    // Runs the peer; on failure the peer's message is in the assertion.
    void runPeer(const std::string& command, const json::Json& params) {
        const auto paramsPath = dir_ / "params.json";
        const auto logPath = dir_ / "peer.log";
        std::ofstream(paramsPath) << params.dump();
        const std::string line = std::string(kPython) + " '" + script_.string() + "' " + command + " '" +
                                 paramsPath.string() + "' >'" + logPath.string() + "' 2>&1";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readBytes(logPath);
    }

    std::filesystem::path script_;
};

TEST_F(ExternalFormatTest, PeerDecryptsAVaultTheEngineWrote) {
    const auto path = dir_ / "engine.json";
    const auto store = VaultStore::create(path, "Family / \xE2\x80\x9CHome\xE2\x80\x9D", kLigaturePassword, kSecretKey,
                                          kTestIterations);
    Item login(store->payload().vaults[0].id, ItemCategory::login, "Mail \xF0\x9F\x93\xA7");
    login.urls = {"https://mail.example.com/a/b"};
    login.setField("password", "p/ss\"w\\rd", FieldKind::concealed);
    login.notes = "two\nlines\ttab";
    store->add(login);

    runPeer("check", {{"vault", path.string()},
                      {"password", "fi" "ve / sixty-six TM"},
                      {"secretKey", kSecretKey},
                      {"name", store->name()},
                      {"payload", json::Json::parse(encodePayload(store->payload()))}});
}

TEST_F(ExternalFormatTest, EngineUnlocksAVaultThePeerWrote) {
    // The payload comes from the engine's own encoder so both sides agree on what it holds.
    const auto path = dir_ / "peer.json";
    VaultPayload payload;
    payload.vaults = {Vault::make("Peer", "star", false)};
    Item note(payload.vaults[0].id, ItemCategory::secureNote, "Written by the peer");
    note.notes = "caf\xC3\xA9 / \xE2\x80\x94";
    note.tags = {"external"};
    payload.items = {note};
    payload.settings.autoLockMinutes = 3;
    const json::Json payloadJson = json::Json::parse(encodePayload(payload));

    runPeer("write", {{"vault", path.string()},
                      {"password", kLigaturePassword},
                      {"secretKey", "qv-aaaq-eaye-auda-ocaj-bifq-ydio-b4ib-ceqt"},
                      {"name", "From Python"},
                      {"iterations", 3},
                      {"payload", payloadJson}});

    const auto store = VaultStore::unlock(path, "fi" "ve / sixty-six TM", kSecretKey);
    EXPECT_EQ(store->name(), "From Python");
    EXPECT_EQ(store->file().kdf.iterations, 3);
    EXPECT_EQ(json::Json::parse(encodePayload(store->payload())), payloadJson);
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::unlock(path, "five", kSecretKey); }), VaultError::Code::wrongPassword);

    // And the engine's rewrite of the peer's file still reads back in the peer.
    store->rename("Rewritten");
    runPeer("check", {{"vault", path.string()},
                      {"password", kLigaturePassword},
                      {"secretKey", kSecretKey},
                      {"name", "Rewritten"},
                      {"payload", payloadJson}});
}

}  // namespace
}  // namespace quenvar
