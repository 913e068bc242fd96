// Point operations: the documented value cases, a randomised comparison of
// every table-driven operator against its formula read pixel by pixel, the
// in-place forms and the checks with their error texts and locations.
#include "WorkbenchTestUtil.h"

#include <cmath>
#include <cstdlib>

using namespace wbtest;

namespace {

// Every pixel of img set to v.
void Flat(TyxDIBitmap& img, int v)
{
    // The image has to be allocated by the caller: the loops take their limits from its current
    // size, so an empty image stays empty.
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.SetPixel(x, y, static_cast<BYTE>(v));
}

// A one-row image holding the given values.
void Row(TyxDIBitmap& img, std::initializer_list<int> values)
{
    // Reallocating on each call lets one image serve for value lists of different lengths, as
    // DocumentedValues does.
    img.ReAlloc(static_cast<int>(values.size()), 1);
    int x = 0;
    for (int v : values)
        img.SetPixel(x++, 0, static_cast<BYTE>(v));
}

// Every grey value 0..255 once, on a 16 x 16 image.
void AllGreys(TyxDIBitmap& img)
{
    img.ReAlloc(16, 16);
    // Value v lands at column v % 16 and row v / 16, so 0 is the top left pixel, 16 starts the
    // second row and 255 is the bottom right one.
    for (int v = 0; v < 256; ++v)
        img.SetPixel(v % 16, v / 16, static_cast<BYTE>(v));
}

// Small inputs with results worked out by hand. The values sit on thresholds, at the ends of the
// grey range and where rounding decides, so a changed comparison or rounding rule shows here
// first.
TEST(PointOps, DocumentedValues)
{
    ReportScope off(0);
    TyxDIBitmap src;
    TyxWorkbench wb;

    Row(src, {127, 128, 0, 255});
    // The threshold itself belongs to the lower class: 127 becomes 0 and 128 becomes 255.
    wb.Binarize(src, 127, 0, 255);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 255, 0, 255}));

    Row(src, {100, 101, 200, 201, 0});
    // The bounds are passed in descending order on purpose; the result is that of the window
    // 100..200. Both bounds count to the class below them: 100 gives 1, 101 and 200 give 2, 201
    // gives 3.
    wb.Bin_Window(src, 200, 100, 1, 2, 3);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{1, 2, 2, 3, 1}));

    Row(src, {100, 5, 200, 0});
    // Results are clamped to the byte range: 100 * 1.5 - 10 = 140, while 5 gives -2.5 and becomes
    // 0, and 200 gives 290 and becomes 255.
    wb.Lin_Gw_Trans(src, 1.5f, -10.0f);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{140, 0, 255, 0}));

    Row(src, {50, 100, 150, 75});
    // Mode 2 stretches the range found in the image, here 50..150, and rounds to nearest: 100
    // gives 127.5 and becomes 128, 75 gives 63.75 and becomes 64.
    wb.Lin_Gw_Int(src, 0, 255, 2);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 128, 255, 64}));
    wb.Lin_Gw_Int(src, 255, 0, 2); // inverted target range
    EXPECT_EQ(Pixels(wb), (std::vector<int>{255, 128, 0, 191}));
    // With the full scale as source range, 50 maps to 10 + 50 * 10 / 255 = 11.96, rounded to 12,
    // whatever the darkest and brightest pixels are.
    wb.Lin_Gw_Int(src, 10, 20, 1); // mode 1 maps the full scale 0..255
    EXPECT_EQ(Pixels(wb), (std::vector<int>{12, 14, 16, 13}));

    Row(src, {64, 0, 255, 100});
    // The formula is 256 * (v / 256) ^ (1 / gamma), so 64 gives 256 * sqrt(0.25) = 128 and 100
    // gives 256 * 0.625 = 160.
    wb.Gamma(src, 2.0f);
    EXPECT_EQ(wb.GetPixel(0, 0), 128);
    EXPECT_EQ(wb.GetPixel(1, 0), 0);
    EXPECT_EQ(wb.GetPixel(3, 0), 160);

    Row(src, {200, 201});
    // The argument is the number of high bits kept, the others are cleared: one bit leaves 128 of
    // both 200 and 201, seven bits turn 201 into 200.
    wb.ReduceColor(src, 1);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{128, 128}));
    wb.ReduceColor(src, 7);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{200, 200}));

    Row(src, {127, 128, 255, 0});
    wb.Bitplane(src, 7, 0, 0, 255);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 255, 255, 0}));
    // Mode 1 keeps the grey value where the bit is set and writes the first value elsewhere: 127
    // and 255 are odd and stay, 128 and 0 become 9. The 99 does not appear.
    wb.Bitplane(src, 0, 1, 9, 99);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{127, 9, 255, 9}));

    Row(src, {0, 255, 17});
    wb.Invert(src);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{255, 0, 238}));
}

