// Import and export costs: a 100,000-row generic CSV of realistic logins through the whole driver
// (detection, decoding, tokenizing, item building, tidying), and a 10,000-item vault exported to
// CSV and to JSON. Peak memory is measured per case from outside (/usr/bin/time -v with
// --benchmark_filter), the figures include the input held by the benchmark.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "RealisticItems.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"

namespace quenvar {
namespace {

constexpr int kRows = 100'000;
constexpr int kItems = 10'000;

std::string quotedCell(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// Logins as other managers export them: some notes with commas and line breaks, a quarter with a
// one-time password, folders.
const std::string& genericCsv() {
    static const std::string csv = [] {
        std::mt19937_64 rng(20260305);
        std::string out = "Title,Website,Login,Password,Notes,TOTP,Folder\n";
        out.reserve(static_cast<std::size_t>(kRows) * 140);
        for (int i = 0; i < kRows; ++i) {
            const std::string domain = "site" + std::to_string(i) + ".example.com";
            out += "Site " + std::to_string(i) + ",https://" + domain + "/login,user" + std::to_string(i) +
                   "@example.com," + quotedCell(bench::randomText(rng, 20)) + ",";
            if (i % 5 == 0) out += quotedCell("Security question, \"pet\"\nanswer: " + bench::randomText(rng, 12));
            out += ",";
            if (i % 4 == 0) out += "otpauth://totp/" + domain + "?secret=JBSWY3DPEHPK3PXP";
            out += i % 3 == 0 ? ",Work/Servers\n" : ",Personal\n";
        }
        return out;
    }();
    return csv;
}

const VaultPayload& vault() {
    static const VaultPayload payload = [] {
        VaultPayload p;
        p.vaults = {Vault::make("Personal", "person", true), Vault::make("Work", "briefcase", false)};
        p.items = bench::realisticItems(kItems, p.vaults);
        return p;
    }();
    return payload;
}

void BM_ImportGenericCsv100kRows(benchmark::State& state) {
    const std::string& csv = genericCsv();
    const Uuid target = Uuid::random();
    std::size_t items = 0;
    for (auto _ : state) {
        ImportResult r = Importer::load(csv, "export.csv", target);
        items = r.items.size();
        benchmark::DoNotOptimize(r);
    }
    if (items != static_cast<std::size_t>(kRows)) state.SkipWithError("not every row became an item");
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}
BENCHMARK(BM_ImportGenericCsv100kRows)->Unit(benchmark::kMillisecond);

void BM_ExportCsv10kItems(benchmark::State& state) {
    const VaultPayload& p = vault();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = Exporter::csv(p.items);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ExportCsv10kItems)->Unit(benchmark::kMillisecond);

void BM_ExportJson10kItems(benchmark::State& state) {
    const VaultPayload& p = vault();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = Exporter::json(p);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ExportJson10kItems)->Unit(benchmark::kMillisecond);

// The input alone, for the memory baseline.
void BM_InputsOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(genericCsv().size() + vault().items.size());
    }
}
BENCHMARK(BM_InputsOnly);

}  // namespace
}  // namespace quenvar
