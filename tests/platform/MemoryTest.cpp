#include "platform/Memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quenvar {
namespace {

// A canary secret the test itself never holds in the clear outside the objects under test: it is
// kept masked, and unmasked only byte by byte into the buffers the test frees.
constexpr std::uint8_t kMask = 0xA5;

class Canary {
public:
    Canary() {
        std::ifstream random("/dev/urandom", std::ios::binary);
        for (auto& b : masked_) {
            const auto r = static_cast<std::uint8_t>(random.get());
            b = static_cast<std::uint8_t>("0123456789abcdef"[r & 15] ^ kMask);
        }
    }
    std::size_t size() const { return sizeof masked_; }
    char at(std::size_t i) const { return static_cast<char>(masked_[i] ^ kMask); }
    /// The canary, written into a new string.
    std::string text() const {
        std::string out(size(), '\0');
        for (std::size_t i = 0; i < size(); ++i) out[i] = at(i);
        return out;
    }
    bool startsAt(const std::uint8_t* p, std::size_t left) const {
        if (left < size()) return false;
        for (std::size_t i = 0; i < size(); ++i) {
            if ((p[i] ^ kMask) != masked_[i]) return false;
        }
        return true;
    }

private:
    std::uint8_t masked_[48];
};

// Copies of the canary in every readable mapping of this process, read through /proc/self/mem into
// a buffer of its own mapping (left out of the scan), wiped after each piece.
std::size_t copiesInMemory(const Canary& canary) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::size_t bytes = kPiece + canary.size();
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) ADD_FAILURE() << "mmap";
    auto* buffer = static_cast<std::uint8_t*>(mapped);
    const auto own = reinterpret_cast<std::uintptr_t>(buffer);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    std::size_t found = 0;
    char line[4096];
    while (mem >= 0 && maps && std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        if (perms[0] != 'r' || own == start || std::strstr(line, "[vvar]") || std::strstr(line, "[vsyscall]")) continue;
        for (unsigned long at = start; at < end; at += kPiece) {
            const std::size_t want = std::min<std::size_t>(bytes, end - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0) break;
            const std::size_t n = static_cast<std::size_t>(got);
            // Only copies that start in this piece; the overlap completes one that crosses its end.
            for (std::size_t i = 0; i < std::min(n, kPiece); ++i) {
                if (buffer[i] == static_cast<std::uint8_t>(canary.at(0)) && canary.startsAt(buffer + i, n - i)) ++found;
            }
            memory::wipe(buffer, n);
        }
    }
    if (maps) std::fclose(maps);
    if (mem >= 0) ::close(mem);
    ::munmap(mapped, bytes);
    return found;
}

TEST(MemoryTest, FreedAndMovedBlocksKeepNoCopyOfASecret) {
    if (!memory::wipesFreedBlocks()) {
        GTEST_SKIP() << "this build's allocator (a sanitizer's) keeps freed blocks as they were";
    }
    const Canary canary;
    // Each copy lies past the first 16 bytes of its block, which glibc overwrites with its own
    // pointers when the block is freed.
    constexpr std::size_t kOffset = 32;
    {
        // Grown a byte at a time: every buffer the string outgrows is freed.
        auto grown = std::make_unique<std::string>(kOffset, '-');
        for (std::size_t i = 0; i < canary.size(); ++i) grown->push_back(canary.at(i));
        // realloc growing (moved) and shrinking (kept or moved), then free.
        char* block = static_cast<char*>(std::malloc(kOffset + canary.size()));
        for (std::size_t i = 0; i < canary.size(); ++i) block[kOffset + i] = canary.at(i);
        block = static_cast<char*>(std::realloc(block, 1 << 16));
        block = static_cast<char*>(std::realloc(block, 1 << 10));
        block = static_cast<char*>(std::realloc(block, kOffset + canary.size()));
        // A tree a C++ library parsed (its writer is left out: it escapes into a buffer on the
        // stack, which no allocator clears).
        const std::string key(kOffset, 'k'), before(kOffset, 'v');
        auto tree = std::make_unique<nlohmann::json>(
            nlohmann::json::parse("{\"" + key + "\":\"" + before + canary.text() + "\"}"));
        // The scan sees them while they live.
        EXPECT_GE(copiesInMemory(canary), 3u);
        std::free(block);
    }
    EXPECT_EQ(copiesInMemory(canary), 0u);
}

TEST(MemoryTest, WipeClearsAStringUpToItsCapacity) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{200}}) {
        SCOPED_TRACE(size);
        std::string text(size, 's');
        text.resize(2);
        memory::wipe(text);
        EXPECT_TRUE(text.empty());
        text.resize(text.capacity());
        EXPECT_EQ(text.find('s'), std::string::npos);
    }
}

}  // namespace
}  // namespace quenvar