// With one grey value the source range has no width, so there is nothing to scale by. Mode 1 needs
// the rule as well: its full scale mapping alone would send 77 to about 88, not to 40.
TEST(PointOps, ConstantImageGivesFirstTargetInEveryMode)
{
    ReportScope off(0);
    // 100 pixels, so that the 1 % bounds of mode 3 meet at the one value.
    TyxDIBitmap src(20, 5);
    Flat(src, 77);
    TyxWorkbench wb;
    for (int mode = 1; mode <= 3; ++mode) {
        wb.Lin_Gw_Int(src, 40, 200, mode);
        EXPECT_EQ(Pixels(wb), std::vector<int>(100, 40)) << "mode " << mode;
    }
}

TEST(PointOps, LinGwIntMode3ClipsOnePercentAtEachEnd)
{
    ReportScope off(0);
    // 100 pixels: one at 0 and one at 255 are the outer 1 %, the rest spans 10..107.
    TyxDIBitmap src(10, 10);
    // Pixel i holds 9 + i except at the two ends, so pixel 1 has the 10 that the check on (1, 0)
    // starts from.
    for (int i = 0; i < 100; ++i)
        src.SetPixel(i % 10, i / 10, static_cast<BYTE>(i == 0 ? 0 : (i == 99 ? 255 : 9 + i)));
    TyxWorkbench wb;
    wb.Lin_Gw_Int(src, 0, 100, 3);
    // T = 1: the lower bound is 0, the upper 255 (the last value added), so
    // this is the mode 2 mapping here.
    EXPECT_EQ(wb.GetPixel(0, 0), 0);
    EXPECT_EQ(wb.GetPixel(9, 9), 100);
    EXPECT_EQ(wb.GetPixel(1, 0), (10 * 100 + 255 / 2) / 255);

    // 200 pixels, T = 2: the bounds move inward to 5 and 250, the outliers clamp.
    TyxDIBitmap wide(20, 10);
    Flat(wide, 100);
    wide.SetPixel(0, 0, 0);
    wide.SetPixel(1, 0, 5);
    wide.SetPixel(2, 0, 250);
    wide.SetPixel(3, 0, 255);
    wide.SetPixel(4, 0, 180);
    // The expected values scale by the new width 250 - 5 = 245 and add half of it to round: 180
    // gives 44747 / 245 = 182 and 100 gives 24347 / 245 = 99.
    wb.Lin_Gw_Int(wide, 0, 255, 3);
    EXPECT_EQ(wb.GetPixel(0, 0), 0);
    EXPECT_EQ(wb.GetPixel(1, 0), 0);
    EXPECT_EQ(wb.GetPixel(2, 0), 255);
    EXPECT_EQ(wb.GetPixel(3, 0), 255);
    EXPECT_EQ(wb.GetPixel(4, 0), (180 * 255 - 5 * 255 + 245 / 2) / 245);
    EXPECT_EQ(wb.GetPixel(5, 5), (100 * 255 - 5 * 255 + 245 / 2) / 245);

    // Fewer than 100 pixels: T = 0 and the bounds are -1 and 256.
    TyxDIBitmap small;
    Row(small, {0, 128, 255});
    // Bounds one step outside the byte range make the width 257, so the ends are not reached: 0
    // comes out as 383 / 257 = 1 and 255 as 65408 / 257 = 254.
    wb.Lin_Gw_Int(small, 0, 255, 3);
    const int d = 257;
    EXPECT_EQ(Pixels(wb), (std::vector<int>{(255 + d / 2) / d, (128 * 255 + 255 + d / 2) / d,
                                            (255 * 255 + 255 + d / 2) / d}));
}

