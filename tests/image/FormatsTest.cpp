/*
 * Checks the file formats of TyxDIBitmap and TyxDIBitmap24 (BMP, PIC, ASC, ASW excerpts and PAL
 * colour tables) down to single bytes, characters and error numbers. A typical test builds a small
 * image, writes it into its own TempDir, compares the raw bytes from ReadAll and reads the file
 * back into a second image that started out different. Reader rules are tested the other way
 * round, with hand-made bytes from MakeBmp or string literals. Failures are checked in two parts:
 * the reported error with its method name, through ExpectError, and what the call returns or
 * leaves in the image. That state differs by case: a rejected BMP empties the image, while a
 * missing BMP or a PIC that is too short leaves it alone.
 */
#include "BmpBuilder.h"
#include "ImageTestUtil.h"

#include <array>
#include <cstring>

using namespace imgtest;

namespace {

// An image whose pixel (x, y) is x * 16 + y and whose colour entry i is (i, 0, 255 - i).
void Fill(TyxDIBitmap& img)
{
    const SIZE s = img.getSize();
    // The cast keeps the low byte, so the pattern repeats after 16 columns: in the 17 pixel wide
    // image, x = 16 gives 256 + y, stored as y, the same as column 0.
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            img.SetPixel(x, y, static_cast<BYTE>(x * 16 + y));
    // Red and blue run in opposite directions, so a reader or writer that swaps them is noticed in
    // every entry, since i never equals 255 - i.
    for (int i = 0; i < 256; ++i)
        img.SetPalIndexRGB(i, static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i));
}

// Compares sizes, the 1024 bytes of colour table behind the 40 byte header, and then pixel by
// pixel, so padding bytes at the row ends do not count. A failing ASSERT returns from this helper
// only; the calling test goes on with its next line.
void ExpectSameImage(TyxDIBitmap& a, TyxDIBitmap& b)
{
    ASSERT_EQ(a.getSize().cx, b.getSize().cx);
    ASSERT_EQ(a.getSize().cy, b.getSize().cy);
    const SIZE s = a.getSize();
    EXPECT_EQ(std::memcmp(quol::MemData(a.GetHandle()) + 40, quol::MemData(b.GetHandle()) + 40, 1024), 0);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

TEST(Bmp8, FileLayoutAndRoundTrip)
{
    ReportScope off(0);
    TempDir dir;
    // A file is 14 bytes of file header, 40 of info header and 1024 of colour table, 1078 in all,
    // plus rows padded to multiples of 4. For 5 x 2 that is 1078 + 2 * 8 = 1094, for 3 x 2 it is
    // 1078 + 2 * 4 = 1086. Width 4 needs no padding and width 17 needs three bytes a row.
    const struct {
        int cx, cy;
        unsigned fileSize;
    } cases[] = {{5, 2, 1094}, {1, 1, 1082}, {3, 2, 1086}, {4, 4, 1094}, {17, 3, 1078 + 20 * 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        TyxDIBitmap img(c.cx, c.cy);
        Fill(img);
        // The same name serves every case, so the later ones overwrite an existing file. The 1082
        // bytes of 1 x 1 follow the 1094 of 5 x 2, and the size check would show any old bytes
        // left at the end.
        const std::string name = dir.file("img.bmp");
        ASSERT_EQ(img.WriteBmp(name.c_str()), 1);
        const std::string bytes = ReadAll(name);
        ASSERT_EQ(bytes.size(), c.fileSize);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // These are the file header's little-endian fields: total size at 2, the reserved words at
        // 6 and the start of the pixel rows at 10.
        EXPECT_EQ(U32At(bytes, 2), c.fileSize);
        EXPECT_EQ(U32At(bytes, 6), 0u);
        EXPECT_EQ(U32At(bytes, 10), 1078u);
        // The rest is the image's block up to the end of the pixel rows.
        EXPECT_EQ(std::memcmp(bytes.data() + 14, quol::MemData(img.GetHandle()), c.fileSize - 14), 0);
        // The info header starts at 14 and holds the size of the pixel data at its own offset 20;
        // for 5 x 2 that is 8 * 2 = 16.
        EXPECT_EQ(U32At(bytes, 14 + 20), static_cast<unsigned>(TyxDIBitmap::Stride(c.cx) * c.cy));

        // The target starts as 2 x 9, a size no case uses, so the read has to replace its memory
        // and not just fill it.
        TyxDIBitmap back(2, 9);
        ASSERT_EQ(back.ReadBmp(name.c_str()), 1);
        ExpectSameImage(img, back);
        EXPECT_EQ(back.m_bOwnHandle, 1);
    }
}

TEST(Bmp8, ReadsForeignFilesOfTheRightKind)
{
    ReportScope on(1);
    TempDir dir;
    const std::string name = dir.file("foreign.bmp");
    // Each case changes one field of an otherwise valid 4 x 3 file. Neither the stated image size
    // nor the file length has to match the 12 bytes of rows: a size of 0 or 999999 and 100 surplus
    // bytes at the end are all accepted.
    const struct {
        const char* what;
        BmpFields fields;
    } cases[] = {
        {"plain", BmpFields{}},
        {"256 colours used", [] { BmpFields f; f.clrUsed = 256; return f; }()},
        {"size field 0", [] { BmpFields f; f.sizeImage = 0; return f; }()},
        {"size field wrong", [] { BmpFields f; f.sizeImage = 999999; return f; }()},
        {"trailing bytes", [] { BmpFields f; f.pixelBytes = 3 * 4 + 100; return f; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, MakeBmp(c.fields));
        TyxDIBitmap img;
        ASSERT_EQ(img.ReadBmp(name.c_str()), 1);
        ASSERT_EQ(img.getSize().cx, 4);
        ASSERT_EQ(img.getSize().cy, 3);
        // The bottom row comes first in the file.
        EXPECT_EQ(img.GetPixel(0, 2), 3);
        // The pixel bytes count up as 3, 10, 17 and so on, byte n being n * 7 + 3. Row 0 is the
        // third row in the file and starts at byte 8, which gives 8 * 7 + 3 = 59.
        EXPECT_EQ(img.GetPixel(1, 2), 10);
        EXPECT_EQ(img.GetPixel(0, 0), (8 * 7 + 3) & 0xFF);
        BYTE r, g, b;
        // Three different values for one entry show that red, green and blue each come from their
        // own byte.
        img.GetPalIndexRGB(200, r, g, b);
        EXPECT_EQ(r, 200);
        EXPECT_EQ(g, 55);
        EXPECT_EQ(b, 100);
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(quol::MemData(img.GetHandle()));
        EXPECT_EQ(h->biSizeImage, 12u); // always the real row bytes in memory
        // Written again, it is a file of ours.
        const std::string again = dir.file("again.bmp");
        // Writing normalises the file: whatever the source claimed or carried at its end, the
        // result is 1078 bytes of headers and table plus 12 of rows.
        ASSERT_EQ(img.WriteBmp(again.c_str()), 1);
        EXPECT_EQ(ReadAll(again).size(), 1078u + 12);
    }
}

TEST(Bmp8, RejectsOtherKindsAndLeavesTheImageEmpty)
{
    TempDir dir;
    const std::string name = dir.file("bad.bmp");
    // The limits are tested just beyond their edge: 257 colours where 256 pass, 11 pixel bytes
    // where 12 are needed. The rows may not start at 54 because the colour table lies from 54 to
    // 1078. The last two guard the arithmetic: 65536 * 65536 is 2^32, which is 0 in 32 bits, and
    // 2147483647 cannot be rounded up to a multiple of 4 in a signed 32 bit integer. A size check
    // that wrapped would let these through.
    const struct {
        const char* what;
        BmpFields fields;
    } cases[] = {
        {"24 bits", [] { BmpFields f; f.bitCount = 24; return f; }()},
        {"32 bits", [] { BmpFields f; f.bitCount = 32; return f; }()},
        {"offset past the end", [] { BmpFields f; f.offBits = 1 << 30; return f; }()},
        {"offset 54: rows over the palette", [] { BmpFields f; f.offBits = 54; return f; }()},
        {"header of an unknown size", [] { BmpFields f; f.infoSize = 41; return f; }()},
        {"more than 256 colours", [] { BmpFields f; f.clrUsed = 257; return f; }()},
        {"zero width", [] { BmpFields f; f.width = 0; return f; }()},
        {"rows missing", [] { BmpFields f; f.pixelBytes = 11; return f; }()},
        {"no rows", [] { BmpFields f; f.pixelBytes = 0; return f; }()},
        {"huge product", [] { BmpFields f; f.width = 65536; f.height = 65536; f.pixelBytes = 64; return f; }()},
        {"overflowing width", [] { BmpFields f; f.width = 2147483647; f.height = 2; f.pixelBytes = 64; return f; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, MakeBmp(c.fields));
        // The image starts with 6 x 6 pixels, so the null handle and zero size below are the work
        // of the failed read.
        TyxDIBitmap img(6, 6);
        ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { img.ReadBmp(name.c_str()); });
        EXPECT_EQ(img.GetHandle(), nullptr);
        EXPECT_EQ(img.getSize().cx, 0);
        EXPECT_EQ(img.getSize().cy, 0);
    }
}

TEST(Bmp8, NotABitmapIsRefusedSilently)
{
    ReportScope on(1); // no message even when reporting
    TempDir dir;
    const std::string name = dir.file("x.bmp");
    // "BM12345678901" has 13 bytes, one short of the file header. The last case is a complete file
    // whose only fault is the type "MB". These inputs return 0 without a message, unlike files
    // that begin as a bitmap and then turn out unusable, which give error 20038.
    const std::string cases[] = {"", "B", "BM", "BM12345678901", MakeBmp([] { BmpFields f; f.type = "MB"; return f; }())};
    for (const std::string& bytes : cases) {
        WriteAll(name, bytes);
        TyxDIBitmap img(3, 3);
        // The return value is 0 just as for a missing file, but here the old image is gone. A
        // caller cannot tell from the 0 alone whether the image survived.
        EXPECT_EQ(img.ReadBmp(name.c_str()), 0) << bytes.size();
        EXPECT_EQ(img.GetHandle(), nullptr);
        EXPECT_EQ(img.getSize().cx, 0);
    }
}

TEST(Bmp8, MissingFileKeepsTheImage)
{
    ReportScope off(0);
    TempDir dir;
    TyxDIBitmap img(3, 3);
    img.SetPixel(1, 1, 9);
    // A file that cannot be opened fails before the image is touched, so size and pixels stay.
    EXPECT_EQ(img.ReadBmp(dir.file("missing.bmp").c_str()), 0);
    EXPECT_EQ(img.getSize().cx, 3);
    EXPECT_EQ(img.GetPixel(1, 1), 9);
    // Unwritable binary output fails without a message.
    EXPECT_EQ(img.WriteBmp(dir.file("no/such/folder/x.bmp").c_str()), 0);
    EXPECT_EQ(img.WritePic(dir.file("no/such/folder/x.pic").c_str()), 0);
}

TEST(Bmp24, FileLayoutRoundTripAndRejection)
{
    TempDir dir;
    const std::string name = dir.file("c.bmp");
    {
        ReportScope off(0);
        // Five pixels of 3 bytes are 15, padded to 16 a row. The two rows make 32 bytes, and with
        // 14 + 40 bytes of headers and no colour table the file has 86.
        TyxDIBitmap24 img(5, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                img.SetPixel(x, y, RGBTRIPLE{static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x + 10 * y)});
        ASSERT_EQ(img.WriteBmp(name.c_str()), 1);
        const std::string bytes = ReadAll(name);
        ASSERT_EQ(bytes.size(), 86u);
        EXPECT_EQ(U32At(bytes, 2), 86u);
        EXPECT_EQ(U32At(bytes, 10), 54u);
        EXPECT_EQ(U32At(bytes, 14 + 20), 32u);
        // 72 is the 40 byte info header plus the 32 bytes of rows; the block in memory and the
        // file agree from byte 14 on.
        EXPECT_EQ(std::memcmp(bytes.data() + 14, quol::MemData(img.GetHandle()), 72), 0);
        // Pixel (0, 0) is the first of the last row: blue, green, red.
        EXPECT_EQ(bytes[54 + 16 + 0], 0);
        EXPECT_EQ(bytes[54 + 16 + 1], 0);
        EXPECT_EQ(bytes[54 + 16 + 2], 0);
        // Row 1 is the bottom row and so starts at 54; its pixel x = 1 is 3 bytes further on. Red
        // is 1 + 10 * 1 = 11.
        EXPECT_EQ(bytes[54 + 3], 1);  // (1, 1) blue = x
        EXPECT_EQ(bytes[54 + 4], 1);  // green = y
        EXPECT_EQ(bytes[54 + 5], 11); // red

        TyxDIBitmap24 back;
        ASSERT_EQ(back.ReadBmp(name.c_str()), 1);
        ASSERT_EQ(back.getSize().cx, 5);
        ASSERT_EQ(back.getSize().cy, 2);
        EXPECT_EQ(std::memcmp(quol::MemData(back.GetHandle()), quol::MemData(img.GetHandle()), 72), 0);
    }
    // A valid 24 bit file of 4 x 3 needs 3 * 12 = 36 pixel bytes, so 35 is one short. The last
    // case needs 3 * 2^40 bytes, whose low 32 bits are all zero, so the size has to be worked out
    // in a wider type to be seen as too big.
    const BmpFields bad[] = {
        [] { BmpFields f; f.pixelBytes = 11; return f; }(), // 8 bits, rows missing
        [] { BmpFields f; f.bitCount = 12; return f; }(),
        [] { BmpFields f; f.bitCount = 24; f.compression = 3; return f; }(),
        [] { BmpFields f; f.bitCount = 24; f.offBits = 1078; return f; }(),
        [] { BmpFields f; f.bitCount = 24; f.pixelBytes = 35; return f; }(),
        [] { BmpFields f; f.bitCount = 24; f.height = 0; return f; }(),
        [] { BmpFields f; f.bitCount = 24; f.width = 1 << 20; f.height = 1 << 20; f.pixelBytes = 10; return f; }(),
    };
    for (const BmpFields& f : bad) {
        WriteAll(name, MakeBmp(f));
        TyxDIBitmap24 img(2, 2);
        ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { img.ReadBmp(name.c_str()); });
        EXPECT_EQ(img.GetHandle(), nullptr);
        EXPECT_EQ(img.getSize().cx, 0);
    }
}

TEST(Bmp24, ColourCountIsNotLookedAt)
{
    ReportScope on(1);
    TempDir dir;
    const std::string name = dir.file("used.bmp");
    // With 24 bits there is no table to size, so even 0xFFFFFFFF colours must not lead to a
    // refusal. The 8 bit reader, in contrast, rejects 257.
    for (std::uint32_t used : {16u, 256u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(used);
        BmpFields f;
        f.bitCount = 24;
        f.clrUsed = used;
        WriteAll(name, MakeBmp(f));
        TyxDIBitmap24 img;
        ASSERT_EQ(img.ReadBmp(name.c_str()), 1);
        EXPECT_EQ(img.getSize().cx, 4);
        EXPECT_EQ(img.getSize().cy, 3);
    }
}

TEST(Pic, LayoutRoundTripAndShortFiles)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("p.pic");
    TyxDIBitmap img(3, 2);
    Fill(img);
    ASSERT_EQ(img.WritePic(name.c_str()), 1);
    const std::string bytes = ReadAll(name);
    // Width and height are 16 bit little-endian numbers, followed by the pixels from the top row
    // down without padding: 0x00 0x10 0x20, then 0x01 0x11 0x21. The length 10 has to be given
    // because the literal contains zero bytes and would otherwise end at the second one.
    ASSERT_EQ(bytes, std::string("\x03\x00\x02\x00\x00\x10\x20\x01\x11\x21", 10));

    TyxDIBitmap back;
    ASSERT_EQ(back.ReadPic(name.c_str()), 1);
    EXPECT_EQ(back.getSize().cx, 3);
    EXPECT_EQ(back.getSize().cy, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back.GetPixel(x, y), img.GetPixel(x, y));
    BYTE r, g, b;
    // Fill had set entry 7 to (7, 0, 248). The grey (7, ..., 7) found here is the table of a newly
    // sized image.
    back.GetPalIndexRGB(7, r, g, b); // the colour table is not stored
    EXPECT_EQ(r, 7);
    EXPECT_EQ(b, 7);

    // A zero dimension is the resize's parameter error.
    WriteAll(name, std::string("\x00\x00\x02\x00", 4));
    TyxDIBitmap none;
    // The header says 0 x 2, which needs no pixel bytes, so the file is not too short. The fault
    // surfaces one step later, in ReAlloc, under that method's name and number.
    ExpectError(20037, "TyxDIBitmap::ReAlloc", [&] { none.ReadPic(name.c_str()); });
    EXPECT_EQ(none.ReadPic(name.c_str()), 0);
}

TEST(Pic, FileShorterThanItsHeaderIsRefusedBeforeAllocating)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("kurz.pic");
    // The length has to be at least 4 + width * height: 2 x 2 needs 8 bytes and the fourth case
    // has 7. 0x7530 is 30000, so that header asks for 900 million bytes from a 14 byte file. 65535
    // * 65535 is 4294836225, too large for a signed 32 bit integer.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"half a header", std::string("\x02\x00", 2)},
        {"3 bytes", std::string("\x03\x00\x02", 3)},
        {"one pixel short", std::string("\x02\x00\x02\x00\x05\x06\x07", 7)},
        {"header only", std::string("\x02\x00\x02\x00", 4)},
        {"30000 x 30000 in 14 bytes", std::string("\x30\x75\x30\x75", 4) + std::string(10, 'x')},
        {"65535 x 65535 in 4 bytes", std::string("\xFF\xFF\xFF\xFF", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, c.bytes);
        TyxDIBitmap img(2, 1);
        // The marked pixel in a 2 x 1 image shows afterwards that the failed read neither resized
        // nor cleared it.
        img.SetPixel(1, 0, 9);
        ExpectError(20039, "TyxDIBitmap::ReadPic", [&] { img.ReadPic(name.c_str()); });
        EXPECT_EQ(img.ReadPic(name.c_str()), 0);
        // Nothing was taken from the file: the image is as it was.
        EXPECT_EQ(img.getSize().cx, 2);
        EXPECT_EQ(img.getSize().cy, 1);
        EXPECT_EQ(img.GetPixel(1, 0), 9);
    }
    // Trailing bytes are no fault.
    WriteAll(name, std::string("\x01\x00\x01\x00\x2A\x00", 6));
    TyxDIBitmap img;
    ASSERT_EQ(img.ReadPic(name.c_str()), 1);
    EXPECT_EQ(img.GetPixel(0, 0), 42);
}

TEST(Pic, SizesBeyondSixteenBitsAreNotWritten)
{
    TempDir dir;
    const std::string name = dir.file("breit.pic");
    // Cut to 16 bits, 65536 would be stored as 0 and 70000 as 4464, and the file would read back
    // as a different image. Each dimension is tested on its own.
    for (SIZE size : {SIZE{65536, 1}, SIZE{1, 65536}, SIZE{70000, 2}}) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        TyxDIBitmap img(size.cx, size.cy);
        ASSERT_NE(img.GetHandle(), nullptr);
        ExpectError(20001, "TyxDIBitmap::WritePic", [&] { img.WritePic(name.c_str()); });
        ReportScope off(0);
        EXPECT_EQ(img.WritePic(name.c_str()), 0);
        // No file may appear at all, so the size check has to come before the file is opened for
        // writing.
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    // The largest size that fits is written and read back.
    ReportScope off(0);
    TyxDIBitmap widest(65535, 1);
    widest.SetPixel(65534, 0, 200);
    ASSERT_EQ(widest.WritePic(name.c_str()), 1);
    TyxDIBitmap back;
    ASSERT_EQ(back.ReadPic(name.c_str()), 1);
    EXPECT_EQ(back.getSize().cx, 65535);
    EXPECT_EQ(back.GetPixel(65534, 0), 200);
}

TEST(Asc, WrittenText)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("a.asc");
    TyxDIBitmap img(3, 2);
    const BYTE values[2][3] = {{0, 7, 255}, {12, 100, 9}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.SetPixel(x, y, values[y][x]);
    ASSERT_EQ(img.WriteAsc(name.c_str()), 1);
    // Each value takes four characters, right-aligned, and each row ends in CR LF, so even 255
    // keeps a space before it.
    EXPECT_EQ(ReadAll(name), "   0   7 255\r\n  12 100   9\r\n");

    TyxDIBitmap one(1, 1);
    one.SetPixel(0, 0, 5);
    ASSERT_EQ(one.WriteAsc(name.c_str()), 1);
    EXPECT_EQ(ReadAll(name), "   5\r\n");

    TyxDIBitmap back;
    // The three leading spaces do not count as values, or the image would be wider than one pixel.
    ASSERT_EQ(back.ReadAsc(name.c_str()), 1);
    EXPECT_EQ(back.getSize().cx, 1);
    EXPECT_EQ(back.GetPixel(0, 0), 5);

    EXPECT_EQ(img.WriteAsc(dir.file("no/folder/a.asc").c_str()), 0);
}

TEST(Asc, ReadRules)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("r.asc");
    // Only the last eight digits matter, because 10^8 is divisible by 256: 11111111 - 43402 * 256
    // = 199.
    const std::string longLine(2048, '1'); // 111...1 modulo 256 is 199
    const std::string longRow = "7" + std::string(5000, ' ') + "8";
    // The first line fixes the width and the number of lines the height; later rows are cut to
    // that width or leave pixels at 0. Runs of blanks separate once and leading blanks are
    // skipped, but a blank at the end of the first line counts as one more value. Numbers are
    // taken modulo 256, so 300 gives 44 and -257 gives 255, and text without leading digits gives
    // 0. An empty first line still makes one column.
    const struct {
        const char* what;
        std::string text;
        int cx, cy;
        std::vector<int> pixels; // row by row
    } cases[] = {
        {"trailing space counts one more", "1 2 3 \n4 5 6\n", 4, 2, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"CR LF", "1 2\r\n3 4\r\n", 2, 2, {1, 2, 3, 4}},
        {"no final line end", "1 2\n3 4", 2, 2, {1, 2, 3, 4}},
        {"modulo 256", "300 -1 256 -257\n", 4, 1, {44, 255, 0, 255}},
        {"tabs and runs of spaces", "\t 9\t\t10   11\n", 3, 1, {9, 10, 11}},
        {"words that are not numbers", "abc 12x -\n", 3, 1, {0, 12, 0}},
        {"huge number", "99999999999999999999999 -99999999999999999999999\n", 2, 1, {255, 1}},
        {"shorter row keeps pixels", "1 2 3\n4\n", 3, 2, {1, 2, 3, 4, 0, 0}},
        {"longer row is cut", "1 2\n3 4 5\n", 2, 2, {1, 2, 3, 4}},
        {"empty first line", "\n1 2\n", 1, 2, {0, 1}},
        {"a long line is a line", "1 2\n" + longLine + "\n3 4\n", 2, 3, {1, 2, 199, 0, 3, 4}},
        {"a long first line", longRow + "\n5\n", 2, 2, {7, 8, 5, 0}},
        {"Ctrl-Z ends the file", "1 2\r\n3 4\r\n\x1A", 2, 2, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, c.text);
        TyxDIBitmap img;
        ASSERT_EQ(img.ReadAsc(name.c_str()), 1);
        ASSERT_EQ(img.getSize().cx, c.cx);
        ASSERT_EQ(img.getSize().cy, c.cy);
        // The expected pixels are listed row by row, so with a width of 4 the index 5 is x = 5 % 4
        // = 1, y = 5 / 4 = 1.
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(img.GetPixel(static_cast<int>(i) % c.cx, static_cast<int>(i) / c.cx), c.pixels[i]) << i;
    }
    // With reporting on, the extra value of a longer row is the pixel error.
    WriteAll(name, "1 2\n3 4 5\n");
    TyxDIBitmap img;
    char text[100];
    // The first line makes the image 2 wide, so the 5 in the second line would land at x = 2, y =
    // 1. The literal is split after \xDF because the e that follows is a hex digit and would be
    // read as part of the escape.
    std::snprintf(text, sizeof text, "TyxDIBitmap::SetPixel(%d, %d) liegt au\xDF" "erhalb des Bildes!", 2, 1);
    ExpectFormatted(text, [&] { img.ReadAsc(name.c_str()); });
    // A file without a single line is no image, nor one with a control character.
    for (const std::string& text : {std::string(), std::string("1 2\n3\0 4\n", 9), std::string("1\x01")}) {
        // The second text contains a zero byte and needs its explicit length of 9. A Ctrl-Z at the
        // end was accepted above, and so were tabs; the zero byte and \x01 are not.
        WriteAll(name, text);
        ExpectError(20039, "TyxDIBitmap::ReadAsc", [&] { img.ReadAsc(name.c_str()); });
    }
}

TEST(Asc, WhatIsWrittenReadsBack)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("gross.asc");
    // Rows of 4 characters a pixel: 512 and more pixels make lines longer than 2047.
    for (SIZE size : {SIZE{511, 2}, SIZE{512, 3}, SIZE{3000, 2}, SIZE{2, 70000}}) {
        // A row has 4 * width + 2 characters: 2046 for 511 pixels and 2050 for 512, the two sides
        // of the 2047 limit.
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        TyxDIBitmap img(size.cx, size.cy);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                img.SetP(x, y, static_cast<BYTE>(x * 7 + y * 3));
        ASSERT_EQ(img.WriteAsc(name.c_str()), 1);
        TyxDIBitmap back;
        ASSERT_EQ(back.ReadAsc(name.c_str()), 1);
        ASSERT_EQ(back.getSize().cx, size.cx);
        ASSERT_EQ(back.getSize().cy, size.cy); // more than 65535 lines are counted in full
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                ASSERT_EQ(back.GetP(x, y), img.GetP(x, y)) << x << ", " << y;
    }
}

TEST(Asw, ExcerptText)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("w.asw");
    TyxDIBitmap img(12, 12);
    // One marked pixel in each row and column of the excerpt, on its diagonal, so a shifted origin
    // or swapped axes would move a number in the text.
    img.SetPixel(8, 9, 5);
    img.SetPixel(9, 10, 50);
    img.SetPixel(10, 11, 255);
    // The arguments are width, height, then the left column and top row: columns 8 to 10 and rows
    // 9 to 11. Row 11 is the last of the image, so this also tests an excerpt that ends exactly at
    // the edge.
    ASSERT_EQ(img.WriteAscWindow(name.c_str(), 3, 3, 8, 9), 1);
    const std::string want = " Name der Datei: " + name +
                             "    Daten des Original-Bildes; Breite = 12 Hoehe = 12\r\n"
                             "         8   9  10\r\n"
                             "  ----------------\r\n"
                             "   9|    5   0   0\r\n"
                             "    |\r\n"
                             "  10|    0  50   0\r\n"
                             "    |\r\n"
                             "  11|    0   0 255\r\n";
    EXPECT_EQ(ReadAll(name), want);

    TyxDIBitmap wide(120, 3);
    // A height of 0 stands for the whole height, here 3. Columns 98 to 100 check that three-digit
    // numbers keep the headings aligned.
    ASSERT_EQ(wide.WriteAscWindow(name.c_str(), 3, 0, 98, 0), 1);
    const std::string text = ReadAll(name);
    EXPECT_NE(text.find("\r\n        98  99 100\r\n  ----------------\r\n"), std::string::npos) << text;

    TyxDIBitmap ten(10, 10);
    ASSERT_EQ(ten.WriteAscWindow(name.c_str(), 0, 0, 0, 0), 1); // the whole image
    // 17 and 53 are the fixed texts around the file name. Heading, rule and each row have 6
    // characters of margin, 10 * 4 of cells and 2 of line end, 48 in all. The 7 byte separator
    // lines stand between rows only, so ten rows have nine.
    EXPECT_EQ(ReadAll(name).size(), 17 + name.size() + 53 + 2 + (6 + 40 + 2) + (6 + 40 + 2) + 10 * (6 + 40 + 2) + 9 * 7);
}

TEST(Asw, ExcerptErrors)
{
    TempDir dir;
    const std::string name = dir.file("e.asw");
    TyxDIBitmap forty(40, 40);
    TyxDIBitmap ten(10, 10);
    // 20002 is for a bad size and 20001 for a bad position. Sides of 2 and 31 are refused. Zero
    // means the whole image, which is why 0 x 0 fails for the 40 x 40 image but works for 10 x 10
    // in the test above. A position is bad when the excerpt runs over the edge: 8 + 3 and 1 + 10
    // are both 11, more than the 10 pixels there are.
    const struct {
        TyxDIBitmap* img;
        int w, h, x0, y0, id;
    } cases[] = {
        {&ten, 2, 2, 0, 0, 20002},   {&forty, 0, 0, 0, 0, 20002}, {&forty, 31, 3, 0, 0, 20002},
        {&forty, 3, 31, 0, 0, 20002}, {&ten, 3, 2, 0, 0, 20002},  {&ten, 3, 3, 8, 0, 20001},
        {&ten, 3, 3, 0, 8, 20001},   {&ten, 10, 3, 1, 0, 20001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.x0 << "," << c.y0);
        const char* where = "TyxDIBitmap::WriteAscWindow";
        ExpectError(c.id, where, [&] { c.img->WriteAscWindow(name.c_str(), c.w, c.h, c.x0, c.y0); });
        ReportScope off(0);
        EXPECT_EQ(c.img->WriteAscWindow(name.c_str(), c.w, c.h, c.x0, c.y0), 0);
    }
    // None of the refused calls may leave a file behind, so the arguments are checked before
    // anything is created.
    EXPECT_FALSE(std::filesystem::exists(name));
    ReportScope off(0);
    EXPECT_EQ(ten.WriteAscWindow(nullptr, 3, 3, 0, 0), 0); // no dialog without reporting
    EXPECT_EQ(ten.WriteAscWindow(dir.file("no/folder/e.asw").c_str(), 3, 3, 0, 0), 0);
}

TEST(Pal, WrittenText)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("p.pal");
    TyxDIBitmap img(1, 1);
    img.SetPalIndexRGB(255, 1, 22, 255);
    ASSERT_EQ(img.WritePal(name.c_str()), 1);
    const std::string text = ReadAll(name);
    // Each line is four fields of 5 characters plus CR LF, 22 bytes. Index and colours are written
    // in the order red, green, blue, while untouched entries are the grey ramp.
    EXPECT_EQ(text.substr(0, 22 + 22 + 22), "         R    G    B\r\n    0    0    0    0\r\n    1    1    1    1\r\n");
    EXPECT_EQ(text.size(), 22u + 256 * 22);
    EXPECT_EQ(text.substr(text.size() - 22), "  255    1   22  255\r\n");

    TyxDIBitmap back(1, 1);
    // Entry 255 is set to black first, so the match below can only come from the file.
    back.SetPalIndexRGB(255, 0, 0, 0);
    ASSERT_EQ(back.ReadPal(name.c_str()), 1);
    EXPECT_EQ(std::memcmp(quol::MemData(back.GetHandle()) + 40, quol::MemData(img.GetHandle()) + 40, 1024), 0);
}

TEST(Pal, ReadRules)
{
    ReportScope off(0);
    TempDir dir;
    const std::string name = dir.file("r.pal");
    // Entries count only after a header line beginning with R in either case; without one, nothing
    // changes and the read still returns 1. The index is taken modulo 256 like the colours: 263
    // becomes 7, 300 becomes 44 and -1 becomes 255. An overlong line stops the reading and is
    // itself dropped, so neither entry 13 nor 14 is set, though entry 12 before it stays.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::array<int, 4>> changed; // index, r, g, b
    } cases[] = {
        {"one entry", "         R    G    B\n7 255 0 0\n", {{7, 255, 0, 0}}},
        {"no header", "7 255 0 0\n8 1 2 3\n", {}},
        {"lower-case header after a preamble", "Palette\n\n  r g b\r\n  9 1 2 3\r\n", {{9, 1, 2, 3}}},
        {"any order, modulo 256", "R\n263 300 -1 2\n3 4 5 6\n", {{7, 44, 255, 2}, {3, 4, 5, 6}}},
        {"missing words are 0", "R\n10 100\n", {{10, 100, 0, 0}}},
        {"blank lines hold no entry", "R\n\n   \n11 1 1 1\n", {{11, 1, 1, 1}}},
        {"a line over 127 characters ends reading",
         "R\n12 1 1 1\n13 1 1 1" + std::string(130, ' ') + "\n14 1 1 1\n", {{12, 1, 1, 1}}},
        {"a long line before the header ends the search", std::string(200, 'x') + "\nR\n15 1 1 1\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, c.text);
        TyxDIBitmap img(1, 1);
        ASSERT_EQ(img.ReadPal(name.c_str()), 1);
        for (int i = 0; i < 256; ++i) {
            // A new image has the grey ramp, so every entry the case does not list must still be
            // (i, i, i). This catches stray writes as well as missing ones.
            int want[3] = {i, i, i};
            for (const auto& e : c.changed) {
                if (e[0] == i) {
                    want[0] = e[1];
                    want[1] = e[2];
                    want[2] = e[3];
                }
            }
            BYTE r, g, b;
            img.GetPalIndexRGB(i, r, g, b);
            ASSERT_EQ(r, want[0]) << i;
            ASSERT_EQ(g, want[1]) << i;
            ASSERT_EQ(b, want[2]) << i;
        }
    }
    TyxDIBitmap none;
    // The colour table is part of the image's memory block, so an image without one has nowhere to
    // put the entries and the read is an error, not a quiet 0.
    ExpectError(20023, "TyxDIBitmap::ReadPal", [&] { none.ReadPal(name.c_str()); });
    TyxDIBitmap img(1, 1);
    EXPECT_EQ(img.ReadPal(dir.file("missing.pal").c_str()), 0);
}

