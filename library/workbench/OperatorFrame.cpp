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

} // namespace quol::op
