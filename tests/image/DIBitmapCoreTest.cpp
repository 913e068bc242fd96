/*
 * Pins down the 8-bit image class byte by byte: a block holds a 40-byte header, 256 four-byte
 * colour entries and then the pixel rows. Many checks write through the accessors and read the raw
 * block, so that interface and layout are held against each other. Other tests follow the block
 * through resizing, copying and hand-over to a second image. The last test changes the global
 * display settings before it builds its images, because the constructor decides from them whether
 * a palette block is made.
 */
#include "ImageTestUtil.h"

#include <cstring>

using namespace imgtest;

namespace {

// The display settings the palette step depends on; restored afterwards.
struct DisplayScope {
    // The old flag is saved in the initialiser list, before the body overwrites it. Create the
    // scope ahead of the image, since the palette is chosen during construction.
    DisplayScope(int planes, int bits, int colorsOk) : saved(LibraryApplication().GetColorsOK())
    {
        TestDisplay::Set(planes, bits);
        LibraryApplication().SetColorsOK(colorsOk);
    }
    ~DisplayScope()
    {
        // Planes and depth go back to the fixed values 1 and 32, not to what was set before; only
        // the colours flag is remembered.
        TestDisplay::Set(1, 32);
        LibraryApplication().SetColorsOK(saved);
    }
    // nPlanes/nBitPixel are protected state of the application object.
    struct TestDisplay : TyxApplication {
        // The two members are static, so a derived type can set them without an object, and the
        // change outlasts the call until the scope's destructor runs.
        static void Set(int planes, int bits)
        {
            nPlanes = planes;
            nBitPixel = bits;
        }
    };
    int saved;
};

const BITMAPINFOHEADER& Header(TyxDIBitmap& img)
{
    return *reinterpret_cast<const BITMAPINFOHEADER*>(BlockBytes(img.GetHandle()));
}

TEST(DIBitmapCore, EmptyImagesHaveNoBlockAndReport20023)
{
    ReportScope off(0);
    TyxDIBitmap none;
    TyxDIBitmap zeroWide(0, 5);
    TyxDIBitmap negative(3, -1);
    for (TyxDIBitmap* img : {&none, &zeroWide, &negative}) {
        EXPECT_EQ(img->GetHandle(), nullptr);
        EXPECT_EQ(img->getSize().cx, 0);
        EXPECT_EQ(img->getSize().cy, 0);
        EXPECT_EQ(img->GetPixel(0, 0), 0);
        img->SetPixel(0, 0, 9); // silently nothing
    }
    ExpectError(20023, "TyxDIBitmap::GetPixel", [&] { none.GetPixel(0, 0); });
    ExpectError(20023, "TyxDIBitmap::SetPixel", [&] { none.SetPixel(0, 0, 1); });
    ExpectError(20023, "TyxDIBitmap::SetGreyPalette", [&] { none.SetGreyPalette(); });
    ExpectError(20023, "TyxDIBitmap::CopyPalette", [&] { none.CopyPalette(none); });
    BYTE r, g, b;
    ExpectError(20023, "TyxDIBitmap::GetPalIndexRGB", [&] { none.GetPalIndexRGB(0, r, g, b); });
    ExpectError(20023, "TyxDIBitmap::SetPalIndexRGB", [&] { none.SetPalIndexRGB(0, r, g, b); });
}

TEST(DIBitmapCore, FreshImageLayout)
{
    // One byte per pixel, rounded up to a multiple of four: 4 stays 4, 5 becomes 8 and 9 becomes
    // 12.
    const struct {
        int cx, cy, stride;
    } cases[] = {{1, 1, 4}, {2, 3, 4}, {3, 1, 4}, {4, 2, 4}, {5, 2, 8}, {8, 1, 8}, {9, 1, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        EXPECT_EQ(TyxDIBitmap::Stride(c.cx), c.stride);
        TyxDIBitmap img(c.cx, c.cy);
        ASSERT_NE(img.GetHandle(), nullptr);
        // 1064 is the 40-byte header plus 256 * 4 bytes of colour table; a 5x2 image adds 2 * 8
        // and comes to 1080.
        EXPECT_EQ(quol::MemSize(img.GetHandle()), 1064u + c.stride * c.cy);
        EXPECT_EQ(img.GetStride(), c.stride);
        const BITMAPINFOHEADER& h = Header(img);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.cx);
        EXPECT_EQ(h.biHeight, c.cy);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(c.stride * c.cy));
        EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | static_cast<LONG>(h.biClrUsed | h.biClrImportant), 0);
        const unsigned char* table = BlockBytes(img.GetHandle()) + 40;
        for (int i = 0; i < 256; ++i) {
            const unsigned char want[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                           static_cast<unsigned char>(i), 0};
            ASSERT_EQ(std::memcmp(table + 4 * i, want, 4), 0) << "entry " << i;
        }
        const unsigned char* px = BlockBytes(img.GetHandle()) + 1064;
        // The loop covers stride * cy bytes, so the row padding must be zero too.
        for (int i = 0; i < c.stride * c.cy; ++i)
            ASSERT_EQ(px[i], 0) << i;
        EXPECT_EQ(img.GetBitPixel(), 8);
        EXPECT_EQ(img.m_bBound, 0);
        EXPECT_EQ(img.m_bOwnHandle, 1);
    }
}

