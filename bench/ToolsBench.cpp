// Password tools: generated secrets, strength ratings and one-time codes per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/PasswordGenerator.h"
#include "tools/PasswordStrength.h"
#include "tools/TOTP.h"

namespace {

using namespace quenvar;

// Each call counts as one item, so the reported items per second are generated secrets per second.
void generate(benchmark::State& state, GeneratorOptions options) {
    for (auto _ : state) benchmark::DoNotOptimize(PasswordGenerator::generate(options));
    state.SetItemsProcessed(state.iterations());
}

void BM_RandomPassword(benchmark::State& state) { generate(state, GeneratorOptions{}); }
void BM_Passphrase(benchmark::State& state) {
    // Only the mode is named; the other options keep their defaults.
    generate(state, GeneratorOptions{.mode = GeneratorOptions::Mode::memorable});
}
void BM_Pin(benchmark::State& state) { generate(state, GeneratorOptions{.mode = GeneratorOptions::Mode::pin}); }

void BM_StrengthEvaluate(benchmark::State& state) {
    // The loop cycles through these six, so the result is an average over the mix and changes when
    // an entry is added or removed. The last one holds a two-byte and a three-byte UTF-8
    // character.
    const std::vector<std::string> passwords = {"password", "Garden1987!", "correct-horse-battery-staple",
                                                "Xk7#mP2$qR9!vT4&wZ6@", "aaaaaaaaaa", "s\xC3\xA9same \xE2\x98\x83"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PasswordStrength::evaluate(passwords[i++ % passwords.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_TOTPCode(benchmark::State& state, TOTP::Algorithm algorithm) {
    auto totp = TOTP::parse("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV&issuer=ACME");
    // The URI names no algorithm; setting it here lets the three registered variants share one
    // secret and differ only in the hash.
    totp->algorithm = algorithm;
    Timestamp t = Timestamp{} + std::chrono::seconds(1'700'000'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(totp->code(t));
        // Moves on by 30 seconds, the usual TOTP period, so successive passes ask for the codes of
        // successive time steps.
        t += std::chrono::seconds(30);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TOTPParse(benchmark::State& state) {
    // Percent-escapes and explicit algorithm, digits and period make the parser handle more than
    // the short URI above would.
    const std::string uri = "otpauth://totp/ACME%20Co:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME%20Co"
                            "&algorithm=SHA256&digits=8&period=60";
    for (auto _ : state) benchmark::DoNotOptimize(TOTP::parse(uri));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RandomPassword);
BENCHMARK(BM_Passphrase);
BENCHMARK(BM_Pin);
BENCHMARK(BM_StrengthEvaluate);
// The second argument becomes part of the reported name, as in BM_TOTPCode/sha1, so a filter can
// pick one hash.
BENCHMARK_CAPTURE(BM_TOTPCode, sha1, TOTP::Algorithm::sha1);
BENCHMARK_CAPTURE(BM_TOTPCode, sha256, TOTP::Algorithm::sha256);
BENCHMARK_CAPTURE(BM_TOTPCode, sha512, TOTP::Algorithm::sha512);
BENCHMARK(BM_TOTPParse);

}  // namespace
