// The store's costs: unlock at the default round count (of a new vault and of a 10,000-item one)
// against the bare OpenSSL PBKDF2 it is built on (the ratio shows the overhead around the
// derivation), saving and opening a 10,000-item vault, and one search query over it.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "RealisticItems.h"
#include "crypto/VaultCrypto.h"
#include "model/VaultPayload.h"
#include "store/VaultStore.h"

namespace quenvar {
namespace {

constexpr int kItems = 10'000;
constexpr const char* kPassword = "correct horse battery staple";
constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

// A private directory for the benchmark's vault files, removed at exit.
struct BenchDirectory {
    std::filesystem::path path;
    BenchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~BenchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& benchDirectory() {
    static const BenchDirectory dir;
    return dir.path;
}

// A 10,000-item vault at a trivial round count: these benchmarks are about everything but PBKDF2.
VaultStore& bigStore() {
    static const std::unique_ptr<VaultStore> store = [] {
        auto s = VaultStore::create(benchDirectory() / "big.json", "Bench", kPassword, kSecretKey, 1);
        s->payload().items = bench::realisticItems(kItems, {s->payload().vaults.front()});
        s->save();
        return s;
    }();
    return *store;
}

// Times one unlock of `path` per iteration; dropping the store it opened is not timed.
void timeUnlocks(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        auto store = VaultStore::unlock(path, kPassword, kSecretKey);
        benchmark::DoNotOptimize(store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_UnlockDefaultIterations(benchmark::State& state) {
    const auto path = benchDirectory() / "default.json";
    VaultStore::create(path, "Default", kPassword, kSecretKey, VaultCrypto::defaultIterations);
    timeUnlocks(state, path);
}
BENCHMARK(BM_UnlockDefaultIterations)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole unlock of the 10,000-item vault: aims at PBKDF2 alone plus one payload decode.
void BM_Unlock10kItemsDefaultIterations(benchmark::State& state) {
    const auto path = benchDirectory() / "big-default.json";
    {
        auto s = VaultStore::create(path, "Big", kPassword, kSecretKey, VaultCrypto::defaultIterations);
        s->payload().items = bench::realisticItems(kItems, {s->payload().vaults.front()});
        s->save();
    }
    timeUnlocks(state, path);
}
BENCHMARK(BM_Unlock10kItemsDefaultIterations)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenSSLPbkdf2DefaultIterations(benchmark::State& state) {
    unsigned char salt[32] = {1, 2, 3};
    unsigned char out[32];
    const std::string password = kPassword;
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt,
                          static_cast<int>(VaultCrypto::defaultIterations), EVP_sha256(), sizeof out, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_OpenSSLPbkdf2DefaultIterations)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save10kItems(benchmark::State& state) {
    VaultStore& store = bigStore();
    for (auto _ : state) store.save();
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(store.url()));
}
BENCHMARK(BM_Save10kItems)->Unit(benchmark::kMillisecond);

// Reading and decoding the record of the 10,000-item vault's file (20 MB, nearly all of it the
// payload box), the first step of every unlock.
void BM_ReadHeader10kItems(benchmark::State& state) {
    const auto& url = bigStore().url();
    for (auto _ : state) benchmark::DoNotOptimize(VaultStore::readHeader(url));
}
BENCHMARK(BM_ReadHeader10kItems)->Unit(benchmark::kMillisecond);

void BM_OpenAndDecode10kItems(benchmark::State& state) {
    const VaultFile& file = bigStore().file();
    const SecureBytes kek = VaultCrypto::deriveKEK(kPassword, kSecretKey, file.kdf, file.vaultId);
    const SecureBytes vaultKey = VaultCrypto::open(file.wrappedKey, kek.span(), file.vaultId);
    for (auto _ : state) {
        const SecureBytes plain = VaultCrypto::open(file.data, vaultKey.span(), file.vaultId);
        benchmark::DoNotOptimize(decodePayload(plain.view()));
    }
}
BENCHMARK(BM_OpenAndDecode10kItems)->Unit(benchmark::kMillisecond);

void BM_Search10kItems(benchmark::State& state) {
    VaultStore& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.search("site 12"));
}
BENCHMARK(BM_Search10kItems)->Unit(benchmark::kMillisecond);

// The same items with accented titles and notes, written decomposed (e + U+0301): the searches fold
// them once and then compare the cached forms.
VaultStore& accentedStore() {
    static const std::unique_ptr<VaultStore> store = [] {
        auto s = VaultStore::create(benchDirectory() / "accented.json", "Bench", kPassword, kSecretKey, 1);
        s->payload().items = bench::realisticItems(kItems, {s->payload().vaults.front()});
        for (Item& item : s->payload().items) {
            item.title = "Cafe\u0301 " + item.title;
            item.notes += " re\u0301sume\u0301";
        }
        return s;
    }();
    return *store;
}

void BM_SearchAccented10kItems(benchmark::State& state) {
    VaultStore& store = accentedStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.search("caf\u00e9 site 12"));
}
BENCHMARK(BM_SearchAccented10kItems)->Unit(benchmark::kMillisecond);

void BM_FuzzySearchAccented10kItems(benchmark::State& state) {
    VaultStore& store = accentedStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.fuzzySearch("caf\u00e9 ste12", 20));
}
BENCHMARK(BM_FuzzySearchAccented10kItems)->Unit(benchmark::kMillisecond);

void BM_FuzzySearch10kItems(benchmark::State& state) {
    VaultStore& store = bigStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.fuzzySearch("ste12", 20));
}
BENCHMARK(BM_FuzzySearch10kItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quenvar
