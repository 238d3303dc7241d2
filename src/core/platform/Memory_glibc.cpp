// Clearing on free, by interposing glibc's free and realloc: every C++ container, every C library
// (OpenSSL, ICU, expat, zlib, simdjson, libcurl, glibc's own stdio) and every thread frees through
// these, so no copy of a secret outlives its block. Cheaper and surer than hooking each library's
// allocator, and it needs nothing of the code that handles secrets. The blocks themselves still come
// from glibc (__libc_malloc and friends), so its malloc, calloc and memalign stay as they are.
//
// Sanitizers interpose the allocator themselves; there this file defines no allocator functions.

#include "platform/Memory.h"

#include <cerrno>
#include <cstring>

#include <malloc.h>
#include <string.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUENVAR_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QUENVAR_SANITIZED_ALLOCATOR)
#define QUENVAR_WIPING_FREE 0
#else
#define QUENVAR_WIPING_FREE 1
#endif

// The build links every program with --require-defined of this symbol, so the archive member that
// holds the allocator below is always taken in, though nothing calls it by name.
extern "C" const int quenvar_freed_memory_is_wiped = QUENVAR_WIPING_FREE;

namespace quenvar::memory {

bool wipesFreedBlocks() noexcept { return quenvar_freed_memory_is_wiped != 0; }

void wipe(void* data, std::size_t size) noexcept {
    if (data && size) explicit_bzero(data, size);
}

void wipe(std::string& text) noexcept {
    // Growing to the capacity writes zeros over what lies beyond the size and reallocates nothing.
    text.resize(text.capacity());
    wipe(text.data(), text.size());
    text.clear();
}

}  // namespace quenvar::memory

#if QUENVAR_WIPING_FREE

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
extern "C" void __libc_free(void* block);

namespace {

// A large block glibc took straight from mmap (bit 1 of the size word before it, the word
// malloc_usable_size reads too) goes back to the kernel whole when freed or moved, so nothing of it
// stays readable; wiping it would only fault in the pages its owner never touched.
bool isMapped(const void* block) noexcept { return (static_cast<const std::size_t*>(block)[-1] & 2) != 0; }

void wipeAndFree(void* block) noexcept {
    if (!block) return;
    if (!isMapped(block)) explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

}  // namespace

extern "C" {

void free(void* block) noexcept { wipeAndFree(block); }

// glibc's realloc frees the block it moves out of, and the tail a shrink cuts off, inside itself,
// past the free above: here a block is kept while it is big enough, otherwise copied into a new one
// and the old one wiped.
void* realloc(void* block, std::size_t size) noexcept {
    if (!block) return __libc_malloc(size);
    if (size == 0) {  // glibc frees and returns null
        wipeAndFree(block);
        return nullptr;
    }
    if (isMapped(block)) return __libc_realloc(block, size);  // mremap, or a copy and munmap
    const std::size_t usable = malloc_usable_size(block);
    // Kept unless most of it would lie idle.
    if (size <= usable && size >= usable / 2) return block;
    void* moved = __libc_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, size < usable ? size : usable);
    wipeAndFree(block);
    return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

}  // extern "C"

#endif
