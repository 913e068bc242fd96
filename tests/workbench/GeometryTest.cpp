/*
 * Checks scaling, doubling, halving and the quarter turn of images against slow references or
 * values worked out by hand. Each test fills a source with given or seeded pixels, runs an
 * operation on a separate workbench image and compares size and pixels. ScaleXY is measured
 * against scaleReference, which repeats the area average one pixel at a time. Failing calls are
 * compared as text through Caught, and some tests then check that the destination still holds its
 * earlier pixels.
 */
#include "WorkbenchTestUtil.h"

#include <cmath>

namespace {

using namespace wbtest;

// The area average walked literally, pixel by pixel through the checked
// accessors, as a reference for ScaleXY.
std::vector<int> scaleReference(TyxDIBitmap& src, int cx, int cy)
{
    // Rows are averaged first into a cx by h buffer, then columns. The buffer holds truncated
    // integers, so swapping the two passes or keeping fractions between them could change results
    // by a grey step and break the exact comparison.
    const int w = src.Width(), h = src.Height();
    std::vector<int> buf(static_cast<std::size_t>(cx) * h);
    const double sx = static_cast<double>(w) / cx, sy = static_cast<double>(h) / cy;
    const double fx = static_cast<double>(cx) / w, fy = static_cast<double>(cy) / h;
    for (int y = 0; y < h; ++y) {
        // rem is the unused part of the current source pixel and need the part the output pixel
        // still lacks, both in source pixels. Scaling {0, 255} to three columns gives sx = 2/3:
        // the first output takes 2/3 of the 0, the second the remaining 1/3 of it plus 1/3 of 255,
        // so 85 * 1.5 = 127.5 is stored as 127.
        double rem = 1.0, need = sx, acc = 0.0;
        int k = 0, j = 0;
        double v = src.GetPixel(0, y);
        while (j < cx) {
            if (need <= rem) {
                acc = acc + v * need;
                rem = rem - need;
                buf[j + cx * y] = static_cast<int>(acc * fx) & 255;
                acc = 0.0;
                need = sx;
                ++j;
            } else {
                acc = acc + v * rem;
                need = need - rem;
                rem = 1.0;
                ++k;
                // Rounding in the repeated subtractions can leave a tiny need after the last
                // source pixel. k then equals w, and the 0 stands in for a read outside the row.
                v = k < w ? src.GetPixel(k, y) : 0;
            }
        }
    }
    std::vector<int> out(static_cast<std::size_t>(cx) * cy);
    for (int x = 0; x < cx; ++x) {
        // The same walk runs down each column, now over the truncated row averages instead of the
        // source pixels.
        double rem = 1.0, need = sy, acc = 0.0;
        int m = 0, l = 0;
        double v = buf[x];
        while (l < cy) {
            if (need <= rem) {
                acc = acc + v * need;
                rem = rem - need;
                out[x + cx * l] = static_cast<int>(acc * fy) & 255;
                acc = 0.0;
                need = sy;
                ++l;
            } else {
                acc = acc + v * rem;
                need = need - rem;
                rem = 1.0;
                ++m;
                v = m < h ? buf[x + cx * m] : 0;
            }
        }
    }
    return out;
}

TEST(ScaleXY, MatchesLiteralAreaAverageForManySizePairs)
{
    // Each entry is source width, source height, target width, target height.
    const int sizes[][4] = {{10, 7, 7, 10}, {10, 1, 7, 3}, {5, 9, 13, 2}, {33, 21, 8, 40}, {17, 17, 17, 17},
                            {1, 1, 5, 3},   {64, 48, 3, 1}, {7, 3, 70, 30}, {100, 3, 9, 9},
                            // Factors 1, 2 and 1/2 per direction, also mixed with a general one.
                            {10, 6, 5, 3}, {7, 3, 14, 6}, {70, 6, 35, 3}, {40, 4, 80, 8}, {33, 8, 33, 4},
                            {9, 8, 18, 8}, {66, 7, 33, 14}, {10, 7, 5, 9}, {12, 9, 7, 18},
                            // Halved rows of whole vector steps and with a rest.
                            {64, 4, 32, 2}, {130, 6, 65, 3}};
    unsigned seed = 3;
    for (const auto& s : sizes) {
        TyxDIBitmap src;
        Random(src, s[0], s[1], seed++);
        TyxWorkbench w;
        w.ScaleXY(src, s[2], s[3]);
        ASSERT_EQ(w.Width(), s[2]);
        ASSERT_EQ(w.Height(), s[3]);
        EXPECT_EQ(Pixels(w), scaleReference(src, s[2], s[3])) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
}

TEST(ScaleXY, TruncatedMeansOfOneRow)
{
    TyxDIBitmap row;
    Fill(row, {{0, 255}});
    TyxWorkbench w;
    const struct {
        int cx;
        std::vector<int> expect;
    } cases[] = {{4, {0, 0, 255, 255}}, {3, {0, 127, 255}}, {1, {127}}, {2, {0, 255}}};
    // One destination serves all the sizes, so each call also has to replace the previous
    // dimensions. For one column the mean is 255 / 2 = 127.5, truncated to 127.
    for (const auto& c : cases) {
        w.ScaleXY(row, c.cx, 1);
        EXPECT_EQ(Pixels(w), c.expect) << c.cx;
    }
    TyxDIBitmap src;
    Random(src, 13, 9, 5);
    w.ScaleXY(src, 13, 9);
    EXPECT_EQ(Pixels(w), Pixels(src)) << "own size copies";
}

TEST(ScaleXY, SizeLimitAndErrors)
{
    TyxDIBitmap src;
    Fill(src, {{1, 2}, {3, 4}});
    TyxWorkbench w;
    // 1280 x 1024 = 1310720 pixels are accepted; one more column, tried below, is refused.
    w.ScaleXY(src, 1280, 1024);
    EXPECT_EQ(w.Width(), 1280);
    // 2/1280 is not exact in binary: the mean may land a hair below 4.
    EXPECT_GE(w.GetPixel(1279, 1023), 3);
    // The single 9 is a marker: the last check of this test finds it unchanged after the refused
    // calls.
    Fill(w, {{9}});
    const std::string bad = "TyxWorkbench::ScaleXY|Falscher Parameter";
    EXPECT_EQ(Caught([&] { w.ScaleXY(src, 1281, 1024); }), bad);
    EXPECT_EQ(Caught([&] { w.ScaleXY(src, 0, 10); }), bad);
    EXPECT_EQ(Caught([&] { w.ScaleXY(src, 10, -1); }), bad);
    // The product would wrap around in 32 bits.
    EXPECT_EQ(Caught([&] { w.ScaleXY(src, 65536, 65536); }), bad);
    EXPECT_EQ(Caught([&] { w.ScaleXY(w, 2, 2); }), "TyxWorkbench::ScaleXY|Ausgabe und Eingabe Objekt identisch.");
    EXPECT_EQ(Pixels(w), (std::vector<int>{9}));
}

TEST(Zoom2Reduce2, BlocksAndMeans)
{
    TyxDIBitmap one;
    Fill(one, {{77}});
    TyxWorkbench w;
    w.Zoom2(one);
    EXPECT_EQ(Pixels(w), (std::vector<int>{77, 77, 77, 77}));

    TyxDIBitmap src;
    Random(src, 9, 6, 11);
    w.Zoom2(src);
    ASSERT_EQ(w.Width(), 18);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(w.GetPixel(x, y), src.GetPixel(x / 2, y / 2)) << x << "," << y;

    TyxDIBitmap block;
    Fill(block, {{0, 1}, {2, 3}});
    w.Reduce2(block);
    EXPECT_EQ(Pixels(w), (std::vector<int>{1}));

    TyxDIBitmap even;
    Random(even, 10, 6, 12);
    w.Reduce2(even); // 10 x 6 -> 5 x 3: pair means truncated, then their mean
    ASSERT_EQ(w.Width(), 5);
    ASSERT_EQ(w.Height(), 3);
    TyxDIBitmap& src2 = even;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Truncating each pair before averaging matters: the rows 1 2 and 2 3 give 1 and 2,
            // then 1, whereas a single division 8 / 4 would give 2.
            const int top = (src2.GetPixel(2 * x, 2 * y) + src2.GetPixel(2 * x + 1, 2 * y)) / 2;
            const int bottom = (src2.GetPixel(2 * x, 2 * y + 1) + src2.GetPixel(2 * x + 1, 2 * y + 1)) / 2;
            EXPECT_EQ(w.GetPixel(x, y), (top + bottom) / 2) << x << "," << y;
        }
}

TEST(Zoom2Reduce2, ScalingErrorsComeBackUnderTheirOwnName)
{
    TyxDIBitmap one;
    Fill(one, {{5}});
    TyxWorkbench w;
    // Unlike the errors of ScaleXY itself, these have (null) before the bar and carry the method
    // name inside the message, with the reason for the scaling failure appended.
    EXPECT_EQ(Caught([&] { w.Reduce2(one); }),
              "(null)|TyxWorkbench::Reduce2 [Fehler beim Skalieren aufgetreten: Falscher Parameter]");
    // Doubling would need 2000 x 2000 pixels, far above the size ScaleXY accepts.
    TyxDIBitmap big(1000, 1000);
    EXPECT_EQ(Caught([&] { w.Zoom2(big); }),
              "(null)|TyxWorkbench::Zoom2 [Fehler beim Skalieren aufgetreten: Falscher Parameter]");
    EXPECT_EQ(Caught([&] { w.Zoom2(w); }),
              "(null)|TyxWorkbench::Zoom2 [Fehler beim Skalieren aufgetreten: Ausgabe und Eingabe Objekt identisch.]");
    // Reporting goes off only after the Caught checks, which need the errors raised. The same
    // failing call now returns quietly and must leave the 3 in place.
    ReportScope off(0);
    Fill(w, {{3}});
    w.Reduce2(one);
    EXPECT_EQ(Pixels(w), (std::vector<int>{3}));
}

TEST(Rotate90, QuarterTurnOfNonSquareImages)
{
    TyxDIBitmap src;
    Fill(src, {{1, 2, 3}, {4, 5, 6}});
    TyxWorkbench w;
    w.Rotate90(src);
    ASSERT_EQ(w.Width(), 2);
    ASSERT_EQ(w.Height(), 3);
    // The turn is counterclockwise: the right column 3, 6 becomes the top row, and the 1 from the
    // top left ends at the bottom left.
    EXPECT_EQ(Pixels(w), (std::vector<int>{3, 6, 2, 5, 1, 4}));

    // Larger than one tile in both directions and not a multiple of it.
    TyxDIBitmap big;
    Random(big, 75, 41, 8);
    w.Rotate90(big);
    ASSERT_EQ(w.Width(), 41);
    ASSERT_EQ(w.Height(), 75);
    // Source pixel (x, y) lands at (y, width - 1 - x), here 74 - x.
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 75; ++x)
            ASSERT_EQ(w.GetPixel(y, 74 - x), big.GetPixel(x, y));
    EXPECT_EQ(Caught([&] { w.Rotate90(w); }), "TyxWorkbench::Rotate90|Ausgabe und Eingabe Objekt identisch.");
}

} // namespace
