#pragma once
// What the server needs of the application that hosts it. The server holds it weakly and calls it
// only on the main queue; no call may wait for the user.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "server/APIClient.h"
#include "server/ActivityEntry.h"
#include "server/PairRequest.h"

namespace quenvar {

class VaultStore;

class VaultService {
public:
    virtual ~VaultService() = default;

    /// The open store, or none while the vault is locked.
    virtual VaultStore* unlockedStore() = 0;
    /// Asks the user to unlock (the client's name says who wants it); returns at once.
    virtual void requestUnlock(const std::string& clientName) = 0;
    /// Items were created, changed or trashed through the API; the store has saved them.
    virtual void vaultDidChange() = 0;
    /// Appends one line to the activity log.
    virtual void recordActivity(const ActivityEntry& entry) = 0;
    /// A client asks to pair without a code; the application shows it and later approves or denies
    /// it through the registry.
    virtual void pairingRequested(const PairRequest& request) = 0;
    /// Whether pairing of this kind of client is switched on.
    virtual bool isEnabled(APIClient::Kind kind) = 0;
    /// Autofill preferences passed through by the status route; none gives {}.
    virtual std::optional<std::map<std::string, bool>> autofillSettings() = 0;
};

/// The service as the router and the endpoints hold it: weakly, taken again for every use, so that
/// a host that has gone is skipped rather than kept alive.
class ServiceLink {
public:
    ServiceLink() = default;
    explicit ServiceLink(std::weak_ptr<VaultService> service) : service_(std::move(service)) {}

    std::shared_ptr<VaultService> lock() const { return service_.lock(); }
    /// Appends one activity line, when the service is still there.
    void record(const std::string& client, const std::string& action, const std::string& detail) const {
        if (auto svc = lock()) svc->recordActivity(ActivityEntry(client, action, detail));
    }

private:
    std::weak_ptr<VaultService> service_;
};

}  // namespace quenvar
