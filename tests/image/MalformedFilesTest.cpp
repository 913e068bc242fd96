// Truncated, oversized and lying files: every reader returns or reports an
// error and leaves a consistent image. Run under the address and undefined
// behaviour sanitizers by the sanitizer script.
#include "BmpBuilder.h"
#include "ImageTestUtil.h"

#include <random>

using namespace imgtest;

namespace {

// An image is either empty or holds a block that covers its header and rows.
template <class Image>
void ExpectConsistent(Image& img, unsigned pixelOffset, const std::string& what)
{
    const SIZE s = img.getSize();
    // A reader may drop the old picture on failure, but then the size has to go with it: a size
    // without a block would send later pixel access to no memory.
    if (!img.GetHandle()) {
        EXPECT_EQ(s.cx, 0) << what;
        EXPECT_EQ(s.cy, 0) << what;
        return;
    }
    ASSERT_GT(s.cx, 0) << what;
    ASSERT_GT(s.cy, 0) << what;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(quol::MemData(img.GetHandle()));
    // The size is held in the block's header and also reported by getSize; a reader that changed
    // just one of them is caught here.
    EXPECT_EQ(h->biWidth, s.cx) << what;
    EXPECT_EQ(h->biHeight, s.cy) << what;
    // An ASSERT, because the loop below reads the rows: on a short block it leaves this function
    // before they are touched. The caller goes on with the next reader.
    ASSERT_GE(quol::MemSize(img.GetHandle()), pixelOffset + static_cast<std::size_t>(img.GetStride()) * s.cy) << what;
    // Touch the rows at both ends of the block, so a short block shows up under the sanitizer.
    unsigned sum = 0;
    for (int y : {0, s.cy - 1})
        for (int i = 0; i < img.GetStride(); ++i)
            sum += img.Row(y)[i];
    (void)sum;
}

// Feeds one file to every reader, with reporting on (errors are exceptions)
// and, where no message box can appear, with reporting off.
void FeedAllReaders(const std::string& name, const std::string& what)
{
    // The file goes to each reader whatever its format, so a BMP also serves as a broken PIC: its
    // first two bytes, "BM", read as a little-endian width, give 19778.
    for (int report : {1, 0}) {
        ReportScope scope(report);
        if (report == 1) { // with reporting off a rejected BMP shows a message box
            // Starts with a picture of its own, so that a failed read has old contents to keep or
            // drop; both outcomes pass the check.
            TyxDIBitmap grey(3, 3);
            // Only the library's own exception counts as a reported error. Anything else, such as
            // std::bad_alloc, escapes and fails the test.
            try {
                grey.ReadBmp(name.c_str());
            } catch (TyxException&) {
            }
            ExpectConsistent(grey, TyxDIBitmap::kPixelOffset, what + " ReadBmp");
            TyxDIBitmap24 rgb(3, 3);
            try {
                rgb.ReadBmp(name.c_str());
            } catch (TyxException&) {
            }
            ExpectConsistent(rgb, TyxDIBitmap24::kPixelOffset, what + " ReadBmp24");
        }
        // One image for each reader, so that what one leaves behind cannot hide or cause a failure
        // in the next.
        TyxDIBitmap pic(3, 3), asc(3, 3), pal(3, 3);
        try {
            pic.ReadPic(name.c_str());
        } catch (TyxException&) {
        }
        ExpectConsistent(pic, TyxDIBitmap::kPixelOffset, what + " ReadPic");
        try {
            asc.ReadAsc(name.c_str());
        } catch (TyxException&) {
        }
        ExpectConsistent(asc, TyxDIBitmap::kPixelOffset, what + " ReadAsc");
        try {
            pal.ReadPal(name.c_str());
        } catch (TyxException&) {
        }
        ExpectConsistent(pal, TyxDIBitmap::kPixelOffset, what + " ReadPal");
    }
}

// Five pixels a row is no multiple of four, so each row carries padding: 5 bytes are stored as 8.
std::string ValidBmp8()
{
    BmpFields f;
    f.width = 5;
    f.height = 2;
    return MakeBmp(f);
}

// Here a row has 5 * 3 = 15 bytes and is stored as 16.
std::string ValidBmp24()
{
    BmpFields f;
    f.width = 5;
    f.height = 2;
    f.bitCount = 24;
    return MakeBmp(f);
}

TEST(MalformedFiles, LyingBmpHeaders)
{
    TempDir dir;
    const std::string name = dir.file("lie.bmp");
    const struct {
        const char* what;
        // Counted from the start of the file: the file header takes 14 bytes and the info header
        // follows, so its width field, 4 bytes in, is at 18.
        std::size_t at;
        std::uint64_t value;
        int bytes;
    } lies[] = {
        {"width max", 18, 0x7FFFFFFF, 4},        {"height max", 22, 0x7FFFFFFF, 4},
        {"width min", 18, 0x80000000, 4},        {"height -1", 22, 0xFFFFFFFF, 4},
        {"width 65536", 18, 65536, 4},           {"height 65536", 22, 65536, 4},
        {"offset past the end", 10, 0xFFFFFFF0, 4}, {"offset 0", 10, 0, 4},
        {"size image huge", 34, 0xFFFFFFFF, 4},  {"size image 1", 34, 1, 4},
        {"file size huge", 2, 0xFFFFFFFF, 4},    {"info size huge", 14, 0xFFFFFFFF, 4},
        {"info size 0", 14, 0, 4},               {"bit count 0", 28, 0, 2},
        {"bit count 32", 28, 32, 2},             {"colours used huge", 46, 0xFFFFFFFF, 4},
        {"compression 2", 30, 2, 4},             {"compression max", 30, 0xFFFFFFFF, 4},
    };
    for (const std::string& valid : {ValidBmp8(), ValidBmp24()}) {
        for (const auto& lie : lies) {
            // A fresh copy for each entry, so that exactly one field is wrong at a time.
            std::string bytes = valid;
            PutLE(bytes, lie.at, lie.value, lie.bytes);
            WriteAll(name, bytes);
            FeedAllReaders(name, lie.what);
        }
        // Both dimensions lying together: the product overflows 32 and 64 bits.
        std::string bytes = valid;
        // 0x7FFFFFFF squared is about 4.6e18; with three bytes a pixel it is about 1.4e19, beyond
        // the 9.2e18 a signed 64-bit number holds.
        PutLE(bytes, 18, 0x7FFFFFFF, 4);
        PutLE(bytes, 22, 0x7FFFFFFF, 4);
        WriteAll(name, bytes);
        FeedAllReaders(name, "huge product");
    }
}

TEST(MalformedFiles, TruncatedAtEveryLength)
{
    TempDir dir;
    const std::string name = dir.file("cut.bmp");
    for (const std::string& valid : {ValidBmp8(), ValidBmp24()}) {
        // Every length from 0, the empty file, to 64 is tried, which covers each cut within the 54
        // header bytes. After that steps of 37 (64, 101, 138) keep the run short, and being odd
        // they cut four-byte palette entries at changing places.
        for (std::size_t n = 0; n < valid.size(); n += (n < 64 ? 1 : 37)) {
            WriteAll(name, valid.substr(0, n));
            FeedAllReaders(name, "cut at " + std::to_string(n));
        }
    }
}

TEST(MalformedFiles, RandomDamage)
{
    TempDir dir;
    const std::string name = dir.file("damaged.bin");
    // The raw numbers are reduced with % and & because the standard fixes the output of mt19937
    // but not that of its distributions, which may differ between libraries.
    std::mt19937 rng(20240611); // fixed seed: the same files in every run
    const std::string valid[] = {ValidBmp8(), ValidBmp24()};
    for (int round = 0; round < 200; ++round) {
        std::string bytes = valid[round % 2];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // Positions 0 to 59 reach six bytes past the headers, into the palette or the first
            // pixels. Two edits may hit the same byte.
            const std::size_t at = rng() % 60; // the headers
            bytes[at] = static_cast<char>(rng() & 0xFF);
        }
        // About one file in four is also cut, to anything from 0 to one byte less than its length.
        if (rng() % 4 == 0)
            bytes.resize(rng() % bytes.size());
        WriteAll(name, bytes);
        FeedAllReaders(name, "round " + std::to_string(round));
    }
    for (int round = 0; round < 40; ++round) {
        // Pure noise of 0 to 2999 bytes, with no valid header to start from.
        std::string noise(rng() % 3000, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng() & 0xFF);
        WriteAll(name, noise);
        FeedAllReaders(name, "noise " + std::to_string(round));
    }
}