TEST(DIBitmapCore, PixelAddressesAreBottomUp)
{
    TyxDIBitmap img(5, 3); // stride 8
    const unsigned char* bytes = BlockBytes(img.GetHandle());
    // Row y starts at 1064 + (2 - y) * 8, which puts (0, 0) at 1064 + 16 and (2, 1) at 1064 + 8 +
    // 2.
    const struct {
        int x, y;
        std::size_t offset;
    } cases[] = {{0, 0, 1064 + 16}, {4, 0, 1064 + 20}, {0, 2, 1064}, {2, 1, 1064 + 8 + 2}};
    BYTE v = 1;
    for (const auto& c : cases) {
        img.SetPixel(c.x, c.y, v);
        EXPECT_EQ(bytes[c.offset], v) << c.x << "," << c.y;
        EXPECT_EQ(img.GetPixel(c.x, c.y), v);
        EXPECT_EQ(img.GetP(c.x, c.y), v);
        EXPECT_EQ(img.Row(c.y)[c.x], v);
        // Adding 100 gives SetP a value that SetPixel has not already put there; v is at most 4
        // here, so the sum fits a BYTE.
        img.SetP(c.x, c.y, static_cast<BYTE>(v + 100));
        EXPECT_EQ(bytes[c.offset], v + 100);
        ++v;
    }
}

TEST(DIBitmapCore, OutOfRangeAccess)
{
    TyxDIBitmap img(4, 3);
    img.SetPixel(1, 1, 42);
    const struct {
        int x, y;
    } outside[] = {{4, 0}, {-1, 0}, {0, 3}, {0, -1}, {-2147483647 - 1, 0}};
    for (const auto& c : outside) {
        char get[100], set[100];
        std::snprintf(get, sizeof get, "TyxDIBitmap::GetPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", c.x, c.y);
        std::snprintf(set, sizeof set, "TyxDIBitmap::SetPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", c.x, c.y);
        ExpectFormatted(get, [&] { img.GetPixel(c.x, c.y); });
        ExpectFormatted(set, [&] { img.SetPixel(c.x, c.y, 1); });
        ReportScope off(0);
        EXPECT_EQ(img.GetPixel(c.x, c.y), 0);
        img.SetPixel(c.x, c.y, 99);
    }
    // Nothing was written anywhere by the refused writes.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.GetP(x, y), (x == 1 && y == 1) ? 42 : 0);
}

TEST(DIBitmapCore, ReAllocSizesAndBlockReuse)
{
    ReportScope off(0);
    TyxDIBitmap img;
    EXPECT_EQ(img.ReAlloc(5, 2), 1080u);
    EXPECT_EQ(img.m_bOwnHandle, 1);
    img.SetPixel(4, 1, 77);
    img.SetPalIndexRGB(3, 1, 2, 3);
    void* handle = img.GetHandle();

    // Same size: nothing changes.
    EXPECT_EQ(img.ReAlloc(5, 2), 1080u);
    EXPECT_EQ(img.GetPixel(4, 1), 77);
    BYTE r, g, b;
    img.GetPalIndexRGB(3, r, g, b);
    // Packs the three components into one number so that a single check covers them: 1, 2, 3 gives
    // 10203. This is unambiguous while each stays below 100.
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203);

    // Shrinking by at most 40 bytes keeps the block; by 41 or more, or growing, resizes it.
    img.ReAlloc(5, 2);
    // The rows depend on their order, as each starts from the block the row before it left.
    // "needed" is what ReAlloc returns, "block" the real size afterwards: 4x1 needs 1068 bytes,
    // yet the block stays at 1104 after 5x5 because only 36 would be saved. Going from 1112 to
    // 1068 would save 44, so there the block shrinks.
    const struct {
        int cx, cy;
        unsigned long needed;
        std::size_t block;
    } table[] = {
        {4, 2, 1072, 1080}, // 8 below the block
        {1, 1, 1068, 1080}, // 12 below
        {5, 5, 1104, 1104}, // grows
        {4, 1, 1068, 1104}, // 36 below: kept
        {1, 4, 1080, 1104}, // 24 below: kept
        {12, 1, 1076, 1104}, // 28 below: kept
        {2, 4, 1080, 1104},
        {200, 1, 1264, 1264}, // grows
        {1, 1, 1068, 1068},   // 196 below: shrinks
        {3, 1, 1068, 1068},
        {4, 12, 1112, 1112},
        {4, 1, 1068, 1068}, // exactly 44 below: shrinks
        {4, 2, 1072, 1072},
        {4, 9, 1100, 1100},
        {4, 1, 1068, 1100}, // exactly 32 below... kept
    };
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.cx << "x" << t.cy);
        EXPECT_EQ(img.ReAlloc(t.cx, t.cy), t.needed);
        EXPECT_EQ(quol::MemSize(img.GetHandle()), t.block);
        EXPECT_EQ(img.getSize().cx, t.cx);
        EXPECT_EQ(img.getSize().cy, t.cy);
        EXPECT_EQ(Header(img).biWidth, t.cx);
        EXPECT_EQ(Header(img).biHeight, t.cy);
        EXPECT_EQ(Header(img).biSizeImage, static_cast<DWORD>(TyxDIBitmap::Stride(t.cx) * t.cy));
    }
    EXPECT_EQ(img.GetHandle(), handle); // resized behind the same handle
    img.GetPalIndexRGB(3, r, g, b);
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203); // colour table kept through every resize
}

TEST(DIBitmapCore, ReAllocRefusesBadSizesAndKeepsTheImage)
{
    TyxDIBitmap img(3, 3);
    img.SetPixel(2, 2, 5);
    for (auto size : {std::pair{0, 3}, {3, 0}, {-1, 4}}) {
        const int cx = size.first, cy = size.second; // lambdas capture no structured bindings in clang 14
        // A size that is not positive is refused before the block is touched, so the old size and
        // pixels must survive. Running out of memory, tested below, empties the image instead.
        ExpectError(20037, "TyxDIBitmap::ReAlloc", [&] { img.ReAlloc(cx, cy); });
        ReportScope off(0);
        EXPECT_EQ(img.ReAlloc(cx, cy), 0u);
        EXPECT_EQ(img.getSize().cx, 3);
        EXPECT_EQ(img.GetPixel(2, 2), 5);
    }
}

TEST(DIBitmapCore, HugeSizesFailAsOutOfMemory)
{
    ExpectError(20035, "TyxDIBitmap::ReAlloc", [] {
        TyxDIBitmap img;
        img.ReAlloc(2147483647, 2147483647);
    });
    ExpectError(20035, "TyxDIBitmap::TyxDIBitmap", [] { TyxDIBitmap img(100000, 100000); });
    ReportScope off(0);
    TyxDIBitmap img(4, 4);
    // The stride is 65536, so the pixels alone take 65536 * 65535 = 4294901760 bytes. That still
    // fits an unsigned 32-bit number but not a signed one, and the request has to fail, not wrap
    // to a small block.
    EXPECT_EQ(img.ReAlloc(65535, 65535), 0u);
    EXPECT_EQ(img.GetHandle(), nullptr); // a failed resize leaves the image empty
    EXPECT_EQ(img.getSize().cx, 0);
    EXPECT_EQ(img.getSize().cy, 0);
    // Even a single row is too much: 2147483647 rounded up to a multiple of four is 2147483648,
    // one more than an int can hold.
    TyxDIBitmap big(2147483647, 1);
    EXPECT_EQ(big.GetHandle(), nullptr);
    EXPECT_EQ(big.getSize().cx, 0);
}

TEST(DIBitmapCore, CopiesAreDeepAndIndependent)
{
    ReportScope off(0);
    TyxDIBitmap src(3, 2);
    src.SetPixel(2, 1, 200);
    src.SetPalIndexRGB(5, 9, 8, 7);
    // Set on the source so that the check below can show that a copy starts unbound.
    src.m_bBound = 1;
    TyxDIBitmap copy(src);
    EXPECT_NE(copy.GetHandle(), src.GetHandle());
    EXPECT_EQ(copy.m_bBound, 0);
    EXPECT_EQ(copy.m_bOwnHandle, 1);
    EXPECT_EQ(std::memcmp(BlockBytes(copy.GetHandle()), BlockBytes(src.GetHandle()), 1064 + 8), 0);
    copy.SetPixel(2, 1, 1);
    EXPECT_EQ(src.GetPixel(2, 1), 200);

    TyxDIBitmap empty;
    TyxDIBitmap emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetHandle(), nullptr);

    // Assignment between different sizes takes size, colour table and pixels.
    TyxDIBitmap target(7, 9);
    target.m_bBound = 1;
    target = src;
    EXPECT_EQ(target.getSize().cx, 3);
    EXPECT_EQ(target.getSize().cy, 2);
    EXPECT_EQ(target.GetPixel(2, 1), 200);
    BYTE r, g, b;
    target.GetPalIndexRGB(5, r, g, b);
    EXPECT_EQ(r * 10000 + g * 100 + b, 90807);
    EXPECT_EQ(target.m_bBound, 1); // flags are the object's own
    EXPECT_EQ(std::memcmp(BlockBytes(target.GetHandle()), BlockBytes(src.GetHandle()), 1064 + 8), 0);

    // Assigning an empty image fails in ReAlloc and leaves the target as it was.
    target = empty;
    EXPECT_EQ(target.getSize().cx, 3);
    EXPECT_EQ(target.GetPixel(2, 1), 200);
}

TEST(DIBitmapCore, AssignsAnImageReturnedByValue)
{
    ReportScope off(0);
    auto make = [] {
        TyxDIBitmap img(2, 2);
        img.SetPixel(1, 0, 42);
        return img;
    };
    TyxDIBitmap target(5, 5);
    // The temporary is destroyed at the end of this statement, so the checks that follow need the
    // target to hold the pixels in a block of its own.
    target = make();
    EXPECT_EQ(target.getSize().cx, 2);
    EXPECT_EQ(target.getSize().cy, 2);
    EXPECT_EQ(target.GetPixel(1, 0), 42);
}

TEST(DIBitmapCore, HandOverOfTheBlock)
{
    ReportScope off(0);
    void* handle;
    {
        TyxDIBitmap first(6, 4);
        first.SetPixel(5, 3, 33);
        handle = first.GetHandle();
        // Gives up ownership, so the destructor at the closing brace leaves the block for the next
        // image, which reads its 6x4 size back from the header.
        first.DoNotDiscardHandle();
        EXPECT_EQ(first.m_bOwnHandle, 0);
    }
    TyxDIBitmap adopted(handle);
    EXPECT_EQ(adopted.GetHandle(), handle);
    EXPECT_EQ(adopted.getSize().cx, 6);
    EXPECT_EQ(adopted.getSize().cy, 4);
    EXPECT_EQ(adopted.GetPixel(5, 3), 33);
    EXPECT_EQ(adopted.m_bOwnHandle, 1);

    TyxDIBitmap none(static_cast<void*>(nullptr));
    EXPECT_EQ(none.GetHandle(), nullptr);
    EXPECT_EQ(none.getSize().cx, 0);
}

TEST(DIBitmapCore, PaletteEntries)
{
    TyxDIBitmap img(2, 2);
    for (int index : {-1, 256, 1000}) {
        ExpectError(20021, "TyxDIBitmap::SetPalIndexRGB", [&] { img.SetPalIndexRGB(index, 1, 2, 3); });
        BYTE r, g, b;
        ExpectError(20021, "TyxDIBitmap::GetPalIndexRGB", [&] { img.GetPalIndexRGB(index, r, g, b); });
        ReportScope off(0);
        EXPECT_EQ(img.SetPalIndexRGB(index, 1, 2, 3), 0);
    }
    ReportScope off(0);
    // This pointer is used to the end of the test, which works only because img is not resized in
    // between.
    unsigned char* table = quol::MemData(img.GetHandle()) + 40;
    // A marker in the fourth byte of the last entry shows that SetPalIndexRGB writes three bytes
    // only. CopyPalette takes it along with the full 1024 bytes, and SetGreyPalette clears it.
    table[4 * 255 + 3] = 0x5A;
    EXPECT_EQ(img.SetPalIndexRGB(255, 10, 20, 30), 1);
    EXPECT_EQ(table[4 * 255 + 0], 30); // blue
    EXPECT_EQ(table[4 * 255 + 1], 20); // green
    EXPECT_EQ(table[4 * 255 + 2], 10); // red
    EXPECT_EQ(table[4 * 255 + 3], 0x5A); // reserved untouched
    BYTE r = 0, g = 0, b = 0;
    EXPECT_EQ(img.GetPalIndexRGB(255, r, g, b), 1);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);

    TyxDIBitmap other(1, 1);
    other.CopyPalette(img);
    EXPECT_EQ(std::memcmp(quol::MemData(other.GetHandle()) + 40, table, 1024), 0);
    TyxDIBitmap none;
    other.CopyPalette(none); // a source without a block changes nothing
    EXPECT_EQ(std::memcmp(quol::MemData(other.GetHandle()) + 40, table, 1024), 0);
    img.SetGreyPalette();
    EXPECT_EQ(table[4 * 255 + 0], 255);
    EXPECT_EQ(table[4 * 255 + 3], 0);

    EXPECT_EQ(img.SameSize(other), 0);
    TyxDIBitmap same(2, 2);
    EXPECT_EQ(img.SameSize(same), 1);
}

