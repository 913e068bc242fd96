/*
 * Checks the operators that combine two equally large pictures pixel by pixel: minimum, maximum,
 * marker AND and OR, sums and differences. Each case pairs an operator call with a plain formula,
 * and the result must match the formula applied to the same sources. The scaled variants need the
 * smallest and largest raw value of the whole picture first, so they have a reference of their
 * own. Further tests cover large pictures on one and three threads, limit values, unknown
 * transformation codes, and calls refused because of identical objects or different sizes.
 */
#include "WorkbenchTestUtil.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace wbtest;

// Naive reference of a two-image operator: f(a, b) per pixel through the checked accessors.
std::vector<int> reference(TyxDIBitmap& a, TyxDIBitmap& b, const std::function<int(int, int)>& f)
{
    std::vector<int> v;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            v.push_back(f(a.GetPixel(x, y), b.GetPixel(x, y)));
    return v;
}

// Range-normalised reference of a raw value over the whole image.
std::vector<int> scaledReference(TyxDIBitmap& a, TyxDIBitmap& b, const std::function<int(int, int)>& raw)
{
    // Two passes are needed because the range is known only after the last pixel. At least one
    // pixel is required, as r[0] starts both limits.
    const std::vector<int> r = reference(a, b, raw);
    int lo = r[0], hi = r[0];
    for (int v : r) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    // A flat picture would divide by zero; with d = 1 every value becomes 255 * v - 255 * lo = 0,
    // so it turns black.
    const int d = hi - lo == 0 ? 1 : hi - lo;
    std::vector<int> out;
    // Adding d / 2 rounds to the nearest value. With lo = -255 and hi = 255, d is 510 and a raw
    // 100 gives (25500 + 65025 + 255) / 510 = 178.
    for (int v : r)
        out.push_back((255 * v - 255 * lo + d / 2) / d);
    return out;
}

// One operator under test: run calls it with fixed parameters, and expect computes the whole
// result picture from the same two sources.
struct Case {
    const char* name;
    std::function<void(TyxWorkbench&, TyxDIBitmap&, TyxDIBitmap&)> run;
    std::function<std::vector<int>(TyxDIBitmap&, TyxDIBitmap&)> expect;
};

std::vector<Case> cases()
{
    // Both helpers lift a formula for one pixel pair to a whole picture. The inner lambda copies f
    // because it outlives the helper call that made it.
    auto plain = [](std::function<int(int, int)> f) {
        return [f](TyxDIBitmap& a, TyxDIBitmap& b) { return reference(a, b, f); };
    };
    auto scaled = [](std::function<int(int, int)> f) {
        return [f](TyxDIBitmap& a, TyxDIBitmap& b) { return scaledReference(a, b, f); };
    };
    // A marker that occurs often enough in random data: the pixel's top 3 bits.
    return {
        {"MIN_Pic", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.MIN_Pic(a, b); },
         plain([](int a, int b) { return a < b ? a : b; })},
        {"MAX_Pic", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.MAX_Pic(a, b); },
         plain([](int a, int b) { return a > b ? a : b; })},
        {"AND_Pic", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.AND_Pic(a, b, 7, 11, 200); },
         plain([](int a, int b) { return (a == 7 && b == 7) ? 200 : 11; })},
        {"OR_Pic", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.OR_Pic(a, b, 7, 11, 200); },
         plain([](int a, int b) { return (a == 7 || b == 7) ? 200 : 11; })},
        {"ADD_CUT", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Add_Pic(a, b, ADD_CUT); },
         plain([](int a, int b) { return a + b > 255 ? 255 : a + b; })},
        {"ADD_HALF", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Add_Pic(a, b, ADD_HALF); },
         plain([](int a, int b) { return (a + b) / 2; })},
        {"ADD_SCALE", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Add_Pic(a, b, ADD_SCALE); },
         scaled([](int a, int b) { return a + b; })},
        {"SUB_CUT", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Sub_Pic(a, b, SUB_CUT); },
         plain([](int a, int b) { return a - b < 0 ? 0 : a - b; })},
        {"SUB_ABS", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Sub_Pic(a, b, SUB_ABS); },
         plain([](int a, int b) { return std::abs(a - b); })},
        {"SUB_SCALE", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Sub_Pic(a, b, SUB_SCALE); },
         scaled([](int a, int b) { return a - b; })},
        {"SUB_ABS_SCALE", [](TyxWorkbench& w, TyxDIBitmap& a, TyxDIBitmap& b) { w.Sub_Pic(a, b, SUB_ABS_SCALE); },
         scaled([](int a, int b) { return std::abs(a - b); })},
    };
}

