#pragma once
// What the benchmarks through the running server share: a vault of realistic items served on a free
// loopback port (its main queue on a thread of its own) with one paired client, one request per
// connection, and the percentiles of timed requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RealisticItems.h"
#include "server/LocalServer.h"
#include "store/VaultStore.h"

namespace quenvar::bench {

/// A service that serves one unlocked store and records nothing.
class BenchService : public VaultService {
public:
    VaultStore* store = nullptr;
    VaultStore* unlockedStore() override { return store; }
    void requestUnlock(const std::string&) override {}
    void vaultDidChange() override {}
    void recordActivity(const ActivityEntry&) override {}
    void pairingRequested(const PairRequest&) override {}
    bool isEnabled(APIClient::Kind) override { return true; }
    std::optional<std::map<std::string, bool>> autofillSettings() override { return std::nullopt; }
};

/// `items` realistic items in a new vault under the temporary directory, served until destroyed;
/// `token` is the bearer token of a client of `kind` named `clientName`.
struct ServedVault {
    static constexpr const char* kPassword = "correct horse battery staple";
    static constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

    std::filesystem::path dir;
    std::unique_ptr<VaultStore> store;
    std::shared_ptr<BenchService> service = std::make_shared<BenchService>();
    MainQueue main;
    std::shared_ptr<LocalServer> server;
    std::thread mainThread;
    std::string token;

    ServedVault(int items, APIClient::Kind kind, const std::string& clientName) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        store = VaultStore::create(dir / "vault.json", "Bench", kPassword, kSecretKey, 1);
        store->payload().items = realisticItems(items, {store->payload().vaults.front()});
        store->save();
        service->store = store.get();
        server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir / "data"), service, "bench");
        server->start();
        mainThread = std::thread([this] { main.run(); });
        // The registry belongs to the main queue once it runs.
        std::promise<std::string> paired;
        main.post([&] {
            auto& registry = server->registry();
            paired.set_value(*registry.pair(registry.pairingCode(), clientName, kind));
        });
        token = paired.get_future().get();
    }
    ~ServedVault() {
        server->shutdown();
        main.stop();
        mainThread.join();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ServedVault(const ServedVault&) = delete;
    ServedVault& operator=(const ServedVault&) = delete;
};

/// One request on a new loopback connection; the reply as read until the server closes. Throws
/// std::runtime_error when it cannot connect or send.
inline std::string exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("connect");
    }
    for (std::string_view rest = request; !rest.empty();) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("send");
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

/// The sample at `percent` (0 to 100) of the samples, which it sorts; 0 when there are none.
inline double percentile(std::vector<double>& samples, std::size_t percent) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
}

}  // namespace quenvar::bench