TEST(Formats, WritersNeedPixelMemory)
{
    TempDir dir;
    const std::string name = dir.file("x");
    TyxDIBitmap none;
    TyxDIBitmap24 none24;
    // The calls are wrapped so that one loop can test both image classes. The lambdas hold
    // references to the empty images and the name, which therefore have to be declared before the
    // table.
    const struct {
        const char* where;
        std::function<int()> op;
    } cases[] = {
        {"TyxDIBitmap::WriteBmp", [&] { return none.WriteBmp(name.c_str()); }},
        {"TyxDIBitmap::WritePic", [&] { return none.WritePic(name.c_str()); }},
        {"TyxDIBitmap::WriteAsc", [&] { return none.WriteAsc(name.c_str()); }},
        {"TyxDIBitmap::WritePal", [&] { return none.WritePal(name.c_str()); }},
        {"TyxDIBitmap24::WriteBmp", [&] { return none24.WriteBmp(name.c_str()); }},
    };
    for (const auto& c : cases) {
        ExpectError(20023, c.where, [&] { c.op(); });
        ReportScope off(0);
        EXPECT_EQ(c.op(), 0) << c.where;
    }
    // All writers were given the same name, so a single check shows that none of them opened the
    // file before testing for pixel memory.
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Formats, NamesWithBackslashesAndAnyCase)
{
    ReportScope off(0);
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "DATEN");
    TyxDIBitmap img(2, 2);
    img.SetPixel(1, 0, 77);
    const std::string base = dir.path().string();
    // The folder is found although its case differs, and no second folder is needed. The file does
    // not exist yet, so it gets the spelling given here, Erg.bmp; the read below then finds it as
    // ERG.BMP.
    ASSERT_EQ(img.WriteBmp((base + "\\daten\\Erg.bmp").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "DATEN" / "Erg.bmp"));
    TyxDIBitmap back;
    ASSERT_EQ(back.ReadBmp((base + "\\DATEN\\ERG.BMP").c_str()), 1);
    EXPECT_EQ(back.GetPixel(1, 0), 77);
}

} // namespace
