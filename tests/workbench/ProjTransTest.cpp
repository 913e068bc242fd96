/*
 * Checks the projective mapping of images and the reader for point files. The mapping tests
 * compare ProjTrans with hand-made pixel lists or with projReference, which recomputes target box
 * and pixels from the same eight coefficients, and then cover refused and degenerate mappings.
 * Mapping coordinates count y upwards from the bottom row, while GetPixel counts from the top, so
 * rows are flipped on reading and on writing. The point-file tests write small files into a
 * directory of their own and check Get_xyP_pix, including the file dialog it opens when no file
 * can be read.
 */
#include "TyxXWorkbench.h"
#include "WorkbenchTestUtil.h"

#include "ScriptedUser.h"

#include <QFileDialog>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace wbtest;

// The backward mapping written out per pixel, through the checked accessors.
std::vector<int> projReference(TyxDIBitmap& src, const double* h, int interp, int& x0, int& y0, int& tw, int& th)
{
    const int W = src.Width(), H = src.Height();
    // The corners are pixel centres, so they end at W - 1 and H - 1; y = 0 is the bottom row.
    const double cx[4] = {0.0, W - 1.0, 0.0, W - 1.0}, cy[4] = {0.0, 0.0, H - 1.0, H - 1.0};
    double lx = 1e300, hx = -1e300, ly = 1e300, hy = -1e300;
    for (int i = 0; i < 4; ++i) {
        // The ninth coefficient of the matrix is fixed at 1. A corner whose denominator is 0 has
        // no finite image, so callers pass only mappings without such a corner.
        const double d = h[6] * cx[i] + h[7] * cy[i] + 1;
        const double X = (h[0] * cx[i] + h[1] * cy[i] + h[2]) / d, Y = (h[3] * cx[i] + h[4] * cy[i] + h[5]) / d;
        lx = std::min(lx, X), hx = std::max(hx, X), ly = std::min(ly, Y), hy = std::max(hy, Y);
    }
    // The lower bound is truncated and the upper one truncated plus one, so even a box with
    // whole-numbered corners gains a column and a row: 0..5 becomes 0..6, seven columns wide.
    x0 = static_cast<int>(lx), y0 = static_cast<int>(ly);
    const int x1 = static_cast<int>(hx) + 1, y1 = static_cast<int>(hy) + 1;
    tw = x1 - x0 + 1, th = y1 - y0 + 1;
    std::vector<int> out(static_cast<std::size_t>(tw) * th, 0);
    for (int Y = y0; Y <= y1; ++Y)
        for (int X = x0; X <= x1; ++X) {
            // The inverse of the matrix written out, giving the source position for a target
            // pixel. With a pure shift by 10 it reduces to (10 - X) / -1 = X - 10. The denominator
            // for ys is the same one with opposite sign.
            const double xs = ((h[5] * h[7] - h[4]) * X + (h[1] - h[7] * h[2]) * Y + h[4] * h[2] - h[5] * h[1]) /
                              ((h[4] * h[6] - h[3] * h[7]) * X + (h[7] * h[0] - h[6] * h[1]) * Y + h[3] * h[1] - h[4] * h[0]);
            const double ys = ((h[5] * h[6] - h[3]) * X + (h[0] - h[6] * h[2]) * Y + h[3] * h[2] - h[5] * h[0]) /
                              ((h[3] * h[7] - h[4] * h[6]) * X + (h[6] * h[1] - h[7] * h[0]) * Y + h[4] * h[0] - h[3] * h[1]);
            // The condition is negated so that NaN from 0 / 0 is skipped too, as every comparison
            // with NaN is false. The limit also keeps the casts to int below within range, where
            // an overflow would be undefined.
            if (!(std::fabs(xs) < 1e9 && std::fabs(ys) < 1e9))
                continue; // far outside the source: stays 0
            // The cast truncates towards zero, so a position of -0.5 gives column 0 with a
            // fraction of -0.5. The two interpolations treat that case differently.
            int k = static_cast<int>(xs), l = static_cast<int>(ys);
            const double fx = xs - k, fy = ys - l;
            double value = 0;
            if (interp == 0) {
                // Rounds to the nearest pixel for positions from 0 on, so 2.6 reads column 3. A
                // position between -1 and 0 has a negative fraction, is not moved and reads column
                // 0.
                k += fx >= 0.5, l += fy >= 0.5;
                if (k >= 0 && k < W && l >= 0 && l < H)
                    value = src.GetPixel(k, H - 1 - l);
            } else if (interp == 1 && xs >= 0 && ys >= 0 && k < W - 1 && l < H - 1) {
                // p00 is the lower left neighbour and the p01 row lies above it, hence H - 2 - l.
                // The branch condition keeps k + 1 and l + 1 inside the source. In the middle of
                // 50, 250 below and 200, 100 above, the sum is 50 + 100 + 75 - 75 = 150, their
                // mean.
                const double p00 = src.GetPixel(k, H - 1 - l), p10 = src.GetPixel(k + 1, H - 1 - l);
                const double p01 = src.GetPixel(k, H - 2 - l), p11 = src.GetPixel(k + 1, H - 2 - l);
                value = p00 + (p10 - p00) * fx + (p01 - p00) * fy + fx * fy * (p11 - p10 - p01 + p00);
            }
            // The output runs from the top down, so its first row belongs to the largest Y. The
            // value is truncated, not rounded.
            out[static_cast<std::size_t>(y1 - Y) * tw + (X - x0)] = static_cast<int>(value) & 255;
        }
    return out;
}