TEST(TwoImage, EveryOperatorMatchesNaiveReferenceOnRandomImages)
{
    const int sizes[][2] = {{1, 1}, {3, 5}, {37, 11}, {64, 17}};
    for (const Case& c : cases()) {
        // The seed restarts for each case, so all operators work on the same pictures.
        unsigned seed = 99;
        for (const auto& s : sizes) {
            TyxDIBitmap a, b;
            Random(a, s[0], s[1], seed++);
            Random(b, s[0], s[1], seed++);
            // Narrow the values of a few pixels onto the marker and onto narrow ranges.
            for (int x = 0; x < s[0]; x += 3)
                a.SetPixel(x, 0, 7);
            // Steps of 3 and 2 mix the marker cases for AND_Pic and OR_Pic: at x = 0 and 6 both
            // pictures hold 7, at x = 3 a is certain to and at x = 2 b is. In the 1 x 1 picture
            // both hold 7, which also gives the scaled operators a range of zero.
            for (int x = 0; x < s[0]; x += 2)
                b.SetPixel(x, 0, 7);
            TyxWorkbench w;
            c.run(w, a, b);
            ASSERT_EQ(w.Width(), s[0]) << c.name;
            ASSERT_EQ(w.Height(), s[1]) << c.name;
            EXPECT_EQ(Pixels(w), c.expect(a, b)) << c.name << " " << s[0] << "x" << s[1];
        }
    }
}

// Passes larger than the cache write their result with streaming stores,
// whole cache lines only: an odd width puts the rows' ends at every offset
// within a line, and bands of rows meet inside lines on several threads; a
// width without row padding runs each band as one long row.
class LargePictures : public ::testing::TestWithParam<int> {};