TEST(PointOps, EqualisationOfConstantAndFlatHistograms)
{
    ReportScope off(0);
    TyxDIBitmap src(4, 4);
    Flat(src, 9);
    TyxWorkbench wb;
    // All 16 pixels are counted at value 9, so its share is the full 256 levels, and one less is
    // 255: a constant image turns white.
    wb.Equ_Gw_Tr(src);
    EXPECT_EQ(Pixels(wb), std::vector<int>(16, 255));

    AllGreys(src);
    // Each grey occurs once, so v + 1 pixels lie at or below v. That gives level v + 1, less one
    // is v again, and the image reproduces itself.
    wb.Equ_Gw_Tr(src);
    EXPECT_EQ(Pixels(wb), Pixels(src));
}

TEST(PointOps, PolyrizeWithAndWithoutColours)
{
    ReportScope off(0);
    BYTE thr[] = {50, 100, 150};
    BYTE col[] = {0, 85, 170, 255};
    TyxDIBitmap src(3, 2);
    Fill(src, {{50, 51, 151}, {120, 0, 100}});
    TyxWorkbench wb;
    // Three thresholds need four colours. A value equal to a threshold falls into the class that
    // ends there: 50 takes 0, 51 and 100 take 85, and 151, above the last threshold, takes 255.
    wb.Polyrize(src, thr, 3, col);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 85, 255, 170, 0, 85}));
    // Without colours the pixels up to the last threshold keep their value and those above it
    // become 0, so only the 151 changes.
    wb.Polyrize(src, thr, 3, nullptr);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{50, 51, 0, 120, 0, 100}));
    EXPECT_EQ(wb.Width(), 3);
    EXPECT_EQ(wb.Height(), 2);

    BYTE equal[] = {80, 80};
    wb.Polyrize(src, equal, 2, nullptr); // equal neighbours are accepted
    EXPECT_EQ(wb.GetPixel(0, 0), 50);
}

TEST(PointOps, GammaOneReproducesAndBoundsAreInclusive)
{
    ReportScope off(0);
    TyxDIBitmap src;
    AllGreys(src);
    TyxWorkbench wb;
    wb.Gamma(src, 1.0f);
    EXPECT_EQ(Pixels(wb), Pixels(src));
    EXPECT_EQ(Caught([&] { wb.Gamma(src, 0.2f); }), "no exception");
    EXPECT_EQ(Caught([&] { wb.Gamma(src, 4.5f); }), "no exception");
}