TEST(ProjTrans, IdentityAndShiftPutSourceInLowerLeft)
{
    TyxDIBitmap src;
    Random(src, 6, 4, 21);
    // The coefficients run row by row: elements 2 and 5 are the shifts in x and y, 6 and 7 the
    // perspective terms.
    const double identity[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    const double shift[8] = {1, 0, 10, 0, 1, 0, 0, 0};
    for (int interp : {0, 1}) {
        for (const double* h : {identity, shift}) {
            TyxXWorkbench w;
            int x0 = -1, y0 = -1;
            w.ProjTrans(src, const_cast<double*>(h), interp, &x0, &y0);
            // The 6 x 4 source gains one column and one row from the upper bound of the box, in
            // the shifted case too.
            ASSERT_EQ(w.Width(), 7);
            ASSERT_EQ(w.Height(), 5);
            // h points at one of the two arrays, so comparing addresses tells which mapping is
            // running.
            EXPECT_EQ(x0, h == shift ? 10 : 0);
            EXPECT_EQ(y0, 0);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) {
                    // The extra row is the top one and the extra column the right one, so the
                    // source starts at target row 1 and stops before column 6.
                    int expect = (y >= 1 && x < 6) ? src.GetPixel(x, y - 1) : 0;
                    // Bilinear needs a right and upper neighbour: the last source column and top row are 0.
                    if (interp == 1 && (x == 5 || y == 1))
                        expect = 0;
                    EXPECT_EQ(w.GetPixel(x, y), expect) << interp << " at " << x << "," << y;
                }
        }
    }
    TyxXWorkbench w;
    // An interpolation other than 0 or 1 is not refused: the target gets its 7 x 5 pixels, all of
    // them black. Null pointers for the origin are accepted.
    w.ProjTrans(src, const_cast<double*>(identity), 2, nullptr, nullptr);
    EXPECT_EQ(Pixels(w), std::vector<int>(35, 0));
}

TEST(ProjTrans, PerspectiveMapsMatchLiteralReference)
{
    // The wider source gives rows long enough for the vector kernels, with
    // rests of every length.
    TyxDIBitmap small, wide;
    Random(small, 23, 17, 4);
    Random(wide, 101, 37, 5);
    const double hs[][8] = {
        {0.9, 0.2, 3.5, -0.1, 1.1, 2.0, 0.004, 0.002},
        {1.7, -0.3, -5.0, 0.4, 0.8, 7.25, -0.01, 0.006},
        {-1.0, 0, 22, 0, -1.0, 16, 0, 0}, // half turn
        {0.5, 0, 0, 0, 0.5, 0, 0, 0},
        {0.8, 0.6, -4.0, -0.6, 0.8, 30.0, 0.0005, -0.0003}, // turned, a little perspective
    };
    for (TyxDIBitmap* source : {&small, &wide})
    for (const auto& h : hs)
        for (int interp : {0, 1}) {
            TyxDIBitmap& src = *source;
            // For the second mapping the denominator at the corner (100, 0) is 1 - 0.01 * 100 = 0.
            // In the small source x ends at 22, and it stays at 0.78 or more.
            if (source == &wide && &h == &hs[1])
                continue; // its horizon crosses the wide source
            int x0, y0, tw, th;
            // The reference also supplies the box, which is checked before the pixels, so that a
            // wrong size is not reported as a long list of pixel differences.
            const std::vector<int> expect = projReference(src, h, interp, x0, y0, tw, th);
            TyxXWorkbench w;
            int gx = 0, gy = 0;
            w.ProjTrans(src, const_cast<double*>(h), interp, &gx, &gy);
            ASSERT_EQ(w.Width(), tw);
            ASSERT_EQ(w.Height(), th);
            EXPECT_EQ(gx, x0);
            EXPECT_EQ(gy, y0);
            // The match is exact although both sides compute in floating point and truncate.
            // Reordering the arithmetic on either side can move a value across a whole number and
            // break it.
            EXPECT_EQ(Pixels(w), expect) << "h0 " << h[0] << " interp " << interp;
        }
}

