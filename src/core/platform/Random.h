#pragma once
// Randomness. Secrets come from the operating system's secure source through OpenSSL; a failure of
// that source aborts the process, because continuing would hand out predictable keys.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quenvar {

/// Fills `out` from the secure random source; aborts the process if the source fails.
void secureRandomFill(std::span<std::uint8_t> out);
/// `count` bytes from the secure random source; aborts on failure.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

/// A source of 64-bit draws; tests substitute a scripted one.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint64_t next64() = 0;
};

/// Each draw is 8 bytes of the secure source read as a little-endian 64-bit word.
class SecureRandomSource final : public RandomSource {
public:
    std::uint64_t next64() override;
};

/// A process-wide secure source.
RandomSource& secureRandom();

/// A uniform draw below `bound` (> 0) by Lemire's multiply-and-reject: r x bound as a 128-bit
/// product; when its low half is below bound, redraw while the low half is below (2^64 - bound) mod
/// bound; the result is the high half.
std::uint64_t boundedDraw(RandomSource& source, std::uint64_t bound);

}  // namespace quenvar
