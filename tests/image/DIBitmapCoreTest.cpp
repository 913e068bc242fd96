#include "quol.h"

#include <gtest/gtest.h>

namespace {

TEST(DIBitmapCore, StrideAndBlockSize)
{
    const struct {
        int cx;
        int stride;
    } cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(TyxDIBitmap::Stride(c.cx), c.stride) << c.cx;
    TyxDIBitmap img;
    EXPECT_EQ(img.ReAlloc(5, 2), 1080u);
}

TEST(DIBitmapCore, PixelZeroZeroIsFirstByteOfLastStoredRow)
{
    TyxDIBitmap img(3, 2);
    img.SetPixel(0, 0, 7);
    img.SetPixel(0, 1, 9);
    auto* bytes = static_cast<unsigned char*>(quol::MemLock(img.GetHandle()));
    EXPECT_EQ(bytes[1064 + 4], 7);
    EXPECT_EQ(bytes[1064], 9);
    quol::MemUnlock(img.GetHandle());
}

} // namespace
