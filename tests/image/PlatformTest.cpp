// Memory blocks, path mapping and the CP1252 conversions under the images.
#include "ImageTestUtil.h"

#include "MemBlock.h"
#include "Paths.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

using namespace imgtest;

namespace {

TEST(MemBlock, AllocLockReallocFree)
{
    void* zero = quol::MemAlloc(64, true);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(quol::MemSize(zero), 64u);
    auto* p = static_cast<unsigned char*>(quol::MemLock(zero));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char>(i);
    quol::MemUnlock(zero);
    ASSERT_TRUE(quol::MemReAlloc(zero, 4096));
    EXPECT_EQ(quol::MemSize(zero), 4096u);
    p = static_cast<unsigned char*>(quol::MemLock(zero));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], i); // old bytes kept
    quol::MemUnlock(zero);
    ASSERT_TRUE(quol::MemReAlloc(zero, 10));
    EXPECT_EQ(quol::MemSize(zero), 10u);
    EXPECT_EQ(quol::MemData(zero)[9], 9);
    quol::MemFree(zero);

    void* empty = quol::MemAlloc(0, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(quol::MemSize(empty), 0u);
    EXPECT_NE(quol::MemLock(empty), nullptr);
    quol::MemUnlock(empty);
    quol::MemFree(empty);

    EXPECT_EQ(quol::MemLock(nullptr), nullptr);
    EXPECT_EQ(quol::MemSize(nullptr), 0u);
    EXPECT_FALSE(quol::MemReAlloc(nullptr, 4));
    quol::MemUnlock(nullptr);
    quol::MemFree(nullptr);
}

// Large blocks take another way (aligned, a copy on every resize): the bytes
// survive growing into, within and out of that range.
TEST(MemBlock, LargeBlocksKeepTheirBytesAcrossResizes)
{
    const std::size_t large = std::size_t(9) << 20;
    void* b = quol::MemAlloc(large + 3, true);
    ASSERT_NE(b, nullptr);
    auto* p = quol::MemData(b);
    EXPECT_EQ(std::count(p, p + large + 3, 0), static_cast<long>(large + 3));
    for (std::size_t i = 0; i < large + 3; i += 4093)
        p[i] = static_cast<unsigned char>(i / 4093);
    auto kept = [&](std::size_t n) {
        const unsigned char* q = quol::MemData(b);
        for (std::size_t i = 0; i < n; i += 4093)
            if (q[i] != static_cast<unsigned char>(i / 4093))
                return false;
        return true;
    };
    std::size_t valid = large + 3; // the bytes every resize so far has kept
    for (std::size_t n : {2 * large, large / 2, std::size_t(1000), large, std::size_t(1000000)}) {
        ASSERT_TRUE(quol::MemReAlloc(b, n)) << n;
        EXPECT_EQ(quol::MemSize(b), n);
        valid = std::min(valid, n);
        EXPECT_TRUE(kept(valid)) << n;
    }
    quol::MemFree(b);
}

