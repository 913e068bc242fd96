// Images of a phone photo's size: what the writers and readers need beyond
// the image itself.
#include "ImageTestUtil.h"
#include "Text.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace imgtest;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUOL_TEST_ASAN 1
#endif

// Address space in use now, in bytes.
unsigned long long AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024ull;
    return 0;
}

// In a child process: limits the address space to what it holds plus 48 MB,
// writes both files and ends with 0 when both were written.
void WriteWithLittleRoom(TyxDIBitmap& img, const std::string& asc, const std::string& pic)
{
    const rlimit limit{AddressSpaceInUse() + (48ull << 20), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    ReportScope off(0);
    const bool ok = img.WriteAsc(asc.c_str()) == 1 && img.WritePic(pic.c_str()) == 1;
    std::_Exit(ok ? 0 : 1);
}

// The text and raw writers keep no copy of the whole file: with the address
// space limited to what the program holds plus a little, an image whose ASC
// text is 96 MB (and PIC 24 MB) is still written, and reads back.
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
    const std::string asc = dir.file("foto.asc"), pic = dir.file("foto.pic");
    EXPECT_EXIT(WriteWithLittleRoom(img, asc, pic), ::testing::ExitedWithCode(0), "");

    ReportScope on(1);
    EXPECT_EQ(ReadAll(asc).size(), static_cast<std::size_t>(h) * (4 * w + 2));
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

} // namespace
