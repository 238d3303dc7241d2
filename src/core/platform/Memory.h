#pragma once
// The process's one policy for secrets in memory: every heap block is cleared before it goes back
// to the allocator (Memory_glibc.cpp), so a secret is gone from the heap once the last object that
// held it is. What does not pass through free (the stack, bytes inside an object, a buffer still in
// use) is wiped with wipe().

#include <cstddef>
#include <string>

namespace quenvar::memory {

/// True when this program clears each heap block as it is freed or moved by realloc; false in
/// sanitizer builds, whose allocators stand in for glibc's.
bool wipesFreedBlocks() noexcept;

/// Overwrites `size` bytes at `data` with zeros in a way the compiler cannot drop.
void wipe(void* data, std::size_t size) noexcept;

/// Overwrites every byte the string's buffer holds (up to its capacity, the short-string bytes
/// inside the object too), then empties it.
void wipe(std::string& text) noexcept;

}  // namespace quenvar::memory
