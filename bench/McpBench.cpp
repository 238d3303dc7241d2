// MCP through the running server: one tools/call of search_items per loopback connection over a
// 10,000-item vault (one in seven items marked for agent access), timed from connect to the last
// reply byte. Reports the median and the 99th percentile of single calls alongside the mean.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RealisticItems.h"
#include "server/LocalServer.h"
#include "store/VaultStore.h"

namespace quenvar {
namespace {

constexpr int kItems = 10'000;
constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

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

// A started server over a 10,000-item vault, its main queue on a thread of its own.
struct BenchServer {
    std::filesystem::path dir;
    MainQueue main;
    std::shared_ptr<BenchService> service = std::make_shared<BenchService>();
    std::unique_ptr<VaultStore> store;
    std::shared_ptr<LocalServer> server;
    std::thread mainThread;
    std::string token;

    BenchServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        store = VaultStore::create(dir / "vault.json", "Bench", "correct horse", kSecretKey, 1);
        store->payload().items = bench::realisticItems(kItems, {store->payload().vaults.front()});
        store->save();
        service->store = store.get();
        server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir), service, "bench");
        auto& registry = server->registry();
        token = *registry.pair(registry.pairingCode(), "bench agent", APIClient::Kind::agent);
        server->start();
        mainThread = std::thread([this] { main.run(); });
    }
    ~BenchServer() {
        server->shutdown();
        main.stop();
        mainThread.join();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchServer& benchServer() {
    static BenchServer s;
    return s;
}

// One request on a fresh connection; the reply is read until the server closes.
std::string exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("connect");
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send");
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

std::string toolCall(const std::string& token, const std::string& arguments) {
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_items","arguments":)" + arguments +
        "}}";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void searchThroughServer(benchmark::State& state, const std::string& arguments) {
    BenchServer& s = benchServer();
    const std::string request = toolCall(s.token, arguments);
    const std::uint16_t port = s.server->boundPort();
    if (exchange(port, request).find("\"isError\":false") == std::string::npos) {
        state.SkipWithError("search_items did not succeed");
        return;
    }
    std::vector<double> micros;
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        replyBytes = exchange(port, request).size();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    state.counters["median_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["replyBytes"] = static_cast<double>(replyBytes);
}

// A query matching one title among 10,000 items.
void BM_McpSearchItemsNarrowQuery(benchmark::State& state) { searchThroughServer(state, R"({"query":"Site 1239"})"); }
BENCHMARK(BM_McpSearchItemsNarrowQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// A query matching every item: the full scan and the 50 summaries of the reply.
void BM_McpSearchItemsBroadQuery(benchmark::State& state) { searchThroughServer(state, R"({"query":"site"})"); }
BENCHMARK(BM_McpSearchItemsBroadQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The logins of one website.
void BM_McpSearchItemsByUrl(benchmark::State& state) {
    searchThroughServer(state, R"({"url":"https://site700.example.com/"})");
}
BENCHMARK(BM_McpSearchItemsByUrl)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace quenvar
