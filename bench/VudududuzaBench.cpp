// offlineReport over a vault of 10,000 items: mostly strong unique passwords, with weak and reused
// ones, plain-HTTP websites, two-factor sites and card and passport expiry dates mixed in.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/Field.h"
#include "model/Item.h"
#include "platform/Clock.h"
#include "text/LocaleFormat.h"
#include "tools/Vudududuza.h"

namespace {

using namespace quenvar;

// The contents follow from the index i alone, so apart from the random ids each run measures the
// same data. The product i * 7919 is an int and fits up to i = 271,181; a larger vault would
// overflow it.
std::vector<Item> makeVault(int count) {
    const char* sites[] = {"https://github.com", "http://intranet.example", "https://www.google.com/accounts",
                           "shop.example.org", "https://paypal.com"};
    const char* weak[] = {"password", "sunshine1", "kxvbtmqz", "letmein!", "qwerty12"};
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = Uuid::random();
        std::string password = "Tq8#Zr?w!Lp" + std::to_string(i * 7919) + "$Vx";
        if (i % 10 == 3) password = weak[i % 5];                              // weak (and often reused)
        if (i % 10 == 7) password = "Shared#Pass9!Word" + std::to_string(i / 40);  // groups of four
        // Cards need an i ending in 1 and passports one ending in 7, so these two branches never
        // compete. The password chosen above is stored just in the login branch: i = 17 becomes a
        // passport and its shared password is dropped.
        if (i % 20 == 11) {
            item.category = ItemCategory::creditCard;
            item.fields.push_back(Field::make("cardholder name", "A. Person"));
            // Cards 11, 51 and 91 get May 2026, already past at the benchmark's fixed time in June
            // 2026; card 31 gets 2029.
            item.fields.push_back(Field::make("expiry date", (i % 40 == 11) ? "05/26" : "11/29", FieldKind::monthYear));
            item.fields.push_back(Field::make("PIN", std::to_string(1000 + i % 9000), FieldKind::concealed));
        } else if (i % 50 == 17) {
            item.category = ItemCategory::passport;
            item.fields.push_back(Field::make("expires", "2026-07-01", FieldKind::date));
        } else {
            item.category = ItemCategory::login;
            item.fields.push_back(Field::make("username", "user" + std::to_string(i), FieldKind::text));
            item.fields.push_back(Field::make("password", password, FieldKind::concealed));
            item.urls.push_back(sites[i % 5]);
            if (i % 3 == 0) item.fields.push_back(Field::make("one-time password", "JBFHX9CSUMMI2IFV", FieldKind::totp));
        }
        if (i % 97 == 5) item.archived = true;
        items.push_back(std::move(item));
    }
    return items;
}

void BM_OfflineReport10k(benchmark::State& state) {
    text::ScopedLocaleSettings locale("en_US", "UTC");
    // Pinning the time keeps the passport date of 2026-07-01 sixteen days ahead whenever the
    // benchmark runs. The clock is declared before its override so that it is destroyed after it.
    FixedClock clock(*parseISO8601("2026-06-15T12:00:00Z"));
    ScopedClockOverride override(clock);
    // Built outside the timed loop, so the measurement covers the report and not the vault.
    const std::vector<Item> items = makeVault(10'000);
    std::size_t findings = 0;
    for (auto _ : state) {
        VudududuzaReport report = Vudududuza::offlineReport(items);
        findings = report.findings.size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_OfflineReport10k)->Unit(benchmark::kMillisecond);

}  // namespace
