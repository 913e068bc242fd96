// Movable memory blocks addressed through an opaque handle, in place of the
// platform's global memory: images hand their pixel blocks around by handle.
#pragma once

#include <cstddef>

namespace quol {

namespace detail {
struct MemBlockRec {
    int locks;
    std::size_t size;
    unsigned char* data;
};
} // namespace detail

// A new block of `bytes` bytes, zero-filled when asked; null on failure.
void* MemAlloc(std::size_t bytes, bool zeroFill);
// Resizes the block behind the same handle, keeping the old bytes as far as
// they fit; false (block unchanged) on failure.
bool MemReAlloc(void* handle, std::size_t bytes);
// Address of the block's bytes for one access; null for a null handle.
void* MemLock(void* handle);
void MemUnlock(void* handle);
std::size_t MemSize(void* handle);
// The block's address without lock bookkeeping, for the unchecked pixel access.
inline unsigned char* MemData(void* handle) { return static_cast<detail::MemBlockRec*>(handle)->data; }
void MemFree(void* handle);

} // namespace quol
