// Images of a phone photo's size: what the writers and readers need beyond
// the image itself.
#include "AddressSpace.h"
#include "ImageTestUtil.h"
#include "Text.h"

#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

using namespace imgtest;

namespace {

using quoltest::AddressSpaceInUse;

// In a child process: limits the address space to what it holds plus
// `room` bytes, runs `body` and ends with its result.
void WithLittleRoom(unsigned long long room, const std::function<int()>& body)
{
    const rlimit limit{AddressSpaceInUse() + room, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    std::_Exit(body());
}

// The text and raw writers keep no copy of the whole file: with the address
// space limited to what the program holds plus a little, an image whose ASC
// text is 96 MB (and PIC 24 MB) and a label image whose listing is 60 MB are
// still written, and read back.
TEST(LargeImages, WritersNeedNoCopyOfTheWholeFile)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    constexpr int w = 6000, h = 4000;
    TyxDIBitmap img(w, h);
    ASSERT_NE(img.GetHandle(), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetP(x, y, static_cast<BYTE>((x * 7 + y * 13) % 251));
    // Labels of five digits and a space: a 60 MB listing.
    constexpr int lw = 4000, lh = 2500;
    TyxLabelImage labels(lw, lh);
    ASSERT_NE(labels.getData(), nullptr);
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x)
            labels.setPixel(x, y, 10000 + (x + y) % 90000);
    const std::string asc = dir.file("foto.asc"), pic = dir.file("foto.pic"), listing = dir.file("marken.asc");
    EXPECT_EXIT(WithLittleRoom(48ull << 20,
                               [&] {
                                   ReportScope off(0);
                                   return img.WriteAsc(asc.c_str()) == 1 && img.WritePic(pic.c_str()) == 1 &&
                                                  labels.WriteAsc(listing.c_str()) == 1
                                              ? 0
                                              : 1;
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string labelText = ReadAll(listing);
    ASSERT_EQ(labelText.size(), static_cast<std::size_t>(lh) * (6 * lw + 2));
    EXPECT_EQ(labelText.substr(0, 12), "10000 10001 ");
    EXPECT_EQ(labelText.substr(labelText.size() - 8), std::to_string(10000 + (lw - 1 + lh - 1) % 90000) + " \r\n");

    ReportScope on(1);
    ASSERT_EQ(ReadAll(asc).size(), static_cast<std::size_t>(h) * (4 * w + 2));
    TyxDIBitmap back;
    ASSERT_EQ(back.ReadPic(pic.c_str()), 1);
    ASSERT_EQ(back.getSize().cx, w);
    ASSERT_EQ(back.getSize().cy, h);
    for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {2999, 1777}})
        EXPECT_EQ(back.GetPixel(x, y), (x * 7 + y * 13) % 251) << x << ", " << y;
    const std::string text = ReadAll(asc);
    char field[16];
    std::snprintf(field, sizeof field, "%4d\r\n", ((w - 1) * 7 + (h - 1) * 13) % 251);
    EXPECT_EQ(text.substr(text.size() - 6), field); // the last pixel, bottom right
}

// An ASC file with one row of 20 million values: read without a list of the
// row's words (320 MB), and with too little memory for the image the
// library's "out of memory", not an escaping std::bad_alloc.
TEST(LargeImages, WideAscRowsNeedNoListOfTheirValues)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    constexpr int w = 20000000;
    std::string row;
    row.reserve(2 * static_cast<std::size_t>(w) + 1);
    for (int x = 0; x < w; ++x)
        row += x % 1000 == 999 ? " 7" : " 1";
    row += "\n";
    const std::string asc = dir.file("breit.asc");
    WriteAll(asc, row);
    row = std::string();
    auto read = [&] {
        ReportScope on(1);
        TyxDIBitmap img;
        try {
            if (img.ReadAsc(asc.c_str()) != 1 || img.getSize().cx != w || img.getSize().cy != 1)
                return 1;
            return img.GetPixel(998, 0) == 1 && img.GetPixel(999, 0) == 7 && img.GetPixel(w - 1, 0) == 7 ? 0 : 1;
        } catch (TyxException& e) {
            std::fprintf(stderr, "%s at %s\n", e.GetMsgString(), e.GetWhere() ? e.GetWhere() : "");
            return std::string(e.GetMsgString()) == quol::LoadResourceString(20035) ? 2 : 3;
        }
    };
    EXPECT_EXIT(WithLittleRoom(200ull << 20, read), ::testing::ExitedWithCode(0), "");
    // Too little for the image block itself (20 MB).
    EXPECT_EXIT(WithLittleRoom(4ull << 20, read), ::testing::ExitedWithCode(2), "");
}

// An ASC file is read in pieces, whatever the length of its lines: a line
// of 64 MiB reads in a few MiB, and a file that goes on with NUL bytes (4 GiB
// of them, a hole in the file) is refused at the first one, at once.
TEST(LargeImages, AscLinesAreReadInPieces)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    const std::string spaces = dir.file("lang.asc");
    {
        std::ofstream out(spaces, std::ios::binary);
        const std::string block(1 << 20, ' ');
        for (int i = 0; i < 64; ++i)
            out << block;
        out << "5 6\r\n7";
    }
    const std::string nuls = dir.file("nullen.asc");
    WriteAll(nuls, "1 2\r\n3 4\r\n");
    ASSERT_EQ(::truncate(nuls.c_str(), 4ll << 30), 0);
    auto read = [&] {
        TyxDIBitmap img;
        ReportScope on(1);
        if (img.ReadAsc(spaces.c_str()) != 1 || img.getSize().cx != 2 || img.getSize().cy != 2 ||
            img.GetPixel(0, 0) != 5 || img.GetPixel(1, 0) != 6 || img.GetPixel(0, 1) != 7)
            return 1;
        try {
            img.ReadAsc(nuls.c_str());
            return 2;
        } catch (TyxException& e) {
            return std::string(e.GetMsgString()) == quol::LoadResourceString(20039) ? 0 : 3;
        }
    };
    EXPECT_EXIT(WithLittleRoom(8ull << 20, read), ::testing::ExitedWithCode(0), "");
}