TEST(ProjTrans, BilinearPositionsLeftOfOrBelowTheSourceAreBlack)
{
    // Positions in (-1, 0) truncate to 0 but lie outside: only the one target
    // pixel that sees all four source pixels gets a value, their mean.
    TyxDIBitmap src;
    Fill(src, {{200, 100}, {50, 250}});
    struct Case {
        double h[8];
        std::vector<int> expect;
    };
    // In the first case target (1, 1) reads position (0.5, 0.5), the mean of all four pixels. In
    // the second only x is shifted, so the bottom row gives (50 + 250) / 2 = 150; in the third
    // only y, so the left column gives (50 + 200) / 2 = 125.
    const Case cases[] = {
        {{1, 0, 0.5, 0, 1, 0.5, 0, 0}, {0, 0, 0, 0, 150, 0, 0, 0, 0}},
        {{1, 0, 0.5, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 150, 0}},
        {{1, 0, 0, 0, 1, 0.5, 0, 0}, {0, 0, 0, 125, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TyxXWorkbench w;
        w.ProjTrans(src, const_cast<double*>(c.h), 1, nullptr, nullptr);
        ASSERT_EQ(w.Width() * w.Height(), static_cast<int>(c.expect.size())) << c.h[2] << " " << c.h[5];
        EXPECT_EQ(Pixels(w), c.expect) << c.h[2] << " " << c.h[5];
    }
    // A rotation about the origin: no target pixel falls outside the source's value range.
    TyxDIBitmap bright;
    bright.ReAlloc(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            bright.SetPixel(x, y, static_cast<BYTE>(200 + x + y));
    // Between four neighbours of at least 200 the result cannot fall below 200. A position left of
    // or below the source that was let through would have a negative fraction and extrapolate to
    // darker values.
    const double c = std::cos(0.3), s = std::sin(0.3);
    double rot[8] = {c, -s, 0, s, c, 0, 0, 0};
    TyxXWorkbench w;
    w.ProjTrans(bright, rot, 1, nullptr, nullptr);
    for (int v : Pixels(w))
        EXPECT_TRUE(v == 0 || v >= 200) << v;
}

TEST(ProjTrans, RefusesSelfInfiniteAndUnallocatableTargets)
{
    TyxDIBitmap src;
    Random(src, 11, 8, 2);
    TyxXWorkbench w;
    Fill(w, {{5, 6}});
    double h[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Caught([&] { w.ProjTrans(w, h, 0, nullptr, nullptr); }),
              "TyxXWorkbench::ProjTrans|Ausgabe und Eingabe Objekt identisch.");
    // The corner (10, 0) lies on the horizon: its denominator is 0.
    double horizon[8] = {1, 0, 0, 0, 1, 0, -0.1, 0};
    EXPECT_EQ(Caught([&] { w.ProjTrans(src, horizon, 0, nullptr, nullptr); }),
              "TyxXWorkbench::ProjTrans|Falscher Parameter");
    // NaN needs a case of its own, as it compares false with any limit and can slip past a plain
    // range test.
    double notANumber[8] = {std::nan(""), 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Caught([&] { w.ProjTrans(src, notANumber, 0, nullptr, nullptr); }),
              "TyxXWorkbench::ProjTrans|Falscher Parameter");
    // The far corner lands at 1e13, finite but beyond the range of int, so the box cannot be
    // formed.
    double far[8] = {1e12, 0, 0, 0, 1e12, 0, 0, 0};
    EXPECT_EQ(Caught([&] { w.ProjTrans(src, far, 0, nullptr, nullptr); }),
              "TyxXWorkbench::ProjTrans|Falscher Parameter");
    // Finite, but far more pixels than an image may hold.
    double huge[8] = {1e7, 0, 0, 0, 1e7, 0, 0, 0};
    // The box still fits into int here, about 1e8 by 7e7 pixels, so the refusal comes from the
    // allocation. Only the decisive part of the text is looked for.
    const std::string got = Caught([&] { w.ProjTrans(src, huge, 0, nullptr, nullptr); });
    EXPECT_NE(got.find("[Es ist konnte kein Speicher mehr angefordert werden!]"), std::string::npos) << got;

    ReportScope off(0);
    TyxXWorkbench quiet;
    Fill(quiet, {{5, 6}});
    // A refused call must leave the origin alone as well as the pixels, hence a start value that
    // no mapping here produces.
    int x0 = 77;
    quiet.ProjTrans(src, horizon, 1, &x0, nullptr);
    quiet.ProjTrans(src, far, 1, &x0, nullptr);
    EXPECT_EQ(Pixels(quiet), (std::vector<int>{5, 6}));
    EXPECT_EQ(x0, 77);
}

// With width and height 0 the corner formula uses W - 1 = -1, so the box spans a few pixels
// although there is nothing to read. The call must still deliver a target, and a black one.
TEST(ProjTrans, EmptySourceGivesBlackTarget)
{
    TyxDIBitmap empty;
    double h[8] = {1, 0, 3, 0, 1, 0, 0, 0};
    TyxXWorkbench w;
    int x0 = -1;
    w.ProjTrans(empty, h, 1, &x0, nullptr);
    EXPECT_EQ(x0, 2); // corners (3, 0), (2, 0), (3, -1), (2, -1)
    EXPECT_EQ(Pixels(w), std::vector<int>(static_cast<std::size_t>(w.Width()) * w.Height(), 0));
}

TEST(ProjTrans, TargetPixelsNearTheHorizonStayBlack)
{
    // The inverse map of some target pixels has a zero or tiny denominator;
    // they lie outside the source and must come out 0, not crash.
    TyxDIBitmap src;
    Random(src, 9, 9, 6);
    // The box of the mapped corners reaches beyond the quadrilateral: at
    // (5, 0) the inverse's denominator 0.2 X - 0.1 Y - 1 is exactly 0.
    double h[8] = {1, 0, 0, 0, 1, 0, 0.2, -0.1};
    int x0, y0, tw, th;
    const std::vector<int> expect = projReference(src, h, 0, x0, y0, tw, th);
    TyxXWorkbench w;
    w.ProjTrans(src, h, 0, nullptr, nullptr);
    EXPECT_EQ(Pixels(w), expect);
}

// ---- Point files -----------------------------------------------------------

class PointFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id make the directory unique, so tests running at the same time in
        // several processes do not delete each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("quol_pkt_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path p = dir / name;
        // Binary mode keeps the \r\n of the test texts as written. The stream is a temporary and
        // closes at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::filesystem::path dir;
};

TEST_F(PointFile, FiveLinesGiveFourPointsAndAPair)
{
    // The lines mix blanks, a tab, leading spaces, trailing words and \r\n, and the last one has
    // no line end. The first two numbers of a line count, and the fifth pair goes to the separate
    // pointers.
    const std::string name = write("p.pkt", "10 20\r\n30\t40 rest of line\r\n50 60\r\n  70   80\r\n5 6");
    int xs[4] = {}, ys[4] = {}, x5 = 0, y5 = 0;
    EXPECT_EQ(Get_xyP_pix(name.c_str(), xs, ys, &x5, &y5), 1);
    EXPECT_EQ(std::vector<int>(xs, xs + 4), (std::vector<int>{10, 30, 50, 70}));
    EXPECT_EQ(std::vector<int>(ys, ys + 4), (std::vector<int>{20, 40, 60, 80}));
    EXPECT_EQ(x5, 5);
    EXPECT_EQ(y5, 6);
}

// The result is 1 only with all five pairs. Pairs read before the end of the file are stored all
// the same, and the entries after them keep the caller's values, here -1 and 9.
TEST_F(PointFile, ShortFilesKeepWhatWasReadAndReturnZero)
{
    const std::string four = write("four.pkt", "10 20\n30 40\n50 60\n70 80\n");
    int xs[4] = {}, ys[4] = {}, x5 = -1, y5 = -1;
    EXPECT_EQ(Get_xyP_pix(four.c_str(), xs, ys, &x5, &y5), 0);
    EXPECT_EQ(std::vector<int>(xs, xs + 4), (std::vector<int>{10, 30, 50, 70}));
    EXPECT_EQ(ys[3], 80);
    EXPECT_EQ(x5, -1);

    const std::string two = write("two.pkt", "1 2\n3 4\n");
    int xs2[4] = {9, 9, 9, 9}, ys2[4] = {9, 9, 9, 9};
    EXPECT_EQ(Get_xyP_pix(two.c_str(), xs2, ys2, &x5, &y5), 0);
    EXPECT_EQ(std::vector<int>(xs2, xs2 + 4), (std::vector<int>{1, 3, 9, 9}));
}

TEST_F(PointFile, LongLinesAndOddWordsAreReadSafely)
{
    // Lines far beyond any fixed buffer: the rest of a line never spills into
    // the next pair.
    const std::string pad(100000, 'x');
    // The second line starts with a number of 3000 digits. In the third, abc has no digits and
    // counts as 0, while 12x gives 12; the fourth checks both signs.
    const std::string name =
        write("long.pkt", "11 " + std::string(5000, ' ') + "22 " + pad + "\n" + std::string(3000, '7') + " 3" +
                              "\nabc 12x\n-4 +8\n99999999999 1\n");
    int xs[4] = {}, ys[4] = {}, x5 = 0, y5 = 0;
    EXPECT_EQ(Get_xyP_pix(name.c_str(), xs, ys, &x5, &y5), 1);
    EXPECT_EQ(xs[0], 11);
    EXPECT_EQ(ys[0], 22);
    EXPECT_EQ(xs[1], 2147483647); // too many digits: limited
    EXPECT_EQ(ys[1], 3);
    EXPECT_EQ(xs[2], 0); // no leading digits
    EXPECT_EQ(ys[2], 12);
    EXPECT_EQ(xs[3], -4);
    EXPECT_EQ(ys[3], 8);
    EXPECT_EQ(x5, 2147483647);
    EXPECT_EQ(y5, 1);
}

TEST_F(PointFile, MissingFileIsChosenInTheOpenDialog)
{
    const std::string chosen = write("chosen.pkt", "1 2\n3 4\n5 6\n7 8\n9 10\n");
    const std::string missing = (dir / "none.pkt").string();
    std::string title, filter;
    ScriptedUser user;
    // The scripted steps answer the dialogs in the order of the two calls inside Run: this one
    // cancels the dialog of the first, PickFile serves the second. Swapping them would exchange
    // the two results.
    user.Add({"look at the point-file dialog",
              [](const ScriptedUser::WaitState& s) {
                  return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal);
              },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  auto* dialog = qobject_cast<QFileDialog*>(s.modal);
                  // Title and filter are copied while the dialog is open and compared only after
                  // Run has returned.
                  title = dialog->windowTitle().toStdString();
                  filter = dialog->nameFilters().join("|").toStdString();
                  static_cast<QDialog*>(dialog)->reject();
              }});
    user.PickFile(chosen);
    user.CloseFrame();
    int first = -1, second = -1;
    int xs[4] = {}, ys[4] = {}, x5 = 0, y5 = 0;
    user.Run([&](LessonApplication&) {
        first = Get_xyP_pix(missing.c_str(), xs, ys, &x5, &y5);
        second = Get_xyP_pix(nullptr, xs, ys, &x5, &y5);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    // The literal is split because a hex escape takes in every hex digit that follows, and the two
    // letters f would become part of \x96. The two bytes are the UTF-8 form of the capital O with
    // umlaut.
    EXPECT_EQ(title, "\xC3\x96" "ffnen..."); // shown as Unicode
    EXPECT_EQ(filter, "Bilddatei (*.pkt)");
    EXPECT_EQ(first, 0) << "cancelled";
    EXPECT_EQ(second, 1) << "a null name asks for the file";
    // The first call was cancelled, so these values can only come from the file chosen in the
    // second.
    EXPECT_EQ(xs[3], 7);
    EXPECT_EQ(y5, 10);
    EXPECT_TRUE(user.Boxes().empty()) << "no library error is shown";
}

TEST_F(PointFile, MissingFileWithoutChoiceGivesZero)
{
    // The open dialog is offered; with nothing chosen the result is 0 and
    // no library error is raised.
    ReportScope on(1);
    int xs[4] = {}, ys[4] = {}, x5 = 0, y5 = 0;
    const std::string missing = (dir / "none.pkt").string();
    EXPECT_EQ(Get_xyP_pix(missing.c_str(), xs, ys, &x5, &y5), 0);
}

} // namespace
