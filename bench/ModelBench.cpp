// Encoding and decoding a realistic vault payload: 10,000 items, mostly logins with 3-6 fields,
// some secure notes, a share with history.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "model/VaultPayload.h"

namespace quenvar {
namespace {

constexpr int kItems = 10'000;

std::string randomText(std::mt19937_64& rng, std::size_t length) {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&*+-=?@^_";
    std::string s(length, ' ');
    for (auto& c : s) c = kChars[rng() % kChars.size()];
    return s;
}

VaultPayload realisticPayload() {
    std::mt19937_64 rng(20260305);
    VaultPayload payload;
    payload.vaults = {Vault::make("Personal", "house", true), Vault::make("Work", "briefcase", false)};
    const Timestamp base = *parseISO8601("2024-01-01T00:00:00Z");
    for (int i = 0; i < kItems; ++i) {
        const Uuid& vaultId = payload.vaults[i % 2].id;
        const bool note = i % 10 == 9;
        Item item(vaultId, note ? ItemCategory::secureNote : ItemCategory::login, "Site " + std::to_string(i));
        item.createdAt = base + std::chrono::seconds(i * 3600);
        item.updatedAt = item.createdAt + std::chrono::hours(24);
        if (note) {
            item.notes = randomText(rng, 200 + rng() % 600);
        } else {
            const std::string domain = "site" + std::to_string(i) + ".example.com";
            item.setField("username", "user" + std::to_string(i) + "@example.com", FieldKind::email);
            item.setField("password", randomText(rng, 20), FieldKind::concealed);
            if (i % 4 == 0) item.setField("one-time password", "otpauth://totp/" + domain + "?secret=JBSWY3DPEHPK3PXP",
                                          FieldKind::totp);
            const int extra = static_cast<int>(rng() % 4);  // 3 template fields + 0-3 more
            for (int e = 0; e < extra; ++e) {
                item.fields.push_back(Field::make("security answer " + std::to_string(e), randomText(rng, 12)));
            }
            item.urls = {"https://" + domain + "/login"};
            item.tags = {i % 3 == 0 ? "work" : "personal"};
            if (i % 5 == 0) item.notes = randomText(rng, 80);
            const int versions = static_cast<int>(rng() % 3);
            for (int v = 0; v < versions; ++v) {
                item.recordVersion();
                item.setField("password", randomText(rng, 20), FieldKind::concealed);
            }
        }
        item.agentAccess = i % 7 == 0;
        payload.items.push_back(std::move(item));
    }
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

}  // namespace
}  // namespace quenvar