// Every table-driven operator on src against its formula, pixel by pixel.
void CheckFormulas(TyxDIBitmap& src)
{
    TyxWorkbench wb;
    // The repeated 90 makes an empty class: 90 already matches the second threshold and takes 22,
    // 91 goes on to 44, and 33 must not turn up in any result. There is one more colour than
    // thresholds, for the values above 200.
    BYTE thr[] = {30, 90, 90, 200};
    BYTE col[] = {11, 22, 33, 44, 55};

    // run writes its result into the shared wb, and expect gives the wanted grey value for one
    // source value. The name goes into the failure message.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<int(int)> expect;
    };
    const Case cases[] = {
        {"Binarize", [&] { wb.Binarize(src, 99, 3, 250); }, [](int v) { return v > 99 ? 250 : 3; }},
        {"Bin_Window", [&] { wb.Bin_Window(src, 60, 180, 1, 2, 3); },
         [](int v) { return v <= 60 ? 1 : (v <= 180 ? 2 : 3); }},
        {"Invert", [&] { wb.Invert(src); }, [](int v) { return 255 - v; }},
        {"Lin_Gw_Trans", [&] { wb.Lin_Gw_Trans(src, -0.7f, 200.3f); },
         [](int v) {
             // The float arguments are widened to double, as the literals -0.7 and 200.3 would be
             // slightly different numbers. The sum is truncated, not rounded, before clamping: 100
             // gives 130.3 and so 130.
             const int r = static_cast<int>(v * static_cast<double>(-0.7f) + static_cast<double>(200.3f));
             return r < 0 ? 0 : (r > 255 ? 255 : r);
         }},
        {"Gamma", [&] { wb.Gamma(src, 0.45f); },
         [](int v) { return static_cast<int>(256.0 * std::pow(v / 256.0, 1.0 / static_cast<double>(0.45f))); }},
        {"ReduceColor", [&] { wb.ReduceColor(src, 3); }, [](int v) { return v & 0xE0; }},
        {"Polyrize", [&] { wb.Polyrize(src, thr, 4, col); },
         [&](int v) {
             for (int i = 0; i < 4; ++i)
                 if (v <= thr[i])
                     return static_cast<int>(col[i]);
             return static_cast<int>(col[4]);
         }},
        {"Bitplane", [&] { wb.Bitplane(src, 3, 2, 10, 20); }, [](int v) { return (v & 8) ? 20 : 10; }},
    };
    for (const Case& c : cases) {
        c.run();
        // The size is checked first because the loops below read wb at source coordinates. A
        // failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(wb.SameSize(src)) << c.name;
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                ASSERT_EQ(wb.GetPixel(x, y), c.expect(src.GetPixel(x, y))) << c.name << " at " << x << "," << y;
    }

    // Equalisation from its cumulative table.
    std::vector<long> cum(256, 0);
    // Each pixel raises every entry from its own value upwards, so cum[k] ends as the number of
    // pixels not brighter than k, and cum[255] as the pixel count, the divisor below. The source
    // must therefore not be empty.
    for (int v : Pixels(src))
        for (int k = v; k < 256; ++k)
            ++cum[k];
    wb.Equ_Gw_Tr(src);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const int v = src.GetPixel(x, y);
            // The share of the 256 levels is rounded and then lowered by one, which brings the top
            // level to 255. A share that rounds to 0 stays 0 instead of going negative.
            int l = static_cast<int>(cum[v] * (256.0 / cum[255]) + 0.5);
            if (l > 0)
                --l;
            ASSERT_EQ(wb.GetPixel(x, y), l > 255 ? 255 : l);
        }
}

TEST(PointOps, RandomImagesMatchTheFormulas)
{
    ReportScope off(0);
    TyxDIBitmap src;
    // Rows shorter than one vector step of the table look-up, and rows of
    // several steps and a rest, holding every grey value.
    Random(src, 23, 11, 7);
    CheckFormulas(src);
    Random(src, 77, 9, 8);
    // 77 and 9 have no common factor and 37 none with 77, so the 256 positions all differ and no
    // grey value overwrites another.
    for (int v = 0; v < 256; ++v)
        src.SetPixel((v * 37) % 77, v % 9, static_cast<BYTE>(v));
    CheckFormulas(src);
}

// A binarisation larger than the cache streams its result (see the
// two-image test of the same name); on itself it does not.
TEST(PointOps, BinarizeLargerThanTheCacheMatchesTheFormula)
{
    const int w = 2503, h = 3400; // two bytes a pixel: above 16 MiB
    TyxDIBitmap src;
    Random(src, w, h, 9);
    for (const char* threads : {"1", "3"}) {
        ThreadCount count(threads);
        // The outer thresholds matter: at 0 only black stays in the lower class, at 255 no pixel
        // is above and the whole result must be 3.
        for (const int t : {0, 99, 254, 255}) {
            TyxWorkbench wb;
            wb.Binarize(src, static_cast<BYTE>(t), 3, 250);
            TyxWorkbench self;
            // The cast selects the assignment of the bitmap base, since src is a plain bitmap. The
            // in-place run thus starts from the same pixels as the run with two images.
            static_cast<TyxDIBitmap&>(self) = src;
            self.Binarize(self, static_cast<BYTE>(t), 3, 250);
            ASSERT_TRUE(wb.SameSize(src));
            // Mismatches are counted and checked once per run; a check for each of the 8.5 million
            // pixels would be slow and could flood the output.
            long wrong = 0, wrongSelf = 0;
            for (int y = 0; y < h; ++y) {
                const BYTE* s = src.Row(y);
                const BYTE* d = wb.Row(y);
                const BYTE* e = self.Row(y);
                for (int x = 0; x < w; ++x) {
                    const int expect = s[x] > t ? 250 : 3;
                    wrong += d[x] != expect;
                    wrongSelf += e[x] != expect;
                }
            }
            EXPECT_EQ(wrong, 0) << "threshold " << t << " on " << threads << " threads";
            EXPECT_EQ(wrongSelf, 0) << "in place, threshold " << t << " on " << threads << " threads";
        }
    }
}

