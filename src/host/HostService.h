#pragma once
// The headless stand-in for the desktop application: it owns the open vault, implements the
// service the server calls back, and turns the user's lines on standard input into approvals,
// locks, unlocks and revocations. Everything here runs on the main queue.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/steady_timer.hpp>

#include "EventOutput.h"
#include "HostOptions.h"
#include "crypto/SecureBytes.h"
#include "platform/Clock.h"
#include "platform/Terminal.h"
#include "server/LocalServer.h"
#include "server/MainQueue.h"
#include "server/VaultService.h"
#include "store/VaultStore.h"
#include "text/SecureText.h"
#include "util/Time.h"

namespace quenvar::host {

class HostService : public VaultService {
public:
    /// Activity lines kept for the "activity" command.
    static constexpr std::size_t kMaxActivityLines = 1000;

    HostService(MainQueue& main, EventOutput& out, ServeOptions options, SecureBytes secretKey,
                std::unique_ptr<VaultStore> store);
    ~HostService() override;

    /// The server whose registry the commands act on.
    void attach(std::shared_ptr<LocalServer> server) { server_ = std::move(server); }

    // VaultService
    VaultStore* unlockedStore() override { return store_.get(); }
    void requestUnlock(const std::string& clientName) override;
    void vaultDidChange() override;
    void recordActivity(const ActivityEntry& entry) override;
    void pairingRequested(const PairRequest& request) override;
    bool isEnabled(APIClient::Kind) override { return true; }
    std::optional<std::map<std::string, bool>> autofillSettings() override { return std::nullopt; }

    /// One line the user typed.
    void handleLine(std::string line);
    /// Standard input has ended: no more commands or answers.
    void inputEnded();
    /// Shows a new pairing code.
    void showPairingCode(const std::string& code);
    /// Warns that wrong codes replaced the code and paused pairing by code.
    void reportWrongCodes(const ClientRegistry::WrongCodeBurst& burst);
    /// Says once why connections were refused: another user's peer, or one whose owner is unknown.
    void reportRefusedConnection(const sockets::SocketOwner& owner);
    /// Gives the terminal its echo back (for a stop in the middle of a password prompt).
    void restoreTerminal();

    /// Set by "quit"; the caller stops the main queue.
    bool quitRequested() const { return quit_; }

    /// Locks the vault once its autoLockMinutes have passed (on the engine's clock) without a
    /// request that used it; 0 or less means never. Called by tick().
    void checkAutoLock();
    /// What the one-second timer does: writes the items marked used since the last save (reads
    /// only stamp them in memory), then checks the auto-lock.
    void tick();
    /// Writes the items marked used since the last save, if any; a failed write is ignored (best
    /// effort). Also done before the vault is locked; the caller does it before the host exits.
    void savePendingUse();

private:
    struct Question {
        int number;
        PairRequest request;
    };

    void command(const std::string& line);
    void lock();
    void noteUse() { lastUse_ = now(); }
    void scheduleTick();
    /// Turns the echo off for a secret the next line brings.
    void hideTyping();
    void beginUnlock();
    void finishUnlock(SecureText password);
    bool unlockWith(std::string_view password);
    void settle(std::optional<int> number, bool approve);
    void promptNextQuestion();
    void listRequests();
    void listClients();
    void revoke(const std::string& which);
    void showStatus();
    void showActivity();
    void help();
    std::optional<std::string> passwordFromFile();
    /// The commands on the vault file typed here: import, export, open-share, agents, vaults and
    /// vault new (HostTransfer.cpp).
    void transferCommand(const std::string& line);
    void agentsCommand(const AgentsArgs& args);
    void vaultsCommand(const VaultsArgs& args);
    void finishOpenShare(const std::string& shareBytes, const std::optional<std::string>& vaultName,
                         std::string passphrase);

    MainQueue& main_;
    EventOutput& out_;
    ServeOptions options_;
    SecureBytes secretKey_;  // kept so a locked vault can be unlocked with the password alone
    std::unique_ptr<VaultStore> store_;
    std::shared_ptr<LocalServer> server_;
    std::vector<Question> questions_;
    int nextQuestion_ = 1;
    std::optional<int> prompted_;  ///< the question whose y/n prompt is on screen
    std::deque<ActivityEntry> activity_;
    bool awaitingPassword_ = false;
    /// Takes the next line as a secret (the passphrase of a share file being opened).
    std::function<void(std::string)> pendingSecret_;
    bool unlockNoticeShown_ = false;
    bool inputOpen_ = true;
    bool quit_ = false;
    std::unique_ptr<terminal::EchoOff> echoOff_;
    Timestamp lastUse_;  ///< unlock or the last request that used the vault
    asio::steady_timer tickTimer_;
};

}  // namespace quenvar::host
