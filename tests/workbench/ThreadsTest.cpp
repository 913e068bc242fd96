// Every operator that runs its rows on several threads gives the very same
// image as on one thread (QUOL_THREADS=1), on sizes that split unevenly.
#include "ScriptedUser.h"
#include "TyxHistogramm.h"
#include "TyxXWorkbench.h"
#include "WorkbenchTestUtil.h"

#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace {

// Rows top first, width and height in front, so a size difference shows too.
std::vector<int> Snapshot(TyxDIBitmap& img)
{
    std::vector<int> v{img.Width(), img.Height()};
    for (int y = 0; y < img.Height(); ++y) {
        const BYTE* row = img.Row(y);
        v.insert(v.end(), row, row + img.Width());
    }
    return v;
}

// A picture with smooth areas, edges and noise, so that every operator has
// something to do in its interior (extremes, ties, clipping).
void Scene(TyxDIBitmap& img, int w, int h, unsigned seed)
{
    img.ReAlloc(w, h);
    for (int y = 0; y < h; ++y) {
        BYTE* row = img.Row(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int base = ((x / 37 + y / 29) % 3) * 90;
            row[x] = static_cast<BYTE>(base + (seed >> 28));
        }
    }
}

using Op = std::function<void(TyxXWorkbench&)>;

struct Images {
    // Large enough that also the cheapest operators (two million pixels a
    // thread) take several bands; mid fits ScaleXY's target limit, small
    // does doubled.
    TyxDIBitmap a, b, mid, small, even, edges;
    Images()
    {
        // Sparse edge pixels and a line: enough votes for a band per thread.
        edges.ReAlloc(1201, 613);
        unsigned seed = 12;
        for (int y = 0; y < 613; ++y)
            for (int x = 0; x < 1201; ++x) {
                seed = seed * 1664525u + 1013904223u;
                edges.Row(y)[x] = (seed >> 24) < 8 || y == 200 ? 255 : 0;
            }
        Scene(a, 2003, 2401, 7);
        Scene(b, 2003, 2401, 8);
        Scene(mid, 1001, 523, 10);
        Scene(small, 611, 403, 9);
        Scene(even, 2002, 2400, 11); // halved in one pass per row
    }
};

Images& images()
{
    static Images i;
    return i;
}