TEST(MalformedFiles, OversizedTextAndPicFiles)
{
    TempDir dir;
    const std::string name = dir.file("big.txt");
    std::string manyLines;
    // 65536 lines would wrap a 16-bit count to 0, and the one line more added below would wrap it
    // to 1.
    for (int i = 0; i < 65536; ++i)
        manyLines += "1\n"; // more lines than a 16-bit count holds
    std::string manyLinesPlusOne = manyLines + "1\n";
    // Entries with NUL bytes pass their length, since a std::string made from a bare literal ends
    // at the first NUL. The PIC entries start with width and height, two bytes each with the low
    // byte first; 65535 * 65535 = 4294836225 is more than a signed 32-bit number holds.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"line of 5000 characters", std::string(5000, '7') + "\n1 2\n"},
        {"second line of 5000 characters", "1 2\n" + std::string(5000, ' ') + "\n"},
        {"R then a line of 300 characters", "R\n" + std::string(300, '1') + "\n"},
        {"digits without end", std::string(2047, '9')},
        {"NUL bytes", std::string("1 2\0 3\n\0\0\0\n", 12)},
        {"65536 lines", manyLines},
        {"65537 lines", manyLinesPlusOne},
        {"PIC 65535 x 65535 with 3 pixels", std::string("\xFF\xFF\xFF\xFF\x01\x02\x03", 7)},
        {"PIC 65535 x 1", std::string("\xFF\xFF\x01\x00", 4) + std::string(10, 'x')},
        {"PIC 1 x 65535", std::string("\x01\x00\xFF\xFF", 4) + std::string(10, 'x')},
        {"CR only", std::string(4000, '\r')},
        {"spaces only", std::string(3000, ' ')},
    };
    for (const auto& c : cases) {
        WriteAll(name, c.bytes);
        // No result is expected of a reader here, as some of these texts may be readable; what
        // counts is that it returns and leaves a consistent image.
        FeedAllReaders(name, c.what);
    }
}

} // namespace
