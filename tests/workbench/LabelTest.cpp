/*
 * Checks the table that records which provisional labels belong together, first alone and then
 * inside whole labelling scans. Merges go in through Aequi_Label, Aequi_End then closes the gaps
 * in the numbering, and lookups after that give final labels. A two-pass scan built on the table
 * is compared with an independent flood fill on random images. The last test holds the benchmark's
 * faster scans to the marks and labels of the pixel-by-pixel scan.
 */
#include "quol.h"
#include "TyxLabel.h"
#include "../../bench/LabelScans.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets the static reporting flag for one scope and restores it on every way out, including an
// exception or a failed ASSERT. Without that the setting would leak into later tests. It needs a
// named variable, since a temporary would restore the flag at once.
struct ReportScope {
    explicit ReportScope(int on) : saved(TyxApplication::bReportErr) { SetReportErr(on); }
    ~ReportScope() { TyxApplication::bReportErr = saved; }
    int saved;
};

std::vector<UINT> entries(TyxLabel& t, UINT n)
{
    std::vector<UINT> v;
    for (UINT i = 0; i < n; ++i)
        v.push_back(t[i]);
    return v;
}

TEST(Label, FreshTableResolvesToItself)
{
    TyxLabel t;
    t.Aequi_End();
    for (UINT i = 0; i < 256; ++i)
        ASSERT_EQ(t.GetValue_Label(i), i);
}

TEST(Label, MergesKeepSmallestRepresentativeAndEndNumbersConsecutively)
{
    TyxLabel t(6);
    t.Aequi_Label(3, 2);
    t.Aequi_Label(5, 1);
    EXPECT_EQ(entries(t, 6), (std::vector<UINT>{0, 1, 2, 2, 4, 1}));
    // Merging a label with itself must change nothing.
    t.Aequi_Label(4, 4);
    EXPECT_EQ(entries(t, 6), (std::vector<UINT>{0, 1, 2, 2, 4, 1}));
    // The remaining representatives 0, 1, 2 and 4 are renumbered 0, 1, 2 and 3, so only entry 4
    // changes.
    t.Aequi_End();
    EXPECT_EQ(entries(t, 6), (std::vector<UINT>{0, 1, 2, 2, 3, 1}));
}

TEST(Label, ChainsOfMergesJoinWholeClasses)
{
    // 9-7, 8-6, then 7-8 joins both classes under 6; 3-9 pulls them to 3.
    TyxLabel t(10);
    t.Aequi_Label(9, 7);
    t.Aequi_Label(8, 6);
    t.Aequi_Label(7, 8);
    t.Aequi_Label(3, 9);
    EXPECT_EQ(entries(t, 10), (std::vector<UINT>{0, 1, 2, 3, 4, 5, 3, 3, 3, 3}));
    // The representatives 0 to 5 already have no gap, so closing the table leaves it as it is.
    t.Aequi_End();
    EXPECT_EQ(entries(t, 10), (std::vector<UINT>{0, 1, 2, 3, 4, 5, 3, 3, 3, 3}));
}

TEST(Label, MergeWithBackgroundMakesClassBackground)
{
    TyxLabel t(10);
    t.Aequi_Label(7, 5);
    // The merge names 7, not its representative 5, yet 5 has to follow to 0 as well.
    t.Aequi_Label(0, 7);
    t.Aequi_End();
    EXPECT_EQ(t[5], 0u);
    EXPECT_EQ(t[7], 0u);
    EXPECT_EQ(t[6], 5u); // the classes 2, 3, 4, 6, 8, 9 become 2..7
    EXPECT_EQ(t[9], 7u);
}

