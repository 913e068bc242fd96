// What the 8-bit and the 24-bit image do alike with their DIB block:
// creating, copying, adopting, resizing and releasing it, and the checks of
// the checked pixel access. Each image passes its own fields by reference
// with its class: the name its error locations start with, its bit count
// and the colour-table entries between header and rows.
#pragma once

#include "DibBlock.h"
#include "DibLayout.h"
#include "quol_types.h"

#include <cstddef>

namespace quol {

struct DibClass {
    const char* name; // error locations are "name::method"
    int bitCount;
    unsigned colours;
};

struct DibImage {
    const DibClass& kind;
    void*& block;
    int& ownHandle;
    LONG& cx;
    LONG& cy;
};

// Header, colour table and rows for cx x cy; 0 when that exceeds the image
// limit (treated like running out of memory).
std::size_t DibImageBytes(const DibClass& kind, long cx, long cy);

// The sized constructors: a zero-filled block with a fresh header for the
// image's size, or no block for a size below 1. False when the allocation
// failed: the image is 0 x 0 then and error 20035 was reported at
// "name::name", which ends the construction.
bool CreateDibBlock(DibImage image);

// The copy constructors: a copy of `from` (or no block when it has none),
// otherwise as CreateDibBlock.
bool CopyDibBlock(DibImage image, void* from);

// Takes the size of the image's block from its header (none: left alone).
void AdoptDibBlock(DibImage image);

// The whole of ReAlloc but the colour table: `fresh` is set when a new block
// was allocated, which has its header then.
unsigned long ReAllocDib(DibImage image, int cx, int cy, bool& fresh);

// The destructors' common part: windows showing `self` let go of it, the
// block is freed if owned, the size becomes 0 x 0.
void DestroyDibBlock(DibImage image, const void* self, int bound);

// operator= of both classes: the source's size and block contents.
template <class Image>
Image& AssignDibImage(Image& to, Image& from)
{
    if (&from == &to)
        return to;
    const SIZE size = from.getSize();
    const unsigned long needed = to.ReAlloc(size.cx, size.cy);
    if (needed != 0 && from.GetHandle())
        CopyDibBlockBytes(to.GetHandle(), from.GetHandle(), needed);
    return to;
}

// Reports why GetPixel or SetPixel (`method`) cannot reach (x, y): error
// 20023 without a block, else, with reporting on, the outside-image exception.
void ReportUnreachablePixel(const DibClass& kind, const void* block, int x, int y, const char* method);

// The checks of the checked pixel access, inline for loops over pixels.
inline bool PixelReachable(const DibClass& kind, const void* block, long cx, long cy, int x, int y,
                           const char* method)
{
    if (!block || x < 0 || x >= cx || y < 0 || y >= cy) [[unlikely]] {
        ReportUnreachablePixel(kind, block, x, y, method);
        return false;
    }
    return true;
}

} // namespace quol
