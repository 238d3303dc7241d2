/*
 * Builds a secret from a series of bounded draws: generate() picks one of three builders by mode,
 * and each clamps its own size option before drawing. All of them take their randomness from the
 * RandomSource passed in, so the order and number of draws are part of the behaviour: moving,
 * adding or dropping one changes what a scripted source yields.
 */
#include "tools/PasswordGenerator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/WordList.h"

namespace quenvar::PasswordGenerator {
namespace {

// An index from 0 to bound - 1. The bound must not be zero, so alphabets and lists passed here
// must not be empty.
std::size_t draw(RandomSource& random, std::size_t bound) {
    return static_cast<std::size_t>(boundedDraw(random, bound));
}

char pick(RandomSource& random, std::string_view alphabet) { return alphabet[draw(random, alphabet.size())]; }

std::string randomPassword(const GeneratorOptions& o, RandomSource& random) {
    // A length of 3 becomes 8 and 500 becomes 128. The minimum of 8 always leaves room for the up
    // to four required characters.
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(o.length, 8, 128));

    std::string pool;
    // Exactly the full pool: 25 lower-case, 24 upper-case, 8 digits and 23 symbols.
    pool.reserve(80);
    pool.append(lower).append(upper);
    // One of each enabled class first, so the result always holds every class asked for.
    std::string chars;
    chars.reserve(n);
    chars += pick(random, lower);
    chars += pick(random, upper);
    if (o.digits) {
        pool.append(digitChars);
        chars += pick(random, digitChars);
    }
    if (o.symbols) {
        pool.append(symbolChars);
        chars += pick(random, symbolChars);
    }
    while (chars.size() < n) chars += pick(random, pool);

    // Fisher–Yates from the end, so the required characters do not sit at the front.
    for (std::size_t i = chars.size() - 1; i >= 1; --i) {
        // The bound is i + 1 so that a character may also stay where it is; with i as the bound,
        // some orders could never come up.
        std::size_t j = draw(random, i + 1);
        if (j != i) std::swap(chars[i], chars[j]);
    }
    return chars;
}

std::string passphrase(const GeneratorOptions& o, RandomSource& random) {
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(o.words, 3, 10));
    const auto& list = WordList::words();

    std::vector<std::string> words;
    words.reserve(k);
    // Words are drawn independently, so the same word can occur twice.
    for (std::size_t i = 0; i < k; ++i) words.push_back(list[draw(random, list.size())]);
    if (o.capitalize) {
        // The list is lower-case ASCII, so an ASCII upper-casing is the whole job.
        for (auto& w : words) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    }
    // Two draws, first the word and then the number: an index of 1 and a draw of 37 append "47" to
    // the second word. Starting at 10 keeps the number at two digits.
    if (o.digits) {
        std::size_t p = draw(random, k);
        std::uint64_t v = 10 + boundedDraw(random, 90);
        words[p] += std::to_string(v);
    }

    std::string out;
    for (std::size_t i = 0; i < k; ++i) {
        if (i > 0) out += o.separator;
        out += words[i];
    }
    return out;
}

// The PIN is built as text, digit by digit, so leading zeros survive.
std::string pin(const GeneratorOptions& o, RandomSource& random) {
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(o.pinLength, 4, 12));
    std::string out;
    out.reserve(k);
    // All ten digits: a PIN has no look-alike problem.
    for (std::size_t i = 0; i < k; ++i) out += static_cast<char>('0' + boundedDraw(random, 10));
    return out;
}

}  // namespace

std::string generate(const GeneratorOptions& options) { return generate(options, secureRandom()); }

std::string generate(const GeneratorOptions& options, RandomSource& random) {
    switch (options.mode) {
        case GeneratorOptions::Mode::memorable:
            return passphrase(options, random);
        case GeneratorOptions::Mode::pin:
            return pin(options, random);
        case GeneratorOptions::Mode::random:
            break;
    }
    // Reached for the random mode, and for a value outside the enum.
    return randomPassword(options, random);
}

}  // namespace quenvar::PasswordGenerator