TEST(Label, OutOfTableReports20070AndChangesNothing)
{
    TyxLabel t;
    t.Aequi_Label(9, 4);
    {
        ReportScope on(1);
        try {
            // The default table holds 256 entries, so 256 is the first index outside it. With
            // reporting on this throws; with reporting off the call below is dropped.
            t.Aequi_Label(2, 256);
            FAIL() << "no exception";
        } catch (TyxException& e) {
            EXPECT_STREQ(e.GetWhere(), "TyxLabel::Aequi_Label");
            // The literal is split after \xDF because the following e is a hex digit and would be
            // read as part of the escape.
            EXPECT_STREQ(e.GetMsgString(), "[Index n1 und/oder n2 liegen\n au\xDF" "erhalb der vorhanden Labels]");
        }
    }
    ReportScope off(0);
    t.Aequi_Label(256, 9);
    TyxLabel empty(0);
    // A table of size 0 has no valid index, so even label 0 is outside.
    empty.Aequi_Label(0, 0);
    EXPECT_EQ(t[9], 4u);
    EXPECT_EQ(t[2], 2u);
}

TEST(Label, InitReplacesTableAndCopiesAreIndependent)
{
    TyxLabel t;
    t.Aequi_Label(200, 3);
    TyxLabel copy(t);
    t.init(10);
    EXPECT_EQ(entries(t, 10), (std::vector<UINT>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    {
        ReportScope off(0);
        t.Aequi_Label(2, 10); // index 10 is outside the new table
        EXPECT_EQ(entries(t, 10), (std::vector<UINT>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    EXPECT_EQ(copy[200], 3u);
    TyxLabel assigned(4);
    // The target had four entries and must take over the size of the source too, or index 200
    // would not exist.
    assigned = copy;
    EXPECT_EQ(assigned[200], 3u);
}

// The first pass and the resolution as the labelling lessons run them, on
// plain arrays: binary b (0/255, zero border), provisional marks m.
std::vector<int> twoPass(const std::vector<int>& b, int w, int h, bool n8, bool& saturated)
{
    // m receives the provisional marks and out the final labels. Marks are handed out in raster
    // order, so the smallest mark of a component belongs to its first pixel. As merges keep the
    // smallest and Aequi_End numbers upwards, the result can equal floodReference exactly, not
    // just up to renumbering.
    std::vector<int> m(b.size(), 0), out(b.size(), 0);
    TyxLabel table(256);
    int k = 1;
    auto at = [w](int x, int y) { return y * w + x; };
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            if (!b[at(x, y)])
                continue;
            int cur = (b[at(x - 1, y)] == 255 && m[at(x - 1, y)]) ? m[at(x - 1, y)] : 0;
            const int nx[3] = {x - 1, x, x + 1};
            for (int i = 0; i < 3; ++i) {
                if (!n8 && i != 1)
                    continue;
                const int l = m[at(nx[i], y - 1)];
                if (b[at(nx[i], y - 1)] != 255 || l == 0)
                    continue;
                // The first marked neighbour decides the pixel's mark, and a different one is only
                // noted as equivalent. In a U shape the arms get marks 1 and 2, and the pixel that
                // joins them records the pair.
                if (cur == 0)
                    cur = l;
                else if (cur != l)
                    table.Aequi_Label(cur, l);
            }
            // A pixel without a marked neighbour starts a new mark. k stops at 255, which keeps
            // marks inside the table of 256 but lets unrelated regions share the last one.
            if (cur == 0) {
                cur = k;
                if (k < 255)
                    ++k;
            }
            m[at(x, y)] = cur;
        }
    // k reaches 255 as soon as mark 254 is given out, so a scan counts as saturated before two
    // regions can share a mark.
    saturated = k == 255;
    table.Aequi_End();
    for (int i = 0; i < w * h; ++i)
        out[i] = m[i] ? static_cast<int>(table[m[i]]) : 0;
    return out;
}

// Flood fill numbering components 1, 2, ... in the raster order of their first pixel.
std::vector<int> floodReference(const std::vector<int>& b, int w, int h, bool n8)
{
    std::vector<int> out(b.size(), 0);
    int next = 0;
    for (int s = 0; s < w * h; ++s) {
        if (!b[s] || out[s])
            continue;
        out[s] = ++next;
        std::vector<int> stack{s};
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int px = p % w, py = p / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || (!n8 && dx != 0 && dy != 0))
                        continue;
                    const int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h)
                        continue;
                    const int q = qy * w + qx;
                    if (b[q] && !out[q]) {
                        // Labelling on push rather than on pop keeps a pixel from entering the
                        // stack twice.
                        out[q] = next;
                        stack.push_back(q);
                    }
                }
        }
    }
    return out;
}

