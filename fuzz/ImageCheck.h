// After a read, an image is either empty or holds a block that covers its
// header and every row; anything else aborts, so the fuzzer reports it.
#pragma once

#include "MemBlock.h"
#include "quol.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

template <class Image>
void CheckImage(Image& img, std::size_t pixelOffset)
{
    const SIZE s = img.getSize();
    if (!img.GetHandle()) {
        if (s.cx != 0 || s.cy != 0) {
            std::fprintf(stderr, "fuzz: no block but size %d x %d\n", int(s.cx), int(s.cy));
            std::abort();
        }
        return;
    }
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(quol::MemData(img.GetHandle()));
    if (s.cx <= 0 || s.cy <= 0 || h->biWidth != s.cx || h->biHeight != s.cy ||
        quol::MemSize(img.GetHandle()) < pixelOffset + static_cast<std::size_t>(img.GetStride()) * s.cy) {
        std::fprintf(stderr, "fuzz: inconsistent image %d x %d\n", int(s.cx), int(s.cy));
        std::abort();
    }
    // The first and last byte of the top and bottom rows, so a short block
    // shows under the address sanitizer (a byte-by-byte walk of a row of
    // millions of pixels would cost the fuzzer seconds per input).
    volatile unsigned sum = 0;
    for (int y : {0, int(s.cy) - 1}) {
        const BYTE* row = img.Row(y);
        sum = sum + row[0] + row[img.GetStride() - 1];
    }
}

} // namespace fuzz
