#include "ImageTestUtil.h"

#include <algorithm>
#include <set>
#include <utility>

using namespace imgtest;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of `img` that hold `colour`.
Pixels Drawn(TyxDIBitmap& img, BYTE colour = 9)
{
    Pixels out;
    const SIZE s = img.getSize();
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            if (img.GetPixel(x, y) == colour)
                out.insert({x, y});
    return out;
}

std::string Show(const Pixels& p)
{
    std::string s;
    for (auto [x, y] : p)
        s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return s;
}

TEST(Draw, LinieIsBresenhamAndClipped)
{
    const struct {
        int x0, y0, x1, y1;
        Pixels want;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {2, 2, 0, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {1, 1, 1, 1, {{1, 1}}},
        {-5, 3, 5, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {2, -10, 2, 10, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {-3, -3, -1, -1, {}},
        {-2147483647 - 1, -2147483647 - 1, -2147483647 + 1, -2147483647 - 1, {}},
    };
    for (const auto& c : cases) {
        TyxDIBitmap img(4, 4);
        ReportScope on(1); // would throw on any write outside
        img.Linie(c.x0, c.y0, c.x1, c.y1, 9);
        EXPECT_EQ(Show(Drawn(img)), Show(c.want)) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
    TyxDIBitmap none;
    ReportScope on(1);
    none.Linie(0, 0, 3, 3, 9); // an empty image has no inside: no error
}

TEST(Draw, RahmenAndOneColour)
{
    TyxDIBitmap img(5, 5);
    img.OneCol_Pic(3);
    EXPECT_EQ(Drawn(img, 3).size(), 25u);
    img.Rahmen(1, 1, 2, 2, 9);
    EXPECT_EQ(Show(Drawn(img)), Show({{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(img.GetPixel(2, 2), 3);
    // Row padding is not part of the image and stays zero.
    EXPECT_EQ(img.Row(0)[5], 0);
    TyxDIBitmap clipped(3, 3);
    clipped.Rahmen(-1, -1, 3, 3, 9);
    EXPECT_EQ(Show(Drawn(clipped)), Show({{2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
    TyxDIBitmap none;
    none.OneCol_Pic(1);
}

// The outline of the rectangle with corners (x, y) and (x + w, y + h), worked
// out in 64 bits from the geometry alone.
Pixels OutlineInside(long long x, long long y, long long w, long long h, int cx, int cy)
{
    const long long x2 = x + w, y2 = y + h;
    const long long left = std::min(x, x2), right = std::max(x, x2);
    const long long top = std::min(y, y2), bottom = std::max(y, y2);
    Pixels out;
    for (int py = 0; py < cy; ++py)
        for (int px = 0; px < cx; ++px) {
            const bool onRow = (py == y || py == y2) && px >= left && px <= right;
            const bool onColumn = (px == x || px == x2) && py >= top && py <= bottom;
            if (onRow || onColumn)
                out.insert({px, py});
        }
    return out;
}

TEST(Draw, RahmenFarOutsideTheImage)
{
    constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
    const struct {
        int x, y, w, h;
    } cases[] = {
        {1, 1, 2, 2},       {4, 3, -3, -2},        {-1, -1, 3, 3},   {kMax - 5, 1, 10, 2},
        {kMin + 1, 1, -10, 2}, {1, kMax - 2, 3, 9}, {1, 1, kMax, kMax}, {-3, -2, kMax, 4},
        {2, 1, kMin, 3},    {kMin, kMin, kMax, kMax}, {kMax, kMax, kMin, kMin}, {3, kMin, 0, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.w) + ", " +
                     std::to_string(c.h));
        TyxDIBitmap img(8, 6);
        ReportScope on(1); // would throw on any write outside
        img.Rahmen(c.x, c.y, c.w, c.h, 9);
        EXPECT_EQ(Show(Drawn(img)), Show(OutlineInside(c.x, c.y, c.w, c.h, 8, 6)));
    }
}

TEST(Draw, GeradeExplicitForm)
{
    const struct {
        double a, b, c;
        int w, h;
        Pixels want;
    } cases[] = {
        {1.0, -1.0, 0.0, 4, 4, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}}, // rising diagonal through two corners
        {0.0, 1.0, -2.0, 4, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, // y = 2
        {1.0, 0.0, -1.0, 4, 3, {{1, 0}, {1, 1}, {1, 2}}},         // x = 1
        {1.0, 1.0, -3.0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, // falling diagonal
        {1.0, -2.0, 0.0, 5, 3, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}},
        {0.0, 1.0, -7.0, 4, 4, {}}, // above the image
        {0.0, 0.0, 1.0, 4, 4, {}},  // no line at all
        {1.0, 1.0, -6.0, 4, 4, {{3, 0}}}, // touches the top right corner only
    };
    for (const auto& c : cases) {
        TyxDIBitmap img(c.w, c.h);
        ReportScope on(1);
        img.Gerade(c.a, c.b, c.c, 9);
        EXPECT_EQ(Show(Drawn(img)), Show(c.want)) << c.a << "x + " << c.b << "y + " << c.c;
    }
    TyxDIBitmap none;
    ExpectError(20023, "TyxDIBitmap::Gerade(double, double, double,BYTE)", [&] { none.Gerade(1.0, 1.0, 1.0, 9); });
}

TEST(Draw, GeradeNormalForm)
{
    // Expected sets worked out by hand for a 4 x 4 image.
    {
        TyxDIBitmap img(4, 4);
        img.Gerade(0, 2.0, 4, 9);
        EXPECT_EQ(Show(Drawn(img)), Show({{2, 0}, {2, 1}, {2, 2}, {2, 3}}));
    }
    {
        TyxDIBitmap img(4, 4);
        img.Gerade(2, 1.0, 4, 9); // cos 90 ~ 0: y = 1 in every column, image row 2
        EXPECT_EQ(Show(Drawn(img)), Show({{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    }
    {
        TyxDIBitmap img(4, 4);
        img.Gerade(3, 2.0, 8, 9); // theta 67.5 degrees, q = 2 < 3 < 6: one pixel per column
        // y = trunc((2 - x cos) / sin): 2, 1, 1, 0 for x = 0..3 (cos .3827, sin .9239)
        EXPECT_EQ(Show(Drawn(img)), Show({{0, 1}, {1, 2}, {2, 2}, {3, 3}}));
    }
    {
        TyxDIBitmap img(4, 4);
        img.Gerade(1, 2.0, 8, 9); // theta 22.5 degrees: one pixel per row
        // x = trunc((2 - y sin) / cos): 2, 1, 1, 0 for upward y = 0..3 (sin .3827, cos .9239)
        EXPECT_EQ(Show(Drawn(img)), Show({{2, 3}, {1, 2}, {1, 1}, {0, 0}}));
    }
    {
        TyxDIBitmap img(4, 4);
        img.Gerade(0, 9.0, 4, 9);
        EXPECT_TRUE(Drawn(img).empty());
    }
    TyxDIBitmap img(4, 4);
    ExpectError(20031, "TyxXWorkbench::Gerade", [&] { img.Gerade(4, 2.0, 4, 9); });
    ExpectError(20031, "TyxXWorkbench::Gerade", [&] { img.Gerade(0, 2.0, 0, 9); });
    EXPECT_TRUE(Drawn(img).empty());
    TyxDIBitmap none;
    ExpectError(20023, "TyxDIBitmap::Gerade(int, double, int,BYTE)", [&] { none.Gerade(4, 2.0, 4, 9); });
}

TEST(Draw, CopyWindow)
{
    TyxDIBitmap src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, static_cast<BYTE>(10 * x + y));
    src.SetPalIndexRGB(1, 200, 0, 0);
    TyxDIBitmap win;
    win.CopyWindow(src, 2, 3, 1, 1);
    ASSERT_EQ(win.getSize().cx, 2);
    ASSERT_EQ(win.getSize().cy, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(win.GetPixel(j, i), 10 * (1 + j) + (1 + i));
    BYTE r, g, b;
    win.GetPalIndexRGB(1, r, g, b);
    EXPECT_EQ(r, 1); // the colour table is not taken over

    TyxDIBitmap untouched(2, 2);
    ExpectError(20001, "TyxDIBitmap::CopyWindow", [&] { untouched.CopyWindow(src, 2, 2, 3, 3); });
    EXPECT_EQ(untouched.getSize().cx, 2);
    ExpectError(20037, "TyxDIBitmap::ReAlloc", [&] { untouched.CopyWindow(src, 0, 2, 0, 0); });
    ExpectFormatted("TyxDIBitmap::GetPixel(-1, 0) liegt au\xDF" "erhalb des Bildes!",
                    [&] { untouched.CopyWindow(src, 2, 2, -1, 0); });

    // A window of the image itself.
    src.CopyWindow(src, 2, 2, 2, 2);
    ASSERT_EQ(src.getSize().cx, 2);
    EXPECT_EQ(src.GetPixel(0, 0), 22);
    EXPECT_EQ(src.GetPixel(1, 1), 33);
}

TEST(Draw, InsertPic)
{
    TyxDIBitmap base(4, 3);
    base.OneCol_Pic(1);
    TyxDIBitmap small(2, 2);
    small.OneCol_Pic(7);
    small.SetPixel(1, 1, 8);

    TyxDIBitmap out;
    out.InsertPic(base, small, 2, 1);
    ASSERT_EQ(out.getSize().cx, 4);
    ASSERT_EQ(out.getSize().cy, 3);
    EXPECT_EQ(Show(Drawn(out, 7)), Show({{2, 1}, {3, 1}, {2, 2}}));
    EXPECT_EQ(out.GetPixel(3, 2), 8);
    EXPECT_EQ(Drawn(out, 1).size(), 8u);
    EXPECT_EQ(Drawn(base, 1).size(), 12u); // the base is not changed

    // Into this image itself: no copy of the base first.
    base.InsertPic(base, small, 0, 0);
    EXPECT_EQ(base.GetPixel(1, 1), 8);
    EXPECT_EQ(base.GetPixel(2, 0), 1);

    // This image pasted into another base.
    TyxDIBitmap tile(1, 1);
    tile.SetPixel(0, 0, 5);
    tile.InsertPic(out, tile, 0, 2);
    ASSERT_EQ(tile.getSize().cx, 4);
    EXPECT_EQ(tile.GetPixel(0, 2), 5);
    EXPECT_EQ(tile.GetPixel(3, 2), 8);

    TyxDIBitmap keep(2, 2);
    ExpectError(20019, "TyxDIBitmap::InsertPic", [&] { keep.InsertPic(base, small, 3, 0); });
    ExpectError(20019, "TyxDIBitmap::InsertPic", [&] { keep.InsertPic(base, small, 0, 2); });
    ExpectError(20019, "TyxDIBitmap::InsertPic", [&] { keep.InsertPic(small, base, 0, 0); });
    EXPECT_EQ(keep.getSize().cx, 2);
    ExpectFormatted("TyxDIBitmap::SetPixel(-1, 0) liegt au\xDF" "erhalb des Bildes!",
                    [&] { keep.InsertPic(base, small, -1, 0); });
}

} // namespace