// The frame handles its messages while a long ASC file is read.
TEST(LargeImages, AscReadingLetsTheFrameRun)
{
    TempDir dir;
    const std::string name = dir.file("lang.asc");
    {
        std::ofstream out(name, std::ios::binary);
        const std::string row = std::string(1 << 20, ' ') + "1\n";
        for (int i = 0; i < 16; ++i)
            out << row;
    }
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    ReportScope on(1);
    TyxDIBitmap img;
    ASSERT_EQ(img.ReadAsc(name.c_str()), 1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(img.getSize().cy, 16);
}


// A complete BMP file of a width x height picture with `bits` bits a pixel,
// its rows left as a hole in the file (they read as zeros and take no disk).
void WriteWholeBmp(const std::string& path, int width, int height, int bits)
{
    const unsigned colours = bits == 8 ? 256 : 0;
    const unsigned long long offBits = 54 + 4ull * colours;
    const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
    const unsigned long long total = offBits + stride * static_cast<unsigned long long>(height);
    std::string head(static_cast<std::size_t>(offBits), '\0');
    head[0] = 'B';
    head[1] = 'M';
    auto put = [&](std::size_t at, unsigned long long v, int n) {
        for (int i = 0; i < n; ++i)
            head[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, total & 0xFFFFFFFFull, 4);
    put(10, offBits, 4);
    put(14, 40, 4);
    put(18, static_cast<unsigned long long>(width), 4);
    put(22, static_cast<unsigned long long>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<unsigned long long>(bits), 2);
    put(34, (stride * static_cast<unsigned long long>(height)) & 0xFFFFFFFFull, 4);
    for (unsigned i = 0; i < colours; ++i)
        for (int c = 0; c < 3; ++c)
            head[54 + 4 * i + static_cast<unsigned>(c)] = static_cast<char>(i);
    WriteAll(path, head);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(total)), 0);
}

// A whole, valid BMP whose picture is larger than an image may be, or than
// the memory left can hold, is "out of memory" at the reader, not the
// "only uncompressed bitmaps" of a file the reader cannot take.
TEST(LargeImages, AWholeBmpTooLargeToHoldIsOutOfMemory)
{
    TempDir dir;
    const std::string colour = dir.file("riesig24.bmp"), grey = dir.file("riesig8.bmp");
    WriteWholeBmp(colour, 20000, 20000, 24); // 1.2 GB of rows
    WriteWholeBmp(grey, 40000, 30000, 8);
    TyxDIBitmap24 rgb(3, 3);
    ExpectError(20035, "TyxDIBitmap24::ReadBmp", [&] { rgb.ReadBmp(colour.c_str()); });
    EXPECT_EQ(rgb.GetHandle(), nullptr);
    TyxDIBitmap img(3, 3);
    ExpectError(20035, "TyxDIBitmap::ReadBmp", [&] { img.ReadBmp(grey.c_str()); });
    EXPECT_EQ(img.getSize().cx, 0);
    // A 24-bit file of a phone photo's size is still the kind the grey-value image refuses.
    ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { img.ReadBmp(colour.c_str()); });

#if !defined(QUOL_TEST_ASAN)
    const std::string photo = dir.file("foto.bmp");
    WriteWholeBmp(photo, 6000, 4000, 24); // 72 MB
    EXPECT_EXIT(WithLittleRoom(24ull << 20,
                               [&] {
                                   ReportScope on(1);
                                   TyxDIBitmap24 image;
                                   try {
                                       image.ReadBmp(photo.c_str());
                                       return 1;
                                   } catch (TyxException& e) {
                                       return std::string(e.GetMsgString()) == quol::LoadResourceString(20035) ? 0 : 2;
                                   }
                               }),
                ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
