#include "MemBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quol {
namespace {

using Block = detail::MemBlockRec;

Block* asBlock(void* handle)
{
    return static_cast<Block*>(handle);
}

} // namespace

void* MemAlloc(std::size_t bytes, bool zeroFill)
{
    auto* b = new (std::nothrow) Block{0, bytes, nullptr};
    if (!b)
        return nullptr;
    // Always at least one byte so that a zero-sized block still has an address.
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
