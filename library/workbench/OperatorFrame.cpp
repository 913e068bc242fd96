#include "OperatorFrame.h"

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

void CountGreys(TyxDIBitmap& img, unsigned long h[256])
{
    // Four partial tables keep runs of equal values from serialising on one counter.
    unsigned long part[4][256] = {};
    const int w = img.Width();
    const int rows = img.GetHandle() ? img.Height() : 0;
    for (int y = 0; y < rows; ++y) {
        const BYTE* row = img.Row(y);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++part[0][row[x]];
            ++part[1][row[x + 1]];
            ++part[2][row[x + 2]];
            ++part[3][row[x + 3]];
        }
        for (; x < w; ++x)
            ++part[0][row[x]];
    }
    for (int v = 0; v < 256; ++v)
        h[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

void ApplyLut(TyxDIBitmap& dst, const TyxDIBitmap& src, const BYTE lut[256])
{
    const int w = src.Width();
    for (int y = 0; y < src.Height(); ++y) {
        const BYTE* s = src.Row(y);
        BYTE* d = dst.Row(y);
        for (int x = 0; x < w; ++x)
            d[x] = lut[s[x]];
    }
}

} // namespace quol::op
