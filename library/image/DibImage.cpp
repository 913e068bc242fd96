/*
 * Keeps an image's block, header and size fields in agreement while the block is created, copied,
 * resized and freed. A DibImage is passed by value but holds references, so what the functions
 * here assign lands in the image object itself. Byte counts come from DibImageBytes and the block
 * work is done by the DibBlock functions. A failed allocation sets the size to 0 x 0 before the
 * error is reported.
 */
#include "DibImage.h"

#include "MemBlock.h"
#include "ShownImages.h"
#include "TyxApplication.h"
#include "TyxException.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quol {
namespace {

void ReportAt(int id, const DibClass& kind, const char* method)
{
    LibraryApplication().Error(id, (std::string(kind.name) + "::" + method).c_str());
}

BITMAPINFOHEADER& HeaderOf(void* block) { return *reinterpret_cast<BITMAPINFOHEADER*>(MemData(block)); }

int StrideOf(const DibClass& kind, long cx) { return static_cast<int>(DibStride(cx, kind.bitCount)); }

void WriteFreshHeader(DibImage image)
{
    BITMAPINFOHEADER& h = HeaderOf(image.block);
    std::memset(&h, 0, sizeof h);
    h.biSize = 40;
    h.biWidth = image.cx;
    h.biHeight = image.cy;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(image.kind.bitCount);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(StrideOf(image.kind, image.cx)) * static_cast<DWORD>(image.cy);
}

// A new block of the image's size, or false after reporting the failure.
bool AllocForConstructor(DibImage image, bool zeroFill)
{
    image.block = AllocDibBlock(DibImageBytes(image.kind, image.cx, image.cy), zeroFill);
    if (image.block)
        return true;
    image.cx = image.cy = 0;
    ReportAt(20035, image.kind, image.kind.name);
    return false;
}

} // namespace

std::size_t DibImageBytes(const DibClass& kind, long cx, long cy)
{
    // Five 24-bit pixels take 15 bytes, padded to a stride of 16, so 5 x 3 without colours needs
    // 40 + 48 = 88 bytes; with 8 bits and 256 colours it is 40 + 1024 + 24 = 1088.
    return static_cast<std::size_t>(DibBlockBytes(cx, cy, kind.bitCount, 40 + 4ull * kind.colours));
}

bool CreateDibBlock(DibImage image)
{
    if (image.cx <= 0 || image.cy <= 0) {
        image.cx = image.cy = 0;
        return true;
    }
    if (!AllocForConstructor(image, true))
        return false;
    WriteFreshHeader(image);
    return true;
}

bool CopyDibBlock(DibImage image, void* from)
{
    if (!from) {
        image.cx = image.cy = 0;
        return true;
    }
    // No zero fill, since the copy brings header, colours and rows; cx and cy must already hold
    // the source's size.
    if (!AllocForConstructor(image, false))
        return false;
    CopyDibBlockBytes(image.block, from, DibImageBytes(image.kind, image.cx, image.cy));
    return true;
}

void AdoptDibBlock(DibImage image)
{
    if (!image.block)
        return;
    const BITMAPINFOHEADER& h = HeaderOf(image.block);
    image.cx = h.biWidth;
    image.cy = h.biHeight;
}

unsigned long ReAllocDib(DibImage image, int cx, int cy, bool& fresh)
{
    fresh = false;
    if (cx <= 0 || cy <= 0) {
        ReportAt(20037, image.kind, "ReAlloc");
        return 0;
    }
    const std::size_t needed = DibImageBytes(image.kind, cx, cy);
    image.cx = cx;
    image.cy = cy;
    // A size over the image limit arrives here as needed 0, which gives up the old block too, so a
    // failed resize loses the picture. Sizes below 1 were turned away earlier and leave it
    // untouched.
    if (!FitDibBlock(image.block, image.ownHandle, needed, fresh)) {
        image.cx = image.cy = 0;
        ReportAt(20035, image.kind, "ReAlloc");
        return 0;
    }
    if (fresh)
        WriteFreshHeader(image);
    else
        FitDibHeader(HeaderOf(image.block), cx, cy, StrideOf(image.kind, cx));
    return static_cast<unsigned long>(needed);
}

void DestroyDibBlock(DibImage image, const void* self, int bound)
{
    // Windows are told while the block still exists.
    if (bound)
        ImageGone(self);
    ReleaseDibBlock(image.block, image.ownHandle);
    image.cx = image.cy = 0;
}

void ReportUnreachablePixel(const DibClass& kind, const void* block, int x, int y, const char* method)
{
    if (!block) {
        ReportAt(20023, kind, method);
        return;
    }
    // With reporting off, the caller just gets false from PixelReachable.
    if (TyxApplication::bReportErr != 1)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s::%s(%d, %d) liegt außerhalb des Bildes!", kind.name, method, x, y);
    throw TyxException(text, 0);
}

} // namespace quol
