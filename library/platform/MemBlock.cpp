#include "MemBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quol {
namespace {

using Block = detail::MemBlockRec;

Block* asBlock(void* handle)
{
    return static_cast<Block*>(handle);
}

// Blocks from this size on (a 2048 x 2048 image and larger) start on a huge
// page boundary and ask for huge pages: a pass over a 4096 x 4096 image then
// needs a few TLB entries instead of thousands, which the operators that move
// a byte or two per pixel feel (10-20 %). Only whole huge pages inside the
// block are asked for, so the block takes no more memory than its size.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = 2 * kHugePage;

bool isLarge(std::size_t bytes) { return bytes >= kLargeBlock; }

unsigned char* allocLarge(std::size_t bytes, bool zeroFill)
{
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, bytes) != 0)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE); // only advice: no error to report
#endif
    if (zeroFill)
        std::memset(p, 0, bytes);
    return static_cast<unsigned char*>(p);
}

} // namespace

void* MemAlloc(std::size_t bytes, bool zeroFill)
{
    auto* b = new (std::nothrow) Block{0, bytes, nullptr};
    if (!b)
        return nullptr;
    // Always at least one byte so that a zero-sized block still has an address.
    if (isLarge(bytes))
        b->data = allocLarge(bytes, zeroFill);
    else
        b->data = static_cast<unsigned char*>(zeroFill ? std::calloc(bytes ? bytes : 1, 1)
                                                       : std::malloc(bytes ? bytes : 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    return b;
}

bool MemReAlloc(void* handle, std::size_t bytes)
{
    Block* b = asBlock(handle);
    if (!b)
        return false;
    if (isLarge(bytes) || isLarge(b->size)) {
        // realloc would not keep the alignment: a new block and a copy.
        unsigned char* p = isLarge(bytes) ? allocLarge(bytes, false)
                                          : static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        if (!p)
            return false;
        std::memcpy(p, b->data, bytes < b->size ? bytes : b->size);
        std::free(b->data);
        b->data = p;
        b->size = bytes;
        return true;
    }
    void* p = std::realloc(b->data, bytes ? bytes : 1);
    if (!p)
        return false;
    b->data = static_cast<unsigned char*>(p);
    b->size = bytes;
    return true;
}

void* MemLock(void* handle)
{
    Block* b = asBlock(handle);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->data;
}

void MemUnlock(void* handle)
{
    if (Block* b = asBlock(handle); b && b->locks > 0)
        --b->locks;
}

std::size_t MemSize(void* handle)
{
    Block* b = asBlock(handle);
    return b ? b->size : 0;
}

void MemFree(void* handle)
{
    Block* b = asBlock(handle);
    if (!b)
        return;
    std::free(b->data);
    delete b;
}

} // namespace quol
