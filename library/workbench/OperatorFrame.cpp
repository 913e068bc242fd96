#include "OperatorFrame.h"

#include <cstdint>
#include <cstring>

namespace quol::op {

void ThrowMessage(const char* text)
{
    if (TyxApplication::bReportErr == 1)
        throw TyxException(text, 0);
}

void ClearFrame(TyxDIBitmap& img, int border)
{
    const int w = img.Width();
    const int h = img.Height();
    if (w <= 0 || h <= 0 || !img.GetHandle())
        return;
    for (int y = 0; y < h; ++y) {
        BYTE* row = img.Row(y);
        if (y < border || y >= h - border) {
            std::memset(row, 0, static_cast<std::size_t>(w));
            continue;
        }
        const int n = border < w ? border : w;
        std::memset(row, 0, static_cast<std::size_t>(n));
        std::memset(row + (w - n), 0, static_cast<std::size_t>(n));
    }
}

void ClipBounds(const unsigned long h[256], long n, int& lo, int& hi)
{
    const long long t = n / 100;
    long long sum = 0;
    int g = 0;
    while (sum < t && g <= 255)
        sum += h[g++];
    lo = g - 1;
    sum = 0;
    g = 255;
    while (sum < t && g >= 0)
        sum += h[g--];
    hi = g + 1;
}

namespace {

// Four partial tables keep runs of equal values from serialising on one
// counter; 32-bit counters keep the tables small (a row has < 2^31 pixels).
QUOL_ROW_KERNEL void countRow(const BYTE* __restrict row, int w, std::uint32_t (*__restrict part)[256])
{
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        ++part[0][v & 0xFF];
        ++part[1][(v >> 8) & 0xFF];
        ++part[2][(v >> 16) & 0xFF];
        ++part[3][(v >> 24) & 0xFF];
        ++part[0][(v >> 32) & 0xFF];
        ++part[1][(v >> 40) & 0xFF];
        ++part[2][(v >> 48) & 0xFF];
        ++part[3][v >> 56];
    }
    for (; x < w; ++x)
        ++part[0][row[x]];
}

QUOL_ROW_KERNEL void lutRow(const BYTE* s, BYTE* d, int w, const BYTE* __restrict lut)
{
    int x = 0;
    // Eight pixels per load and store; safe in place, as each word is read whole first.
    for (; x + 8 <= w; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, s + x, 8);
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i)
            r |= static_cast<std::uint64_t>(lut[(v >> (8 * i)) & 0xFF]) << (8 * i);
        std::memcpy(d + x, &r, 8);
    }
    for (; x < w; ++x)
        d[x] = lut[s[x]];
}

} // namespace

void CountGreys(TyxDIBitmap& img, unsigned long h[256])
{
    std::uint32_t part[4][256] = {};
    unsigned long long total[256] = {};
    const int w = img.Width();
    const int rows = img.GetHandle() ? img.Height() : 0;
    auto flush = [&] {
        for (int v = 0; v < 256; ++v) {
            total[v] += static_cast<unsigned long long>(part[0][v]) + part[1][v] + part[2][v] + part[3][v];
            part[0][v] = part[1][v] = part[2][v] = part[3][v] = 0;
        }
    };
    // Flushed before the partial counters could overflow.
    long long pending = 0;
    for (int y = rows - 1; y >= 0; --y) { // bottom row first: memory order
        if (pending + w > 0x7FFFFFFFLL) {
            flush();
            pending = 0;
        }
        countRow(img.Row(y), w, part);
        pending += w;
    }
    flush();
    for (int v = 0; v < 256; ++v)
        h[v] = static_cast<unsigned long>(total[v]);
}

void ApplyLut(TyxDIBitmap& dst, const TyxDIBitmap& src, const BYTE lut[256])
{
    const int w = src.Width();
    for (int y = src.Height() - 1; y >= 0; --y) // bottom row first: memory order
        lutRow(src.Row(y), dst.Row(y), w, lut);
}

} // namespace quol::op
