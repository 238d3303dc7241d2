// Encoding and decoding a realistic vault payload: 10,000 items, mostly logins with 3-6 fields,
// some secure notes, a share with history; and the JSON library's tree parse of the same bytes.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "RealisticItems.h"
#include "model/VaultPayload.h"

namespace quenvar {
namespace {

constexpr int kItems = 10'000;

VaultPayload realisticPayload() {
    VaultPayload payload;
    payload.vaults = {Vault::make("Personal", "house", true), Vault::make("Work", "briefcase", false)};
    payload.items = bench::realisticItems(kItems, payload.vaults);
    return payload;
}

const VaultPayload& payload() {
    static const VaultPayload p = realisticPayload();
    return p;
}

void BM_EncodePayload(benchmark::State& state) {
    const VaultPayload& p = payload();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes = encodePayload(p);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["payload_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePayload)->Unit(benchmark::kMillisecond);

void BM_DecodePayload(benchmark::State& state) {
    const std::string bytes = encodePayload(payload());
    for (auto _ : state) {
        VaultPayload p = decodePayload(bytes);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["payload_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePayload)->Unit(benchmark::kMillisecond);

// The JSON library alone building its value tree of the same bytes: the decode above reads them
// into records without one, and aims at half of this time at most.
void BM_JsonTreeParse(benchmark::State& state) {
    const std::string bytes = encodePayload(payload());
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JsonTreeParse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvar
