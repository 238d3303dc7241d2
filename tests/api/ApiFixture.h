#pragma once
// An open vault for the api tests, emptied of its starter items, with helpers to place items with
// known ids and to make clients of each kind.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/APIClient.h"
#include "api/APIError.h"
#include "model/Item.h"
#include "store/VaultStore.h"
#include "support/TempDir.h"

namespace quenvar::testing {

inline APIClient clientOfKind(APIClient::Kind kind, std::string name = "tester") {
    APIClient client;
    client.id = Uuid::random();
    client.name = std::move(name);
    client.kind = kind;
    return client;
}

/// Runs `fn`, expecting an APIError with this status and message.
template <class Fn>
void expectAPIError(Fn fn, int status, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "no APIError; wanted " << status << " " << message;
    } catch (const APIError& e) {
        EXPECT_EQ(e.status(), status);
        EXPECT_EQ(e.message(), message);
    }
}

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = VaultStore::create(dir / "vault.qvr", "Test", "pw", "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT", 2);
        store->payload().items.clear();
        vaultId = store->payload().vaults.front().id;
    }

    /// Appends an item in memory (not saved) and returns a copy of it.
    Item put(std::string title, ItemCategory category = ItemCategory::login, bool agentAccess = false) {
        Item item(vaultId, category, std::move(title));
        item.agentAccess = agentAccess;
        store->payload().items.push_back(item);
        return item;
    }
    /// The stored item with that id (so tests can change it in place).
    Item& stored(const Uuid& id) {
        for (Item& item : store->payload().items)
            if (item.id == id) return item;
        throw std::runtime_error("no such item");
    }
    /// Adds a second vault.
    Vault addVault(std::string name, bool travelSafe = false) {
        Vault vault;
        vault.id = Uuid::random();
        vault.name = std::move(name);
        vault.symbol = "lock";
        vault.travelSafe = travelSafe;
        store->payload().vaults.push_back(vault);
        return vault;
    }

    TempDir dir;
    std::unique_ptr<VaultStore> store;
    Uuid vaultId;
    APIClient cli = clientOfKind(APIClient::Kind::cli);
    APIClient agent = clientOfKind(APIClient::Kind::agent);
    APIClient extension = clientOfKind(APIClient::Kind::browserExtension);
};

}  // namespace quenvar::testing
