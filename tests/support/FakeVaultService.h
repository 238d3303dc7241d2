/*
 * Tests set the public inputs, pass this object to the server and then inspect what it recorded.
 * Answers are read from the inputs on every call, so a test can change them midway.
 */
#pragma once
// A hosting service for server tests: records every call, unlocks when given a store.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/VaultService.h"

namespace quenvar::testing {

class FakeVaultService : public VaultService {
public:
    // Borrowed and never deleted here; while null, unlockedStore() returns null.
    VaultStore* store = nullptr;
    std::set<APIClient::Kind> disabledKinds;
    std::optional<std::map<std::string, bool>> autofill;
    std::function<void(const PairRequest&)> onPairingRequested;

    std::vector<std::string> unlockRequests;
    std::vector<ActivityEntry> activity;
    std::vector<PairRequest> pairingRequests;
    int changes = 0;
    /// "activity: <action>" and "changed", in the order the server called them.
    std::vector<std::string> calls;

    VaultStore* unlockedStore() override { return store; }
    // Only notes the name; store stays as it was, so a test that wants the unlock to succeed must
    // set store itself.
    void requestUnlock(const std::string& clientName) override { unlockRequests.push_back(clientName); }
    void vaultDidChange() override {
        ++changes;
        calls.push_back("changed");
    }
    void recordActivity(const ActivityEntry& entry) override {
        activity.push_back(entry);
        calls.push_back("activity: " + entry.action);
    }
    void pairingRequested(const PairRequest& request) override {
        pairingRequests.push_back(request);
        // The request is recorded first, so the callback can already find it in pairingRequests.
        // Calling an empty std::function would throw, hence the check.
        if (onPairingRequested) onPairingRequested(request);
    }
    bool isEnabled(APIClient::Kind kind) override { return !disabledKinds.contains(kind); }
    std::optional<std::map<std::string, bool>> autofillSettings() override { return autofill; }
};

}  // namespace quenvar::testing