std::vector<std::pair<std::string, Op>> Operators()
{
    TyxDIBitmap& a = images().a;
    TyxDIBitmap& b = images().b;
    static double ident[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    static double sharp[3][3] = {{-1, -1, -1}, {-1, 9.5, -1}, {-1, -1, -1}};
    static double big[3][3] = {{255, -255, 0}, {3, 200, -7}, {0, 0, 255}};
    static BYTE thr[3] = {50, 100, 200};
    static BYTE col[4] = {10, 80, 160, 240};
    static double proj[8] = {0.9, 0.1, 20.0, -0.05, 0.95, 30.0, 0.00008, 0.00005};
    std::vector<std::pair<std::string, Op>> ops = {
        {"Binarize", [&](TyxXWorkbench& w) { w.Binarize(a, 128, 3, 250); }},
        {"Binarize in place",
         [&](TyxXWorkbench& w) {
             w.Invert(a);
             w.Binarize(w, 100, 0, 255);
         }},
        {"Bin_Window", [&](TyxXWorkbench& w) { w.Bin_Window(a, 200, 60, 1, 2, 3); }},
        {"Invert", [&](TyxXWorkbench& w) { w.Invert(a); }},
        {"Lin_Gw_Trans", [&](TyxXWorkbench& w) { w.Lin_Gw_Trans(a, 1.5f, -10.0f); }},
        {"Lin_Gw_Int 1", [&](TyxXWorkbench& w) { w.Lin_Gw_Int(a, 10, 240, 1); }},
        {"Lin_Gw_Int 2", [&](TyxXWorkbench& w) { w.Lin_Gw_Int(a, 240, 10, 2); }},
        {"Lin_Gw_Int 3", [&](TyxXWorkbench& w) { w.Lin_Gw_Int(a, 0, 255, 3); }},
        {"Equ_Gw_Tr", [&](TyxXWorkbench& w) { w.Equ_Gw_Tr(a); }},
        {"Gamma", [&](TyxXWorkbench& w) { w.Gamma(a, 2.2f); }},
        {"ReduceColor", [&](TyxXWorkbench& w) { w.ReduceColor(a, 3); }},
        {"Polyrize", [&](TyxXWorkbench& w) { w.Polyrize(a, thr, 3, col); }},
        {"Bitplane", [&](TyxXWorkbench& w) { w.Bitplane(a, 6, 1, 0, 255); }},
        {"RobertsKreuz", [&](TyxXWorkbench& w) { w.RobertsKreuz(a); }},
        {"Sobel", [&](TyxXWorkbench& w) { w.Sobel(a); }},
        {"Laplace", [&](TyxXWorkbench& w) { w.Laplace(a); }},
        {"Mittelwert", [&](TyxXWorkbench& w) { w.Mittelwert(a, 3); }},
        {"Median", [&](TyxXWorkbench& w) { w.Median(a); }},
        {"Conv 1", [&](TyxXWorkbench& w) { w.Conv(a, sharp, 1); }},
        {"Conv 2", [&](TyxXWorkbench& w) { w.Conv(a, big, 2); }},
        {"Conv 3", [&](TyxXWorkbench& w) { w.Conv(a, ident, 3); }},
        {"Conv 4", [&](TyxXWorkbench& w) { w.Conv(a, sharp, 4); }},
        {"Ueberstich", [&](TyxXWorkbench& w) { w.Ueberstich(a); }},
        {"UeberSt3 1", [&](TyxXWorkbench& w) { w.UeberSt3(a, 1); }},
        {"UeberSt3 2", [&](TyxXWorkbench& w) { w.UeberSt3(a, 2); }},
        {"Kontrast", [&](TyxXWorkbench& w) { w.Kontrast(a, 60); }},
        {"Monotonie 0", [&](TyxXWorkbench& w) { w.Monotonie(a, 4, 0); }},
        {"Monotonie 1", [&](TyxXWorkbench& w) { w.Monotonie(a, 4, 1); }},
        {"MIN_Pic", [&](TyxXWorkbench& w) { w.MIN_Pic(a, b); }},
        {"MAX_Pic", [&](TyxXWorkbench& w) { w.MAX_Pic(a, b); }},
        {"AND_Pic", [&](TyxXWorkbench& w) { w.AND_Pic(a, b, 90, 0, 255); }},
        {"OR_Pic", [&](TyxXWorkbench& w) { w.OR_Pic(a, b, 90, 0, 255); }},
        {"ScaleXY same", [&](TyxXWorkbench& w) { w.ScaleXY(images().mid, 1001, 523); }},
        {"ScaleXY odd", [&](TyxXWorkbench& w) { w.ScaleXY(images().mid, 777, 301); }},
        {"ScaleXY up", [&](TyxXWorkbench& w) { w.ScaleXY(images().mid, 1213, 1003); }},
        {"ScaleXY half height", [&](TyxXWorkbench& w) { w.ScaleXY(a, 777, 600); }},
        {"Zoom2", [&](TyxXWorkbench& w) { w.Zoom2(images().small); }},
        {"Reduce2", [&](TyxXWorkbench& w) { w.Reduce2(a); }},
        {"Reduce2 even", [&](TyxXWorkbench& w) { w.Reduce2(images().even); }},
        {"Rotate90", [&](TyxXWorkbench& w) { w.Rotate90(a); }},
        {"ProjTrans 0", [&](TyxXWorkbench& w) { w.ProjTrans(a, proj, 0, nullptr, nullptr); }},
        {"ProjTrans 1", [&](TyxXWorkbench& w) { w.ProjTrans(a, proj, 1, nullptr, nullptr); }},
    };
    // Bands of angles: odd angle counts, rows that miss votes beyond either
    // end, cells that saturate, an accumulator that starts from earlier votes.
    TyxDIBitmap& e = images().edges;
    auto hough = [&e](int nT, int nR, int maximum, bool start) {
        return [&e, nT, nR, maximum, start](TyxXWorkbench& w) {
            if (start) {
                w.ReAlloc(nT, nR);
                for (int y = 0; y < nR; ++y)
                    for (int x = 0; x < nT; ++x)
                        w.Row(y)[x] = static_cast<BYTE>(x * 7 + y * 13);
            }
            w.HoughTrafo(e, nT, nR, maximum);
        };
    };
    ops.push_back({"HoughTrafo 97 x 331", hough(97, 331, 255, false)});
    ops.push_back({"HoughTrafo 180 x 333 from earlier votes, maximum 300", hough(180, 333, 300, true)});
    ops.push_back({"HoughTrafo 101 x 201 from earlier votes, maximum 12", hough(101, 201, 12, true)});
    for (int r = 0; r <= 16; ++r)
        ops.push_back({"Rang_Op " + std::to_string(r), [&a, r](TyxXWorkbench& w) { w.Rang_Op(a, static_cast<BYTE>(r)); }});
    for (ADD_TR t : {ADD_CUT, ADD_HALF, ADD_SCALE})
        ops.push_back({"Add_Pic " + std::to_string(t), [&a, &b, t](TyxXWorkbench& w) { w.Add_Pic(a, b, t); }});
    for (SUB_TR t : {SUB_CUT, SUB_ABS, SUB_SCALE, SUB_ABS_SCALE})
        ops.push_back({"Sub_Pic " + std::to_string(t), [&a, &b, t](TyxXWorkbench& w) { w.Sub_Pic(a, b, t); }});
    // Thinning: the blocks of the scene, thresholded; also in place. The
    // small picture still makes several bands, and many passes.
    TyxDIBitmap& small = images().small;
    for (int c : {4, 8})
        ops.push_back({"Verduennung " + std::to_string(c), [&small, c](TyxXWorkbench& w) {
                           TyxXWorkbench bin;
                           bin.Binarize(small, 100, 0, 255);
                           w.Verduennung(bin, c);
                       }});
    ops.push_back({"Verduennung in place", [&small](TyxXWorkbench& w) {
                       w.Binarize(small, 100, 0, 200);
                       w.Verduennung(w, 8);
                   }});
    return ops;
}

// The operators in eight slices (operator i in slice i % 8), so that each
// test stays short also under the sanitizers and the slices run side by side.
constexpr int kSlices = 8;
class EveryBandedOperator : public ::testing::TestWithParam<int> {};

TEST_P(EveryBandedOperator, GivesTheOneThreadResult)
{
    // Reporting on: the pump then really looks at the queue, from the GUI thread.
    ReportScope on(1);
    const auto ops = Operators();
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < ops.size(); i += kSlices) {
        const auto& [name, op] = ops[i];
        std::vector<int> one;
        {
            ThreadCount t("1");
            TyxXWorkbench w;
            op(w);
            one = Snapshot(w);
        }
        for (const char* n : {"3", "8"}) {
            ThreadCount t(n);
            TyxXWorkbench w;
            op(w);
            EXPECT_TRUE(Snapshot(w) == one) << name << " on " << n << " threads";
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Threads, EveryBandedOperator, ::testing::Range(0, kSlices));

TEST(Threads, KirschDirectionsAndHistogramAgree)
{
    ReportScope on(1);
    auto run = [](const char* n, std::vector<int>& grad, std::vector<int>& dirs, std::vector<unsigned long>& counts) {
        ThreadCount t(n);
        TyxWorkbench w;
        TyxWorkbench dir(w.Kirsch(images().a, 1));
        grad = Snapshot(w);
        dirs = Snapshot(dir);
        TyxHistogramm h;
        h.Calc_Histo(images().b);
        counts.clear();
        for (int v = 0; v < 256; ++v)
            counts.push_back(h[static_cast<BYTE>(v)]);
    };
    std::vector<int> g1, d1, gn, dn;
    std::vector<unsigned long> c1, cn;
    run("1", g1, d1, c1);
    run("6", gn, dn, cn);
    EXPECT_TRUE(g1 == gn);
    EXPECT_TRUE(d1 == dn);
    EXPECT_EQ(c1, cn);
}

TEST(Threads, ClosingTheFrameDuringABandedFilterEndsTheProgram)
{
    // The pump runs on the GUI thread between the bands: its exception ends
    // the operator after the other threads have stopped, as on one thread.
    for (const char* n : {"1", "6"}) {
        ThreadCount t(n);
        for (int which = 0; which < 4; ++which) {
            TyxWorkbench wb;
            ScriptedUser user;
            user.CloseFrame(true, 0);
            bool finished = false;
            const int code = user.Run([&](LessonApplication&) {
                if (which == 0)
                    wb.Median(images().a);
                else if (which == 1)
                    wb.Sobel(images().a);
                else if (which == 2)
                    wb.MAX_Pic(images().a, images().b);
                else
                    TyxXWorkbench().HoughTrafo(images().edges, 180, 333, 255);
                finished = true;
            });
            EXPECT_EQ(code, 0) << n << " " << which;
            EXPECT_TRUE(user.Ok()) << user.Report();
            EXPECT_FALSE(finished) << n << " " << which;
        }
    }
}

TEST(Threads, AnOperatorRunFromThePumpOfAnotherGivesTheOneThreadResult)
{
    // A timer that fires while Median pumps runs Sobel inside Median's bands,
    // on the GUI thread: both still give their one-thread images.
    ReportScope on(1);
    std::vector<int> median1, sobel1;
    {
        ThreadCount t("1");
        TyxWorkbench m, s;
        m.Median(images().a);
        s.Sobel(images().b);
        median1 = Snapshot(m);
        sobel1 = Snapshot(s);
    }
    ThreadCount t("6");
    TyxWorkbench m, s;
    int nested = 0;
    bool inside = false;
    ScriptedUser user;
    const int code = user.Run([&](LessonApplication&) {
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (inside || nested == 3)
                return;
            inside = true;
            s.Sobel(images().b);
            inside = false;
            ++nested;
        });
        timer.start();
        m.Median(images().a);
    });
    EXPECT_EQ(code, 0);
    EXPECT_GT(nested, 0) << "the timer never fired during Median";
    EXPECT_TRUE(Snapshot(m) == median1);
    EXPECT_TRUE(Snapshot(s) == sobel1);
}

} // namespace