TEST(Label, TwoPassScanMatchesFloodFillOnRandomImages)
{
    unsigned seed = 12345;
    // Unsigned overflow wraps by definition, so the fixed seed gives the same images in each run.
    // The shift drops the low bits, which repeat quickly in such a generator.
    auto rnd = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        // Sides run from 8 to 37 pixels and the density from 20 to 64 percent. The outer ring
        // stays 0 because twoPass does not visit it.
        const int w = 8 + static_cast<int>(rnd() % 30), h = 8 + static_cast<int>(rnd() % 30);
        const unsigned density = 20 + rnd() % 45;
        std::vector<int> b(static_cast<std::size_t>(w * h), 0);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                b[y * w + x] = (rnd() % 100 < density) ? 255 : 0;
        for (bool n8 : {false, true}) {
            bool saturated = false;
            const std::vector<int> got = twoPass(b, w, h, n8, saturated);
            if (saturated)
                continue; // from the 255th provisional label on all share one
            ++compared;
            ASSERT_EQ(got, floodReference(b, w, h, n8)) << "round " << round << " n8 " << n8;
        }
    }
    // Up to 80 comparisons are possible, two per round. This keeps the test from passing merely
    // because saturated images were skipped.
    EXPECT_GT(compared, 40) << "too few rounds stayed below 255 provisional labels";
}

// The faster scans of the labelling benchmark against the scan as the lessons
// write it: the same marks and the same labels, pixel for pixel.
TEST(Label, RunAndBranchFreeScansGiveTheLessonsMarksAndLabels)
{
    struct Case {
        const char* name;
        int w, h;
        unsigned percent; // object pixels per hundred
        bool grey;        // object pixels also 1..254 (object, but no neighbour)
        bool border;      // object pixels on the outer rows and columns too
    };
    const Case cases[] = {
        {"sparse", 61, 47, 15, false, false},
        {"dense", 64, 40, 55, false, true},
        {"full", 33, 9, 100, false, true},
        {"grey values", 57, 51, 45, true, true},
        {"beyond 255 marks", 301, 203, 12, false, false},
        {"one column", 3, 30, 60, true, true},
        {"narrow", 9, 9, 50, false, true},
        {"runs across 64 columns", 203, 31, 93, true, true},
    };
    unsigned seed = 777;
    auto rnd = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (const Case& c : cases) {
        TyxDIBitmap b;
        b.ReAlloc(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool edge = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                const bool on = (!edge || c.border) && rnd() % 100 < c.percent;
                BYTE v = on ? 255 : 0;
                if (on && c.grey && rnd() % 3 == 0)
                    v = static_cast<BYTE>(1 + rnd() % 254);
                b.Row(y)[x] = v;
            }
        TyxWorkbench m0(c.w, c.h), r0(c.w, c.h);
        // This scan supplies the reference marks and labels for the others.
        labelscan::labelByPixels(b, m0, r0);
        using Scan = void (*)(TyxDIBitmap&, TyxWorkbench&, TyxWorkbench&);
        for (Scan scan : {Scan(labelscan::labelRuns), Scan(labelscan::labelTwoPass)}) {
            if (c.grey && scan == Scan(labelscan::labelTwoPass))
                continue; // that one takes every object pixel as 255
            TyxWorkbench m(c.w, c.h), r(c.w, c.h);
            scan(b, m, r);
            // Marks are compared over the full width and height, while the labels below leave out
            // the outer rows and columns.
            for (int y = 0; y < c.h; ++y)
                ASSERT_TRUE(std::equal(m.Row(y), m.Row(y) + c.w, m0.Row(y))) << c.name << " marks, row " << y << ", scan " << (scan == Scan(labelscan::labelRuns) ? "runs" : "branch-free");
            for (int y = 1; y < c.h - 1; ++y)
                ASSERT_TRUE(std::equal(r.Row(y) + 1, r.Row(y) + c.w - 1, r0.Row(y) + 1))
                    << c.name << " labels, row " << y;
        }
    }
}

} // namespace