TEST(Paths, BackslashesAndCaseInsensitiveComponents)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "DATEN" / "Sub");
    WriteAll((dir.path() / "DATEN" / "MULTCOL4.PAL").string(), "");
    WriteAll((dir.path() / "DATEN" / "Sub" / "x.bmp").string(), "");
    WriteAll((dir.path() / "DATEN" / "\xC3\xA4rger.asc").string(), ""); // "ärger" in UTF-8
    const std::string base = dir.path().string();
    const std::string daten = base + "/DATEN";
    const struct {
        const char* written;
        std::string native;
    } cases[] = {
        {"\\DATEN\\MULTCOL4.PAL", daten + "/MULTCOL4.PAL"},
        {"\\daten\\multcol4.pal", daten + "/MULTCOL4.PAL"},
        {"\\Daten", daten},
        {"\\Daten\\", daten + "/"},
        {"\\daten\\SUB\\X.BMP", daten + "/Sub/x.bmp"},
        {"\\daten\\.\\sub\\..\\Sub\\x.BMP", daten + "/./Sub/../Sub/x.bmp"},
        {"\\daten\\\xC4RGER.ASC", daten + "/\xC3\xA4rger.asc"}, // "ÄRGER" in CP1252
        // Missing components stay as written, so new files can be created.
        {"\\daten\\neu.bmp", daten + "/neu.bmp"},
        {"\\nichtda\\x.bmp", base + "/nichtda/x.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quol::NativePath((base + c.written).c_str()), c.native) << c.written;
    EXPECT_EQ(quol::NativePath(nullptr), "");
    EXPECT_EQ(quol::NativePath(""), "");
    EXPECT_EQ(quol::NativePath("..\\DATEN\\x.bmp").substr(0, 9), "../DATEN/");
}

TEST(Text, Cp1252RoundTrip)
{
    EXPECT_EQ(quol::Cp1252ToUtf8("\xD6" "ffnen..."), "\xC3\x96" "ffnen...");
    EXPECT_EQ(quol::Cp1252ToUtf8("\x80\x9F"), "\xE2\x82\xAC\xC5\xB8");
    EXPECT_EQ(quol::Cp1252ToUtf8(nullptr), "");
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(quol::Utf8ToCp1252(quol::Cp1252ToUtf8(all.c_str())), all);
    // Malformed UTF-8 and characters outside the code page become '?'.
    EXPECT_EQ(quol::Utf8ToCp1252("a\xC3"), "a?");
    EXPECT_EQ(quol::Utf8ToCp1252("\xC3(b"), "?(b");
    EXPECT_EQ(quol::Utf8ToCp1252("\xE2\x82"), "??");
    EXPECT_EQ(quol::Utf8ToCp1252("\xE4\xB8\xAD"), "?"); // a CJK character
    EXPECT_EQ(quol::Utf8ToCp1252("\xFF"), "?");
}

// Real files named in other alphabets: each name reaches the file system as
// it was chosen, and a '?' never stands for a letter it does not name.
TEST(Paths, LettersOutsideCp1252)
{
    TempDir dir;
    const std::string base = dir.path().string() + "/";
    const char* names[] = {"\xD0\xBA\xD0\xBE\xD1\x82.bmp",                 // кот
                           "\xD0\xB4\xD0\xBE\xD0\xBC.bmp",                 // дом
                           "\xC5\x82\xC3\xB3" "d\xC5\xBA.asc",                // łódź
                           "\xC5\x99" "e\xC4\x8D.pal",                      // řeč
                           "I\xC4\x9F" "d\xC4\xB1r.pic",                    // Iğdır
                           "\xE4\xB8\xAD\xE6\x96\x87.bmp",                 // 中文
                           "\xF0\x9F\x98\x80.bmp",                          // an emoji, 4 bytes
                           "x\xC2\x81" "41;.bmp"};                           // U+0081 followed by what looks like a code
    std::set<std::string> texts;
    for (const char* name : names) {
        WriteAll(base + name, name);
        const std::string text = quol::PathToCp1252(base + name);
        texts.insert(text);
        EXPECT_EQ(quol::Cp1252ToUtf8(text.c_str()), base + name);
        EXPECT_EQ(quol::NativePath(text.c_str()), base + name);
    }
    EXPECT_EQ(texts.size(), std::size(names)) << "two names share one text";
    // Letters CP1252 has keep their one-byte form.
    EXPECT_EQ(quol::PathToCp1252("\xC3\xA4rger/x?.bmp"), "\xE4rger/x?.bmp");

    // Only the letters themselves, in either case, match; a '?' is a '?'.
    const struct {
        std::string written;
        std::string native;
    } cases[] = {
        {"???.bmp", base + "???.bmp"},
        {"?????.bmp", base + "?????.bmp"},
        {quol::PathToCp1252("\xD0\x94\xD0\x9E\xD0\x9C.BMP"), base + "\xD0\xB4\xD0\xBE\xD0\xBC.bmp"}, // ДОМ.BMP
        {quol::PathToCp1252("\xD0\xBD\xD0\xBE\xD0\xB2.bmp"), base + "\xD0\xBD\xD0\xBE\xD0\xB2.bmp"}, // new: as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(quol::NativePath((base + c.written).c_str()), c.native) << c.written;
}

} // namespace
