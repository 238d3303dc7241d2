/*
 * Fills buffers and 64-bit words from OpenSSL's generator; the fill either completes or aborts, so
 * callers have no error to check. Bounded draws work on top of whichever source they are given.
 */
#include "platform/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <openssl/rand.h>

namespace quenvar {

void secureRandomFill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // RAND_bytes takes its length as an int, so larger spans are filled in pieces.
        const std::size_t chunk = std::min<std::size_t>(out.size() - done, std::numeric_limits<int>::max());
        if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) {
            // Zero or predictable bytes would become keys, salts and tokens: stop here instead.
            std::fputs("quenvar: the secure random source failed; stopping.\n", stderr);
            std::abort();
        }
        done += chunk;
    }
}

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    secureRandomFill(out);
    return out;
}

std::uint64_t SecureRandomSource::next64() {
    std::uint8_t b[8];
    secureRandomFill(b);
    std::uint64_t v = 0;
    // Runs from b[7] down so that b[0] ends lowest: bytes 1, 2 and six zeros give 513.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

RandomSource& secureRandom() {
    static SecureRandomSource source;
    return source;
}

std::uint64_t boundedDraw(RandomSource& source, std::uint64_t bound) {
    if (bound == 0) return 0;
    unsigned __int128 m = static_cast<unsigned __int128>(source.next64()) * bound;
    auto low = static_cast<std::uint64_t>(m);
    if (low < bound) {
        // Unsigned wraparound makes this 2^64 mod bound. For bound 6 it is 4: a draw of 0 has low
        // half 0 and is redrawn, a draw of 1 has low half 6 and returns 0.
        const std::uint64_t t = (0 - bound) % bound;
        while (low < t) {
            m = static_cast<unsigned __int128>(source.next64()) * bound;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

}  // namespace quenvar