TEST_P(LargePictures, MatchTheFormulas)
{
    // 2503 x 2300 x 3 is 17,270,700 bytes, just over the 16,777,216 of 16 MiB; a smaller height
    // would fall below it.
    const int w = GetParam(), h = 2300; // three bytes a pixel: above 16 MiB
    TyxDIBitmap a, b;
    Random(a, w, h, 5);
    Random(b, w, h, 6);
    const struct {
        const char* name;
        std::function<void(TyxWorkbench&)> run;
        // A plain function pointer is enough because the formulas capture nothing.
        int (*f)(int, int);
    } ops[] = {
        {"MIN_Pic", [&](TyxWorkbench& wb) { wb.MIN_Pic(a, b); }, [](int p, int q) { return p < q ? p : q; }},
        {"MAX_Pic", [&](TyxWorkbench& wb) { wb.MAX_Pic(a, b); }, [](int p, int q) { return p > q ? p : q; }},
        {"ADD_CUT", [&](TyxWorkbench& wb) { wb.Add_Pic(a, b, ADD_CUT); },
         [](int p, int q) { return p + q > 255 ? 255 : p + q; }},
        {"ADD_HALF", [&](TyxWorkbench& wb) { wb.Add_Pic(a, b, ADD_HALF); }, [](int p, int q) { return (p + q) / 2; }},
        {"SUB_CUT", [&](TyxWorkbench& wb) { wb.Sub_Pic(a, b, SUB_CUT); },
         [](int p, int q) { return p - q < 0 ? 0 : p - q; }},
        {"SUB_ABS", [&](TyxWorkbench& wb) { wb.Sub_Pic(a, b, SUB_ABS); }, [](int p, int q) { return std::abs(p - q); }},
    };
    for (const char* threads : {"1", "3"}) {
        ThreadCount count(threads);
        for (const auto& op : ops) {
            TyxWorkbench wb;
            op.run(wb);
            // The size is asserted before the loops because they read the rows through raw
            // pointers without any range check.
            ASSERT_TRUE(wb.SameSize(a)) << op.name;
            long wrong = 0;
            int firstX = -1, firstY = -1;
            for (int y = 0; y < h; ++y) {
                const BYTE* pa = a.Row(y);
                const BYTE* pb = b.Row(y);
                const BYTE* pd = wb.Row(y);
                // The counter is touched only on a mismatch, so the first one records its position
                // and later ones are just counted. This gives one message per operator instead of
                // millions.
                for (int x = 0; x < w; ++x)
                    if (pd[x] != op.f(pa[x], pb[x]) && wrong++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
            }
            EXPECT_EQ(wrong, 0) << op.name << " on " << threads << " threads, first at " << firstX << "," << firstY;
        }
    }
}

// Rows of a DIB are padded to four bytes: 2503 needs one byte of padding and 2504 none.
INSTANTIATE_TEST_SUITE_P(TwoImage, LargePictures, ::testing::Values(2503, 2504));

TEST(TwoImage, ScaledAndClippedValuesAtTheirLimits)
{
    TyxDIBitmap a, b;
    Fill(a, {{0, 255, 128, 200, 255}});
    Fill(b, {{255, 0, 128, 100, 0}});
    TyxWorkbench w;
    // The range is 510, so the raw 0 maps to (65025 + 255) / 510 = 128 and the raw 100 to 178.
    w.Sub_Pic(a, b, SUB_SCALE); // raw -255, 255, 0, 100, 255
    EXPECT_EQ(Pixels(w), (std::vector<int>{0, 255, 128, 178, 255}));
    // 128 + 128 = 256 is the smallest sum that has to be cut, one above the limit.
    w.Add_Pic(a, b, ADD_CUT);
    EXPECT_EQ(Pixels(w), (std::vector<int>{255, 255, 255, 255, 255}));
    // The half is cut, not rounded: 255 / 2 gives 127.
    w.Add_Pic(a, b, ADD_HALF);
    EXPECT_EQ(Pixels(w), (std::vector<int>{127, 127, 128, 150, 127}));

    // An image minus an equal copy: lo = hi = 0, all black.
    TyxDIBitmap copy(a);
    w.Sub_Pic(a, copy, SUB_SCALE);
    EXPECT_EQ(Pixels(w), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(TwoImage, AndOrGiveIntersectionAndUnionOfMasks)
{
    // The four columns run through all combinations of set and unset. The arguments after the
    // pictures are the marker, the value for a miss and the value for a hit.
    TyxDIBitmap a, b;
    Fill(a, {{255, 255, 0, 0}});
    Fill(b, {{255, 0, 255, 0}});
    TyxWorkbench w;
    w.AND_Pic(a, b, 255, 0, 255);
    EXPECT_EQ(Pixels(w), (std::vector<int>{255, 0, 0, 0}));
    w.OR_Pic(a, b, 255, 0, 255);
    EXPECT_EQ(Pixels(w), (std::vector<int>{255, 255, 255, 0}));
}

TEST(TwoImage, UnknownTransformationOnlyResizes)
{
    TyxDIBitmap a, b;
    Fill(a, {{1, 2}, {3, 4}});
    Fill(b, {{5, 6}, {7, 8}});
    // Same size: the workbench keeps its pixels. A size change (fresh, grown,
    // shrunk, reshaped block) gives black: the block would otherwise hold the
    // old rows' bytes and padding at new places.
    struct Row {
        const char* name;
        std::function<void(TyxWorkbench&)> call;
    };
    const std::vector<Row> calls = {
        {"Add_Pic 3", [&](TyxWorkbench& w) { w.Add_Pic(a, b, static_cast<ADD_TR>(3)); }},
        {"Add_Pic 255", [&](TyxWorkbench& w) { w.Add_Pic(a, b, static_cast<ADD_TR>(255)); }},
        {"Sub_Pic 0", [&](TyxWorkbench& w) { w.Sub_Pic(a, b, static_cast<SUB_TR>(0)); }},
        {"Sub_Pic 8", [&](TyxWorkbench& w) { w.Sub_Pic(a, b, static_cast<SUB_TR>(8)); }},
    };
    // The entry 0 x 0 stands for a workbench that never got a size. 4 x 1 and 1 x 4 have as many
    // pixels as the 2 x 2 result, so a check of the pixel count alone would miss the change of
    // shape.
    const std::vector<std::pair<int, int>> before = {{0, 0}, {1, 1}, {4, 1}, {1, 4}, {3, 3}, {9, 7}};
    for (const Row& call : calls) {
        TyxWorkbench same;
        // The 9 equals no source pixel, so values copied from a or b would show.
        Fill(same, {{9, 9}, {9, 9}});
        call.call(same);
        EXPECT_EQ(Pixels(same), (std::vector<int>{9, 9, 9, 9})) << call.name;
        for (const auto& [ow, oh] : before) {
            TyxWorkbench w;
            if (ow > 0) {
                w.ReAlloc(ow, oh);
                for (int y = 0; y < oh; ++y)
                    std::fill_n(w.Row(y), ow, BYTE(9));
            }
            call.call(w);
            ASSERT_EQ(w.Width(), 2) << call.name;
            ASSERT_EQ(w.Height(), 2) << call.name;
            EXPECT_EQ(Pixels(w), (std::vector<int>{0, 0, 0, 0})) << call.name << " from " << ow << "x" << oh;
        }
    }
}

TEST(TwoImage, IdentityCheckedBeforeSizeAndNothingChanges)
{
    // 100 x 80 and 80 x 100 both have 8000 pixels, so the size check has to compare width and
    // height separately.
    TyxDIBitmap wide(100, 80), tall(80, 100), small(3, 3);
    TyxWorkbench w;
    Fill(w, {{1, 2}});
    const std::string ident = "|Ausgabe und Eingabe Objekt identisch.";
    const std::string size = "|Bitmaps besitzen nicht die gleiche Gr\xF6\xDF" "e.";
    const struct {
        const char* name;
        std::function<void(TyxDIBitmap&, TyxDIBitmap&)> run;
    } ops[] = {
        {"MIN_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.MIN_Pic(a, b); }},
        {"MAX_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.MAX_Pic(a, b); }},
        {"AND_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.AND_Pic(a, b, 1, 2, 3); }},
        {"OR_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.OR_Pic(a, b, 1, 2, 3); }},
        {"Add_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.Add_Pic(a, b, ADD_CUT); }},
        {"Sub_Pic", [&](TyxDIBitmap& a, TyxDIBitmap& b) { w.Sub_Pic(a, b, SUB_ABS); }},
    };
    for (const auto& op : ops) {
        // The message starts with the name of the operator that was called, so it shows which one
        // refused.
        const std::string where = std::string("TyxWorkbench::") + op.name;
        EXPECT_EQ(Caught([&] { op.run(wide, tall); }), where + size);
        // The workbench as either source is refused first, even with mismatched sizes.
        EXPECT_EQ(Caught([&] { op.run(w, small); }), where + ident);
        EXPECT_EQ(Caught([&] { op.run(small, w); }), where + ident);
        // With reporting off the same refused calls must return without an exception, since
        // nothing here catches one, and still leave w alone. The scope ends with the loop body, so
        // the next operator's messages are reported again.
        ReportScope off(0);
        op.run(wide, tall);
        op.run(small, w);
        EXPECT_EQ(Pixels(w), (std::vector<int>{1, 2})) << op.name;
    }
}

} // namespace