TEST(PointOps, InPlaceOperatorsWorkOnThemselves)
{
    // With reporting on, an operator that refused its own object as source would raise an error
    // here instead of returning quietly.
    ReportScope on(1);
    TyxWorkbench wb;
    Fill(wb, {{127, 128}, {0, 255}});
    wb.Binarize(wb, 127, 0, 255);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{0, 255, 0, 255}));
    wb.Invert(wb);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{255, 0, 255, 0}));
    // The operators work on the result of the step before: 255 is above the window and becomes 9,
    // 0 is below it and becomes 7.
    wb.Bin_Window(wb, 10, 250, 7, 8, 9);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{9, 7, 9, 7}));
    wb.Rauschen(wb, 0, 50);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{9, 7, 9, 7}));
}

TEST(PointOps, RauschenMovesByTheAmplitudeAndReseedsWithOne)
{
    ReportScope off(0);
    TyxDIBitmap src;
    Random(src, 31, 9, 3);
    TyxWorkbench wb;
    // At 100 every pixel is due to move by 40 up or down. A step that would leave 0..255 is
    // dropped, not clamped: 230 becomes 190 or stays 230, but never 255.
    wb.Rauschen(src, 100, 40);
    int changed = 0;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const int v = src.GetPixel(x, y);
            const int r = wb.GetPixel(x, y);
            ASSERT_TRUE(r == v || r == v + 40 || r == v - 40) << v << " -> " << r;
            if (r == v) {
                ASSERT_TRUE(v > 215 || v < 40) << "unchanged although the step fits: " << v;
            }
            changed += r != v;
        }
    EXPECT_GT(changed, 0);
    // The operator must leave the generator as srand(1) does, so the next number drawn equals the
    // first one after a fresh seeding. It has to be drawn before the srand call below.
    const int next = std::rand();
    std::srand(1);
    EXPECT_EQ(next, std::rand());

    wb.Rauschen(src, 0, 40);
    EXPECT_EQ(Pixels(wb), Pixels(src));
}

TEST(PointOps, ParameterErrorsLeaveTheWorkbenchUnchanged)
{
    TyxDIBitmap src(4, 3);
    BYTE thr[] = {100, 50};
    // expected is the location and the text of the error with a bar between them, compared
    // character by character, blanks and line breaks included. Where the location reads (null),
    // the method name stands inside the text.
    struct Case {
        const char* expected;
        std::function<void(TyxWorkbench&)> run;
    };
    const Case cases[] = {
        {"TyxWorkbench::Lin_Gw_Int|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Lin_Gw_Int(src, -1, 255, 1); }},
        {"TyxWorkbench::Lin_Gw_Int|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Lin_Gw_Int(src, 0, 256, 1); }},
        {"TyxWorkbench::Lin_Gw_Int|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Lin_Gw_Int(src, 0, 255, 4); }},
        {"TyxWorkbench::Lin_Gw_Int|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Lin_Gw_Int(src, 0, 255, 0); }},
        {"TyxWorkbench::ReduceColor|Falscher Parameter", [&](TyxWorkbench& wb) { wb.ReduceColor(src, 0); }},
        {"TyxWorkbench::ReduceColor|Falscher Parameter", [&](TyxWorkbench& wb) { wb.ReduceColor(src, 8); }},
        {"TyxWorkbench::Polyrize|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Polyrize(src, nullptr, 2, nullptr); }},
        {"(null)|TyxWorkbench::Polyrize \n[Falscher Paramter! Die Schwellwerte müssen aufsteigend geordnet sein!]",
         [&](TyxWorkbench& wb) { wb.Polyrize(src, thr, 2, nullptr); }},
        {"TyxWorkbench::Bitplane |Falscher Parameter", [&](TyxWorkbench& wb) { wb.Bitplane(src, 8, 0, 0, 255); }},
        {"TyxWorkbench::Rauschen|Falscher Parameter", [&](TyxWorkbench& wb) { wb.Rauschen(src, 101, 5); }},
        {"(null)|TyxWorkbench::Gamma \n[muß im Intervall [0.2, 4.5] liegen!]",
         [&](TyxWorkbench& wb) { wb.Gamma(src, 0.19f); }},
        {"(null)|TyxWorkbench::Gamma \n[muß im Intervall [0.2, 4.5] liegen!]",
         [&](TyxWorkbench& wb) { wb.Gamma(src, 4.6f); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh target of another size than src, so a refusal that came only
        // after the resize would show in the pixels.
        TyxWorkbench wb;
        Fill(wb, {{1, 2}, {3, 4}});
        EXPECT_EQ(Caught([&] { c.run(wb); }), c.expected);
        EXPECT_EQ(Pixels(wb), (std::vector<int>{1, 2, 3, 4})) << c.expected;
        // Reporting goes off only after the first run, which needs the error to be raised. The
        // scope ends with the iteration, so the next case reports again.
        ReportScope off(0);
        c.run(wb); // quietly refused
        EXPECT_EQ(Pixels(wb), (std::vector<int>{1, 2, 3, 4})) << c.expected;
    }
}

// These operators refuse their own object as source, unlike Binarize, Bin_Window, Invert and
// Rauschen, which are run in place above. The error must name the operator called and the pixels
// must stay as they were.
TEST(PointOps, IdentityCheckNamesTheOperator)
{
    BYTE thr[] = {10};
    struct Case {
        const char* name;
        std::function<void(TyxWorkbench&)> run;
    };
    const Case cases[] = {
        {"Lin_Gw_Trans", [](TyxWorkbench& wb) { wb.Lin_Gw_Trans(wb, 1, 0); }},
        {"Lin_Gw_Int", [](TyxWorkbench& wb) { wb.Lin_Gw_Int(wb, 0, 255, 9); }}, // before the parameter check
        {"Equ_Gw_Tr", [](TyxWorkbench& wb) { wb.Equ_Gw_Tr(wb); }},
        {"Gamma", [](TyxWorkbench& wb) { wb.Gamma(wb, 1); }},
        {"ReduceColor", [](TyxWorkbench& wb) { wb.ReduceColor(wb, 2); }},
        {"Polyrize", [&](TyxWorkbench& wb) { wb.Polyrize(wb, thr, 1, nullptr); }},
        {"Bitplane", [](TyxWorkbench& wb) { wb.Bitplane(wb, 1, 0, 0, 1); }},
    };
    for (const Case& c : cases) {
        TyxWorkbench wb;
        Fill(wb, {{5, 6, 7}});
        EXPECT_EQ(Caught([&] { c.run(wb); }),
                  std::string("TyxWorkbench::") + c.name + "|Ausgabe und Eingabe Objekt identisch.");
        EXPECT_EQ(Pixels(wb), (std::vector<int>{5, 6, 7})) << c.name;
    }
}

TEST(PointOps, EmptySourceReportsTheResize)
{
    TyxDIBitmap empty;
    TyxWorkbench wb;
    Fill(wb, {{1, 2}});
    const std::string caught = Caught([&] { wb.Invert(empty); });
    // The error comes from the allocation the operator starts, not from a check of its own. Only
    // the beginning of the string is compared, so the text after the location may vary.
    EXPECT_EQ(caught.rfind("TyxDIBitmap::ReAlloc|", 0), 0u) << caught;
    ReportScope off(0);
    wb.Equ_Gw_Tr(empty);
    EXPECT_EQ(Pixels(wb), (std::vector<int>{1, 2}));
}

} // namespace
