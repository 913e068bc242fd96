#include "MemBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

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
// They are mappings of their own: zero until written, so a zero-filled block
// takes memory only where it is written (a file that declares a huge picture
// costs nothing before its pixels come). The address sanitizer watches only
// its own heap, so there they come from the heap like the others.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOL_HEAP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUOL_HEAP_ONLY 1
#endif

#if defined(__linux__) && !defined(QUOL_HEAP_ONLY)
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = 2 * kHugePage;

bool isLarge(std::size_t bytes) { return bytes >= kLargeBlock; }

std::size_t mappedBytes(std::size_t bytes)
{
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Always zero: a fresh mapping.
unsigned char* allocLarge(std::size_t bytes)
{
    const std::size_t len = mappedBytes(bytes);
    if (len < bytes || len > SIZE_MAX - kHugePage)
        return nullptr;
    const std::size_t span = len + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    // Keep the aligned part and give back the rest on both sides.
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t start = (base + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
    const std::size_t head = start - base;
    if (head)
        munmap(m, head);
    if (span - head > len)
        munmap(reinterpret_cast<void*>(start + len), span - head - len);
    auto* p = reinterpret_cast<unsigned char*>(start);
#if defined(MADV_HUGEPAGE)
    madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE); // only advice: no error to report
#endif
    return p;
}

void freeData(unsigned char* p, std::size_t bytes)
{
    if (isLarge(bytes))
        munmap(p, mappedBytes(bytes));
    else
        std::free(p);
}
#else
bool isLarge(std::size_t) { return false; }
unsigned char* allocLarge(std::size_t) { return nullptr; }
void freeData(unsigned char* p, std::size_t) { std::free(p); }
#endif

} // namespace

void* MemAlloc(std::size_t bytes, bool zeroFill)
{
    auto* b = new (std::nothrow) Block{0, bytes, nullptr};
    if (!b)
        return nullptr;
    // Always at least one byte so that a zero-sized block still has an address.
    if (isLarge(bytes))
        b->data = allocLarge(bytes);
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
        unsigned char* p = isLarge(bytes) ? allocLarge(bytes)
                                          : static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        if (!p)
            return false;
        std::memcpy(p, b->data, bytes < b->size ? bytes : b->size);
        freeData(b->data, b->size);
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
    freeData(b->data, b->size);
    delete b;
}

} // namespace quol
