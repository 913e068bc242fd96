// BMP files exchanged with a common imaging tool (Pillow). Skipped, never
// failed, where the tool is not installed.
#include "ImageTestUtil.h"

#include <cstdio>
#include <sstream>

using namespace imgtest;

namespace {

// Runs a small Pillow script with the given arguments; its standard output.
std::string Pillow(const std::string& script, const std::string& args)
{
    // The script stands between single quotes for the shell, so it must not contain one itself.
    // The arguments are left unquoted to be split at spaces, so a path in them must have none. A
    // script that fails yields an empty string, even if it printed an error.
    return CommandOutput(PythonWithPillow() + " -c '" + script + "' " + args + " 2>&1", true);
}

// Prints mode, width, height and then R G B of every pixel, row by row from the top.
const char* kDump = "import sys\n"
                    "from PIL import Image\n"
                    "im = Image.open(sys.argv[1])\n"
                    "print(im.format, im.mode, im.size[0], im.size[1])\n"
                    "print(\" \".join(\"%d %d %d\" % p for p in im.convert(\"RGB\").getdata()))\n";

// Writes a w x h image: mode L (grey, 8-bit file) or RGB (24-bit file); pixel (x, y) from x*37 + y*11.
const char* kWrite = "import sys\n"
                     "from PIL import Image\n"
                     "mode, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
                     "im = Image.new(mode, (w, h))\n"
                     "v = [(x * 37 + y * 11) % 256 for y in range(h) for x in range(w)]\n"
                     "im.putdata(v if mode == \"L\" else [(a, 255 - a, a // 2) for a in v])\n"
                     "im.save(sys.argv[1], \"BMP\")\n";

// Stops at the end of the stream or at the first thing that is not a number, so header words must
// be read off before.
std::vector<int> Numbers(std::istream& in)
{
    std::vector<int> v;
    int n;
    while (in >> n)
        v.push_back(n);
    return v;
}

class Interop : public testing::Test {
protected:
    // A skip here keeps the test body from running. The search for an interpreter happens once per
    // process, as its result is cached.
    void SetUp() override
    {
        if (PythonWithPillow().empty())
            GTEST_SKIP() << "Pillow is not installed";
    }
    // Reporting is on for the whole test and returns to its saved value with the fixture.
    ReportScope m_report{1};
    TempDir m_dir;
};

TEST_F(Interop, OurBmpFilesOpenWithTheSamePixels)
{
    // The widths cover different row padding: 7 pixels need 1 filler byte at 8 bits and 3 at 24
    // bits, 1 pixel needs 3 and 1, and 16 pixels need none.
    for (auto [w, h] : {std::pair{7, 5}, {1, 1}, {16, 3}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TyxDIBitmap grey(w, h);
        TyxDIBitmap colour(w, h);
        TyxDIBitmap24 rgb(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The cast keeps the low 8 bits: at (15, 2) the sum 461 becomes 205.
                const BYTE v = static_cast<BYTE>(x * 29 + y * 13);
                grey.SetPixel(x, y, v);
                colour.SetPixel(x, y, v);
                rgb.SetPixel(x, y, RGBTRIPLE{static_cast<BYTE>(x), static_cast<BYTE>(y), v});
            }
        // The colour image has the same indices as the grey one but another palette, so a reader
        // that took indices for grey values would fail. Entry 10, for example, is red 245, green
        // 3, blue 10.
        for (int i = 0; i < 256; ++i)
            colour.SetPalIndexRGB(i, static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 3), static_cast<BYTE>(i));
        const std::string g = m_dir.file("grey.bmp"), c = m_dir.file("colour.bmp"), t = m_dir.file("rgb.bmp");
        ASSERT_EQ(grey.WriteBmp(g.c_str()), 1);
        ASSERT_EQ(colour.WriteBmp(c.c_str()), 1);
        ASSERT_EQ(rgb.WriteBmp(t.c_str()), 1);

        for (const std::string& file : {g, c, t}) {
            std::istringstream out(Pillow(kDump, file));
            std::string format, mode;
            int fw = 0, fh = 0;
            out >> format >> mode >> fw >> fh;
            // When the script fails, its output is empty, the format stays empty and the test
            // stops here.
            ASSERT_EQ(format, "BMP") << out.str();
            ASSERT_EQ(fw, w);
            ASSERT_EQ(fh, h);
            const std::vector<int> px = Numbers(out);
            // Checked before the loops, which index the list without a bounds check.
            ASSERT_EQ(px.size(), static_cast<std::size_t>(3 * w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Three numbers per pixel, top row first: in the 7 x 5 image, pixel (2, 1)
                    // starts at 3 * (7 + 2) = 27. A match therefore also shows that y = 0 is the
                    // top row in the library.
                    const int* p = &px[3 * (y * w + x)];
                    int want[3];
                    if (file == t) {
                        const RGBTRIPLE q = rgb.GetPixel(x, y);
                        want[0] = q.rgbtRed, want[1] = q.rgbtGreen, want[2] = q.rgbtBlue;
                    } else {
                        // The 8-bit images store indices, so the expected colour comes from the
                        // palette of the image that was written.
                        TyxDIBitmap& img = file == g ? grey : colour;
                        BYTE r, gg, b;
                        img.GetPalIndexRGB(img.GetPixel(x, y), r, gg, b);
                        want[0] = r, want[1] = gg, want[2] = b;
                    }
                    ASSERT_EQ(p[0], want[0]) << file << " " << x << "," << y;
                    ASSERT_EQ(p[1], want[1]) << file << " " << x << "," << y;
                    ASSERT_EQ(p[2], want[2]) << file << " " << x << "," << y;
                }
        }
    }
}

TEST_F(Interop, ReadsBmpFilesWrittenByTheTool)
{
    // Width 4 needs no filler at either depth; widths 7 and 1 do.
    for (auto [w, h] : {std::pair{7, 5}, {4, 4}, {1, 3}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::string g = m_dir.file("l.bmp"), t = m_dir.file("rgb.bmp");
        // Starts with a space because it is appended to the mode, giving arguments such as "L 7 5"
        // after the path.
        const std::string size = " " + std::to_string(w) + " " + std::to_string(h);
        ASSERT_EQ(Pillow(kWrite, g + " L" + size), "");
        ASSERT_EQ(Pillow(kWrite, t + " RGB" + size), "");

        TyxDIBitmap grey;
        ASSERT_EQ(grey.ReadBmp(g.c_str()), 1);
        ASSERT_EQ(grey.getSize().cx, w);
        ASSERT_EQ(grey.getSize().cy, h);
        TyxDIBitmap24 rgb;
        ASSERT_EQ(rgb.ReadBmp(t.c_str()), 1);
        ASSERT_EQ(rgb.getSize().cx, w);
        ASSERT_EQ(rgb.getSize().cy, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The same formula as in the writing script: pixel (6, 4) gives 222 + 44 = 266,
                // which wraps to 10.
                const int v = (x * 37 + y * 11) % 256;
                ASSERT_EQ(grey.GetPixel(x, y), v) << x << "," << y;
                BYTE r, gg, b;
                // An index equal to v is grey v only if the palette read from the file says so,
                // hence the lookup.
                grey.GetPalIndexRGB(v, r, gg, b);
                EXPECT_EQ(r, v);
                EXPECT_EQ(b, v);
                const RGBTRIPLE q = rgb.GetPixel(x, y);
                // The channels follow different formulas, so swapped ones show up: v = 10 must
                // give red 10, green 245 and blue 5.
                ASSERT_EQ(q.rgbtRed, v);
                ASSERT_EQ(q.rgbtGreen, 255 - v);
                ASSERT_EQ(q.rgbtBlue, v / 2);
            }
    }
}

} // namespace
