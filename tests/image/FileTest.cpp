/*
 * Runs TyxFile against real files and checks what it returns. An object holds a name, a mode and
 * at most one open stream: Open takes a name and mode or, given null, falls back on the stored
 * ones, and reading, writing and seeking then work on that stream until Close. Without a stream
 * the calls answer 0, apart from eof, which answers 1. Tests that touch the disk use a TempDir of
 * their own, so their order does not matter.
 */
#include "ImageTestUtil.h"

#include "TyxFile.h"

#include <sys/stat.h>

#include <type_traits>

using namespace imgtest;

namespace {

// A copy would share the stream and the name.
static_assert(!std::is_copy_constructible_v<TyxFile> && !std::is_copy_assignable_v<TyxFile>);

TEST(File, ModeIsStoredOnlyUpToNineCharacters)
{
    // The blocks below share one file and must stay in this order: the first creates it with three
    // bytes, which the later ones read or measure. Each object leaves its scope before the next
    // opens the file, so the written bytes have reached the disk by then.
    TempDir dir;
    const std::string name = dir.file("m.bin");
    {
        // 9 characters: kept, so the file is created for writing.
        TyxFile f(name.c_str(), "wb+++++++");
        ASSERT_EQ(f.Open(nullptr, nullptr), 1);
        EXPECT_EQ(f.Write("abc", 3), 3u);
    }
    {
        // 10 characters: "rb" instead, so reading works and writing does not.
        TyxFile f(name.c_str(), "wb++++++++");
        ASSERT_EQ(f.Open(nullptr, nullptr), 1);
        EXPECT_EQ(f.Write("x", 1), 0u);
        char buf[4] = {};
        EXPECT_EQ(f.Read(buf, 4), 3u);
        EXPECT_STREQ(buf, "abc");
    }
    {
        // A too-long mode in Open is ignored; the stored mode stays.
        TyxFile f(name.c_str(), "rb");
        ASSERT_EQ(f.Open(nullptr, "wbxxxxxxxx"), 1);
        EXPECT_EQ(f.GetFileSize(), 3u);
    }
    // A null mode behaves like the too-long one: the file opens for reading, and Write answers 0.
    TyxFile nullMode(name.c_str(), nullptr);
    EXPECT_EQ(nullMode.Open(nullptr, nullptr), 1);
    EXPECT_EQ(nullMode.Write("x", 1), 0u);
}

TEST(File, OpenCloseLifecycle)
{
    TempDir dir;
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    WriteAll(a, "hello");
    WriteAll(b, "other file");
    TyxFile f;
    EXPECT_EQ(f.GetFilename(), nullptr);
    EXPECT_EQ(f.Open(nullptr, nullptr), 0); // no name stored
    EXPECT_EQ(f.IsOpen(), 0);
    EXPECT_EQ(f.eof(), 1);
    EXPECT_EQ(f.Read(nullptr, 1), 0u);
    EXPECT_EQ(f.GetFileSize(), 0u);
    EXPECT_EQ(f.GetPosition(), 0u);
    EXPECT_EQ(f.SeekBegin(), 0);

    ASSERT_EQ(f.Open(a.c_str(), "rb"), 1);
    EXPECT_STREQ(f.GetFilename(), a.c_str());
    // A second Open fails and keeps the first stream.
    EXPECT_EQ(f.Open(b.c_str(), "rb"), 0);
    EXPECT_STREQ(f.GetFilename(), a.c_str());
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(f.GetFileSize(), 5u);
    EXPECT_EQ(f.GetPosition(), 2u); // GetFileSize does not move
    EXPECT_EQ(f.eof(), 0);
    // Ten bytes are asked for but 5 - 2 = 3 are left. This short read is what sets eof; at
    // position 2 it was still 0.
    EXPECT_EQ(f.Read(buf, 10), 3u);
    EXPECT_NE(f.eof(), 0);
    // Seeking works after the end was reached: offset 1 of "hello" is the 'e' read next.
    EXPECT_EQ(f.Seek(1), 1);
    EXPECT_EQ(f.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 'e');
    EXPECT_EQ(f.SeekEnd(), 1);
    EXPECT_EQ(f.GetPosition(), 5u);
    EXPECT_EQ(f.SeekBegin(), 1);
    EXPECT_EQ(f.GetPosition(), 0u);
    EXPECT_EQ(f.Read(buf, 0), 0u);

    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.IsOpen(), 0);
    // The object's own name passed back in.
    ASSERT_EQ(f.Open(f.GetFilename(), nullptr), 1);
    // The size is still 5, so reopening with a null mode has not truncated the file.
    EXPECT_EQ(f.GetFileSize(), 5u);
}

TEST(File, ExistAndFolders)
{
    TempDir dir;
    const std::string name = dir.file("there.bin");
    WriteAll(name, "x");
    TyxFile f;
    EXPECT_EQ(f.Exist(name.c_str()), 1);
    EXPECT_EQ(f.Exist(dir.file("missing.bin").c_str()), 0);
    EXPECT_EQ(f.Exist(nullptr), 0);
    // A folder is not a file, even where the system would open it as a stream.
    EXPECT_EQ(f.Exist(dir.path().string().c_str()), 0);
    EXPECT_EQ(f.Open(dir.path().string().c_str(), "rb"), 0);
}

TEST(File, BackslashNamesAndAnyCase)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "DATEN");
    WriteAll((dir.path() / "DATEN" / "MultCol4.PAL").string(), "R\n");
    const std::string base = dir.path().string();
    // On disk there is just DATEN/MultCol4.PAL. None of these spellings matches it letter for
    // letter, so a plain open on a case-sensitive file system would miss them.
    for (const char* rel : {"\\DATEN\\MULTCOL4.PAL", "\\daten\\multcol4.pal", "/Daten\\MultCol4.pal"}) {
        TyxFile f;
        const std::string name = base + rel;
        EXPECT_EQ(f.Exist(name.c_str()), 1) << rel;
        EXPECT_EQ(f.Open(name.c_str(), "rb"), 1) << rel;
    }
}

TEST(File, FiltersOfEveryType)
{
    // The type is held as an int so that 42 and -1, which are none of the listed types, fit in the
    // table; both must fall back to the entry for all files.
    const struct {
        int type;
        const char* description;
        const char* pattern;
    } cases[] = {
        {FT_BMP, "Bilddatei (*.bmp)", "*.bmp"},
        {FT_PIC, "Bilddatei (*.pic)", "*.pic"},
        {FT_ASC, "ASCII-Bilddatei (*.asc)", "*.asc"},
        {FT_PAL, "Palettendatei (*.pal)", "*.pal"},
        {FT_HIS, "Histogramm-Datei (*.his)", "*.his"},
        {FT_ASW, "ASCII-Window (*.asw)", "*.asw"},
        {FT_V1, "Volumendatensatz (*.v1)", "*.v1"},
        {FT_DEN, "Volumendatensatz (*.den)", "*.den"},
        {FT_PRO, "AIBO Protokoll (*.pro)", "*.pro"},
        {FT_ALL, "Alle Dateien (*.*)", "*.*"},
        {42, "Alle Dateien (*.*)", "*.*"},
        {-1, "Alle Dateien (*.*)", "*.*"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TyxFile::FilterDescription(static_cast<FileType>(c.type)), c.description) << c.type;
        EXPECT_STREQ(TyxFile::FilterPattern(static_cast<FileType>(c.type)), c.pattern) << c.type;
    }
}

} // namespace
