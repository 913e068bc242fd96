/*
 * Checks the 24-bit image class against the bytes of its memory block, which is a 40-byte header
 * followed directly by the pixel rows. The first test pins the size arithmetic and pixel
 * addresses, the second the error numbers with reporting on and the quiet results with it off, and
 * the third how a block is copied or passed on to another image.
 */
#include "ImageTestUtil.h"

#include <cstring>

using namespace imgtest;

namespace {

bool Same(RGBTRIPLE a, RGBTRIPLE b)
{
    return a.rgbtBlue == b.rgbtBlue && a.rgbtGreen == b.rgbtGreen && a.rgbtRed == b.rgbtRed;
}

TEST(DIBitmap24, LayoutAndSizes)
{
    // A row takes three bytes per pixel, rounded up to a multiple of four: 5 pixels need 15 bytes
    // and get 16, while 4 need exactly 12.
    const struct {
        int cx, cy, stride;
    } cases[] = {{1, 1, 4}, {2, 1, 8}, {3, 2, 12}, {4, 1, 12}, {5, 2, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        TyxDIBitmap24 img(c.cx, c.cy);
        EXPECT_EQ(img.GetStride(), c.stride);
        EXPECT_EQ(quol::MemSize(img.GetHandle()), 40u + c.stride * c.cy);
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(BlockBytes(img.GetHandle()));
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, c.cx);
        EXPECT_EQ(h->biHeight, c.cy);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, 24);
        EXPECT_EQ(h->biSizeImage, static_cast<DWORD>(c.stride * c.cy));
        EXPECT_EQ(img.getBitsPerPixel(), 24);
        EXPECT_EQ(img.ReAlloc(c.cx, c.cy), 40u + c.stride * c.cy);
    }
    TyxDIBitmap24 one(1, 1);
    one.SetPixel(0, 0, RGBTRIPLE{1, 2, 3});
    const unsigned char* b = BlockBytes(one.GetHandle());
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(b[41], 2);
    EXPECT_EQ(b[42], 3);
    EXPECT_EQ(b[43], 0); // row padding

    TyxDIBitmap24 img(5, 2);
    img.SetPixel(0, 0, RGBTRIPLE{10, 20, 30}); // blue, green, red
    img.SetPixel(4, 1, RGBTRIPLE{7, 8, 9});
    b = BlockBytes(img.GetHandle());
    // Rows are stored bottom-up, so row 0 of this two-row image begins one stride (16 bytes) after
    // the header, and (4, 1) lies 4 * 3 = 12 bytes into the first stored row.
    EXPECT_EQ(b[40 + 16], 10);
    EXPECT_EQ(b[40 + 17], 20);
    EXPECT_EQ(b[40 + 18], 30);
    EXPECT_EQ(b[40 + 12], 7);
    EXPECT_TRUE(Same(img.GetPixel(4, 1), RGBTRIPLE{7, 8, 9}));
    EXPECT_TRUE(Same(img.GetP(0, 0), RGBTRIPLE{10, 20, 30}));
    EXPECT_TRUE(Same(RGBTRIPLE{img.Row(0)[0], img.Row(0)[1], img.Row(0)[2]}, RGBTRIPLE{10, 20, 30}));
}

TEST(DIBitmap24, ErrorsAndSilentFallbacks)
{
    TyxDIBitmap24 none;
    TyxDIBitmap24 zero(0, 3);
    EXPECT_EQ(zero.GetHandle(), nullptr);
    ExpectError(20023, "TyxDIBitmap24::GetPixel", [&] { none.GetPixel(0, 0); });
    ExpectError(20023, "TyxDIBitmap24::SetPixel", [&] { none.SetPixel(0, 0, RGBTRIPLE{}); });
    ExpectError(20037, "TyxDIBitmap24::ReAlloc", [&] { none.ReAlloc(0, 1); });
    ExpectError(20035, "TyxDIBitmap24::ReAlloc", [&] { none.ReAlloc(70000, 70000); });
    ExpectError(20035, "TyxDIBitmap24::TyxDIBitmap24", [] { TyxDIBitmap24 huge(70000, 70000); });

    TyxDIBitmap24 img(3, 2);
    img.SetPixel(2, 1, RGBTRIPLE{1, 1, 1});
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one.
    ExpectFormatted("TyxDIBitmap24::GetPixel(-1, 0) liegt au\xDF" "erhalb des Bildes!", [&] { img.GetPixel(-1, 0); });
    ExpectFormatted("TyxDIBitmap24::SetPixel(3, 2) liegt au\xDF" "erhalb des Bildes!",
                    [&] { img.SetPixel(3, 2, RGBTRIPLE{}); });
    ReportScope off(0);
    EXPECT_TRUE(Same(img.GetPixel(-1, 0), RGBTRIPLE{0, 0, 0}));
    EXPECT_TRUE(Same(img.GetPixel(3, 0), RGBTRIPLE{0, 0, 0}));
    img.SetPixel(0, 2, RGBTRIPLE{9, 9, 9});
    EXPECT_TRUE(Same(none.GetPixel(0, 0), RGBTRIPLE{0, 0, 0}));
    // A refused size returns 0 and must leave the old block alone; the pixel set earlier shows
    // this in the next check.
    EXPECT_EQ(img.ReAlloc(-3, 2), 0u);
    EXPECT_TRUE(Same(img.GetPixel(2, 1), RGBTRIPLE{1, 1, 1}));
}

TEST(DIBitmap24, CopyAssignAndHandOver)
{
    ReportScope off(0);
    TyxDIBitmap24 src(4, 3);
    src.SetPixel(3, 2, RGBTRIPLE{5, 6, 7});
    TyxDIBitmap24 copy(src);
    EXPECT_NE(copy.GetHandle(), src.GetHandle());
    EXPECT_TRUE(Same(copy.GetPixel(3, 2), RGBTRIPLE{5, 6, 7}));
    TyxDIBitmap24 target(9, 9);
    target = src;
    EXPECT_EQ(target.SameSize(src), 1);
    EXPECT_EQ(std::memcmp(BlockBytes(target.GetHandle()), BlockBytes(src.GetHandle()), 40 + 12 * 3), 0);

    void* handle;
    {
        TyxDIBitmap24 first(src);
        handle = first.GetHandle();
        // Without this call the destructor would free the block at the closing brace, and the
        // handle used below would dangle.
        first.DoNotDiscardHandle();
    }
    TyxDIBitmap24 adopted(handle); // the block outlived its first image
    EXPECT_EQ(adopted.getSize().cx, 4);
    EXPECT_EQ(adopted.getSize().cy, 3);
    EXPECT_TRUE(Same(adopted.GetPixel(3, 2), RGBTRIPLE{5, 6, 7}));
    EXPECT_EQ(adopted.m_bOwnHandle, 1);
}

} // namespace
