// The REST routes over a 10,000-item vault, through real loopback sockets: a search list, the first
// page of all items, one item by title (which marks it used, in memory only), one field by title,
// and an edit that saves; each reports its median and 99th percentile per request. Beside them the parts of one save (payload encoding,
// sealing, the file record's encoding, one atomic write with fsync), so that the cost of a saving
// request can be read against what a save must do at least.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ServedVault.h"
#include "crypto/VaultCrypto.h"
#include "model/VaultPayload.h"
#include "platform/File.h"

namespace quenvar {
namespace {

constexpr int kItems = 10'000;

// A served 10,000-item vault, made once.
bench::ServedVault& served() {
    static bench::ServedVault s(kItems, APIClient::Kind::cli, "bench");
    return s;
}

// One request on a new connection; returns the reply's status.
int request(const std::string& method, const std::string& target, const std::string& body = {}) {
    bench::ServedVault& s = served();
    const std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             s.token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string reply = bench::exchange(s.server->boundPort(), text);
    return reply.size() > 12 ? std::stoi(reply.substr(9, 3)) : 0;
}

// Times each request and reports the median and the 99th percentile in milliseconds.
template <class Fn>
void timeRequests(benchmark::State& state, Fn fn) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = fn();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (status != 200) state.SkipWithError(("status " + std::to_string(status)).c_str());
    }
    if (ms.empty()) return;
    state.counters["p50_ms"] = bench::percentile(ms, 50);
    state.counters["p99_ms"] = bench::percentile(ms, 99);
}

void BM_ListItemsQuery(benchmark::State& state) {
    served();
    int i = 0;
    timeRequests(state, [&] { return request("GET", "/v1/items?q=site%20" + std::to_string(1000 + (i++ % 9000))); });
}
BENCHMARK(BM_ListItemsQuery)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ListItemsAll(benchmark::State& state) {
    served();
    timeRequests(state, [&] { return request("GET", "/v1/items"); });
}
BENCHMARK(BM_ListItemsAll)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_GetItemByTitle(benchmark::State& state) {
    served();
    int i = 0;
    timeRequests(state, [&] { return request("GET", "/v1/items/Site%20" + std::to_string(1000 + (i++ % 9000))); });
}
BENCHMARK(BM_GetItemByTitle)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ReadFieldByTitle(benchmark::State& state) {
    served();
    int i = 0;
    timeRequests(state, [&] {
        // Titles ending in 9 are secure notes, without a password.
        return request("GET", "/v1/items/Site%20" + std::to_string(1001 + (i++ * 10 % 9000)) + "/fields/password");
    });
}
BENCHMARK(BM_ReadFieldByTitle)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_PutItemSaves(benchmark::State& state) {
    served();
    int i = 0;
    timeRequests(state, [&] {
        return request("PUT", "/v1/items/Site%204242", R"({"notes":"edit )" + std::to_string(i++) + R"("})");
    });
    state.counters["fileMB"] = static_cast<double>(std::filesystem::file_size(served().store->url())) / 1e6;
}
BENCHMARK(BM_PutItemSaves)->Unit(benchmark::kMillisecond)->Iterations(30);

// The parts of one save, on the same payload.
void BM_SaveEncodePayload(benchmark::State& state) {
    const VaultStore& store = *served().store;
    for (auto _ : state) benchmark::DoNotOptimize(encodePayload(store.payload()));
}
BENCHMARK(BM_SaveEncodePayload)->Unit(benchmark::kMillisecond);

void BM_SaveSeal(benchmark::State& state) {
    const std::string plain = encodePayload(served().store->payload());
    const auto key = VaultCrypto::randomBytes(32);
    for (auto _ : state) benchmark::DoNotOptimize(VaultCrypto::seal(plain, key, "id"));
}
BENCHMARK(BM_SaveSeal)->Unit(benchmark::kMillisecond);

void BM_SaveEncodeFileRecord(benchmark::State& state) {
    const VaultFile& file = served().store->file();
    for (auto _ : state) benchmark::DoNotOptimize(file.encode());
}
BENCHMARK(BM_SaveEncodeFileRecord)->Unit(benchmark::kMillisecond);

void BM_SaveWriteAndFsync(benchmark::State& state) {
    const std::string bytes = served().store->file().encode();
    const auto target = served().dir / "copy.json";
    for (auto _ : state) file::writeAtomically(target, bytes);
}
BENCHMARK(BM_SaveWriteAndFsync)->Unit(benchmark::kMillisecond);

void BM_StoreSave(benchmark::State& state) {
    VaultStore& store = *served().store;
    for (auto _ : state) {
        std::promise<void> saved;
        served().main.post([&] {
            store.save();
            saved.set_value();
        });
        saved.get_future().get();
    }
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvar
