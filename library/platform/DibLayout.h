// Row and block sizes of the packed DIB blocks, computed without overflow.
#pragma once

namespace quol {

// Largest pixel block an image may hold. Beyond it an allocation counts as
// "out of memory", so a lying file header cannot ask for absurd sizes.
constexpr unsigned long long kMaxImageBlockBytes = 1ull << 30;

// Bytes per stored row: the row rounded up to a multiple of 4 bytes.
constexpr long long DibStride(long long cx, int bitsPerPixel)
{
    return ((cx * bitsPerPixel + 31) / 32) * 4;
}

// headerBytes + stride * cy, or 0 for a non-positive size or a block larger
// than kMaxImageBlockBytes.
constexpr unsigned long long DibBlockBytes(long long cx, long long cy, int bitsPerPixel,
                                           unsigned long long headerBytes)
{
    constexpr long long limit = static_cast<long long>(kMaxImageBlockBytes);
    if (cx <= 0 || cy <= 0 || cx > limit || cy > limit)
        return 0;
    const unsigned long long stride = static_cast<unsigned long long>(DibStride(cx, bitsPerPixel));
    if (stride > kMaxImageBlockBytes / static_cast<unsigned long long>(cy))
        return 0;
    const unsigned long long bytes = headerBytes + stride * static_cast<unsigned long long>(cy);
    return bytes > kMaxImageBlockBytes + headerBytes ? 0 : bytes;
}

} // namespace quol