TEST(DIBitmapCore, PaletteBlockFollowsTheDisplay)
{
    ReportScope on(1);
    {
        DisplayScope trueColour(1, 32, 1);
        TyxDIBitmap img(2, 2);
        EXPECT_EQ(img.GetPalette(), nullptr);
        ExpectError(20023, "TyxDIBitmap::RealizePalette", [&] { img.RealizePalette(); });
    }
    {
        // Eight bits give 256 colours; with the flag at 0, 20 are held back and 236 entries
        // remain.
        DisplayScope reserved(1, 8, 0);
        TyxDIBitmap img(2, 2);
        ASSERT_NE(img.GetPalette(), nullptr);
        const auto* pal = reinterpret_cast<const LOGPALETTE*>(quol::MemData(img.GetPalette()));
        EXPECT_EQ(quol::MemSize(img.GetPalette()), 236u * 4 + 12);
        EXPECT_EQ(pal->palVersion, 0x300);
        EXPECT_EQ(pal->palNumEntries, 236);
        // Red rises while green falls, so a palette entry reveals which colour index it was taken
        // from.
        for (int i = 0; i < 256; ++i)
            img.SetPalIndexRGB(i, static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2));
        // Copies the colour table into the existing palette block, so pal, fetched earlier, sees
        // the new values. It has to run after the entries are set.
        img.RealizePalette();
        // With fewer entries than colours, the 236 entries are spread over the whole table. The
        // samples agree with entry * 255 / 235 rounded to the nearest whole number: 117 gives
        // 126.96 and so 127, 118 gives 128.04 and so 128, and 235 reaches 255.
        const struct {
            int entry, colour;
        } samples[] = {{0, 0}, {1, 1}, {2, 2}, {117, 127}, {118, 128}, {235, 255}};
        for (const auto& s : samples) {
            const PALETTEENTRY& e = pal->palPalEntry[s.entry];
            EXPECT_EQ(e.peRed, s.colour) << s.entry;
            EXPECT_EQ(e.peGreen, 255 - s.colour) << s.entry;
            EXPECT_EQ(e.peBlue, s.colour / 2) << s.entry;
            EXPECT_EQ(e.peFlags, 0);
        }
    }
    {
        // With the flag at 1 nothing is held back, so entry 200 comes straight from colour 200.
        DisplayScope all(1, 8, 1);
        TyxDIBitmap img(1, 1);
        ASSERT_NE(img.GetPalette(), nullptr);
        const auto* pal = reinterpret_cast<const LOGPALETTE*>(quol::MemData(img.GetPalette()));
        EXPECT_EQ(pal->palNumEntries, 256);
        img.SetPalIndexRGB(200, 1, 2, 3);
        img.RealizePalette();
        EXPECT_EQ(pal->palPalEntry[200].peRed, 1);
        EXPECT_EQ(pal->palPalEntry[200].peBlue, 3);
    }
    {
        DisplayScope tooFew(1, 4, 0); // 16 - 20 < 2
        ExpectError(20036, "TyxDIBitmap::TyxDIBitmap", [] { TyxDIBitmap img(3, 3); });
        // The default constructor reports this as well, so the palette step runs even for an image
        // without a block.
        ExpectError(20036, "TyxDIBitmap::TyxDIBitmap", [] { TyxDIBitmap img; });
        ReportScope off(0);
        TyxDIBitmap img(3, 3); // no palette without reporting
        EXPECT_EQ(img.GetPalette(), nullptr);
    }
}

} // namespace
