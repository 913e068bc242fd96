/*
 * Allocates, copies, resizes and frees the memory block behind an image through the MemBlock
 * functions, keeping the caller's handle and ownership flag in step: a failed resize leaves the
 * handle null.
 */
#include "DibBlock.h"

#include "MemBlock.h"

#include <cstring>

namespace quol {

void* AllocDibBlock(std::size_t bytes, bool zeroFill) { return bytes ? MemAlloc(bytes, zeroFill) : nullptr; }

void CopyDibBlockBytes(void* to, void* from, std::size_t bytes)
{
    const std::size_t have = MemSize(from);
    std::memcpy(MemData(to), MemData(from), bytes < have ? bytes : have);
}

void ReleaseDibBlock(void*& block, int ownHandle)
{
    // A block with another ownHandle value is merely forgotten here, so its owner still has to
    // free it.
    if (block && ownHandle == 1)
        MemFree(block);
    block = nullptr;
}

bool FitDibBlock(void*& block, int& ownHandle, std::size_t needed, bool& fresh)
{
    fresh = false;
    if (!block) {
        block = AllocDibBlock(needed, true);
        if (!block)
            return false;
        ownHandle = 1; // a fresh block is always the image's own
        fresh = true;
        return true;
    }
    const std::size_t have = MemSize(block);
    // For 1088 needed bytes, blocks of 1088 to 1128 bytes stay as they are; 1087 or 1129 is
    // resized.
    if (needed == 0 || have < needed || have > needed + 40) {
        if (needed == 0 || !MemReAlloc(block, needed)) {
            ReleaseDibBlock(block, ownHandle);
            return false;
        }
    }
    return true;
}

void FitDibHeader(BITMAPINFOHEADER& header, int cx, int cy, int stride)
{
    if (header.biWidth != cx || header.biHeight != cy) {
        header.biWidth = cx;
        header.biHeight = cy;
        header.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(cy);
    }
}

} // namespace quol
