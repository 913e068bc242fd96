/*
 * Checks TyxXWorkbench's thinning and its Hough chain, in part against slow references written out
 * pixel by pixel and in part against small pictures worked out by hand. The thinning tests compare
 * Verduennung with thinReference, which asks einPunktReference whether a pixel may go. The Hough
 * tests follow the data through the chain: HoughTrafo turns edge pixels into votes, HoughHisto
 * sums the columns, Glaettung smooths the sums, LokaMax marks peak columns with INT_MAX, and Suche
 * turns the marked columns into lines.
 */
#include "TyxXWorkbench.h"
#include "WorkbenchTestUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using namespace wbtest;

// ---- Thinning ---------------------------------------------------------------

// The simple-point test written out with the neighbour flags e1..e8.
int einPunktReference(int x, int y, TyxDIBitmap& img, int conn)
{
    // The flags run round the pixel from its right neighbour by way of row y - 1, so odd indices
    // are the direct neighbours and even ones the corners; e[0] is never used. The ring order
    // matters because the count below takes each corner together with the two direct neighbours
    // beside it.
    int e[9];
    e[1] = img.GetPixel(x + 1, y) != 0;
    e[2] = img.GetPixel(x + 1, y - 1) != 0;
    e[3] = img.GetPixel(x, y - 1) != 0;
    e[4] = img.GetPixel(x - 1, y - 1) != 0;
    e[5] = img.GetPixel(x - 1, y) != 0;
    e[6] = img.GetPixel(x - 1, y + 1) != 0;
    e[7] = img.GetPixel(x, y + 1) != 0;
    e[8] = img.GetPixel(x + 1, y + 1) != 0;
    // Each set direct neighbour adds 1, and a full corner triple takes 1 off because the corner
    // joins the two beside it. With only f[1], f[2] and f[3] set the count is 2 - 1 = 1; without
    // f[2] it is 2, and removing the pixel would cut the link between them. The last term closes
    // the ring from f[8] back to f[1].
    auto number = [](const int* f) {
        return f[1] + f[3] + f[5] + f[7] - f[1] * f[2] * f[3] - f[3] * f[4] * f[5] - f[5] * f[6] * f[7] -
               f[7] * f[8] * f[1];
    };
    // Fewer than two set direct neighbours means a line end or a lone pixel, which must stay or
    // lines would shrink away from their ends.
    if (conn == 4)
        return (e[1] + e[3] + e[5] + e[7] >= 2 && number(e) == 1) ? 1 : 0;
    // With 8-connection the corners are links too, so the count is taken over the inverted flags.
    // In the middle of a diagonal line all four direct flags invert to 1 and two corners to 0,
    // giving 4 - 2 = 2, so the pixel stays.
    int sum = 0, inv[9];
    for (int k = 1; k <= 8; ++k) {
        sum += e[k];
        inv[k] = 1 - e[k];
    }
    return (sum >= 2 && number(inv) == 1) ? 1 : 0;
}

// Works in rounds of four passes until a whole round removes nothing. Each pass reads one bitmap
// and writes the other, so its decisions rest on the state before the pass and not on pixels it
// has just removed. After a round without removals both bitmaps hold the same interior, so wb can
// be returned although the last pass wrote t.
std::vector<int> thinReference(TyxDIBitmap& src, int conn)
{
    const int w = src.Width(), h = src.Height();
    TyxDIBitmap wb(w, h), t(src);
    // Passes 0 to 3 take pixels whose neighbour at x - 1, x + 1, y - 1 and y + 1 is empty. Taking
    // one side at a time keeps a line two pixels wide from losing both its halves in one pass.
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    bool removed = true;
    while (removed) {
        removed = false;
        for (int pass = 0; pass < 4; ++pass) {
            TyxDIBitmap& from = pass % 2 == 0 ? t : wb;
            TyxDIBitmap& to = pass % 2 == 0 ? wb : t;
            // The outermost rows and columns are left out because the point test reads all eight
            // neighbours.
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    if (from.GetPixel(x, y) != 0 && from.GetPixel(x + dx[pass], y + dy[pass]) == 0 &&
                        einPunktReference(x, y, from, conn)) {
                        to.SetPixel(x, y, 0);
                        removed = true;
                    } else {
                        // Copying is needed even for unchanged pixels: the bitmaps alternate, so a
                        // pixel left unwritten would show its state from an earlier pass.
                        to.SetPixel(x, y, from.GetPixel(x, y));
                    }
                }
        }
    }
    return Pixels(wb);
}

// The list is ordered by y first and then by x, and expected lists must follow that order.
std::vector<std::pair<int, int>> objectPixels(TyxDIBitmap& img)
{
    std::vector<std::pair<int, int>> v;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (img.GetPixel(x, y))
                v.emplace_back(x, y);
    return v;
}

// Both corners belong to the rectangle, so 2 to 6 gives five pixels a side.
void rectangle(TyxDIBitmap& img, int w, int h, int x0, int y0, int x1, int y1)
{
    img.ReAlloc(w, h);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            img.SetPixel(x, y, 255);
}

// The 5 x 5 square loses one column or row per pass: after the first round 3..5 by 3..5 is left,
// then the x passes take columns 3 and 5. Column 4 stays with rows 3 to 5, since its ends have
// only one neighbour. The line stands upright because the x passes come before the y passes.
TEST(Verduennung, SquareAndRectangleThinToTheirMiddleLine)
{
    for (int conn : {4, 8}) {
        TyxDIBitmap square;
        rectangle(square, 9, 9, 2, 2, 6, 6);
        TyxXWorkbench w;
        w.Verduennung(square, conn);
        EXPECT_EQ(objectPixels(w), (std::vector<std::pair<int, int>>{{4, 3}, {4, 4}, {4, 5}})) << conn;

        TyxDIBitmap rect;
        // Eight by three pixels: one round takes columns 2 and 9 and then rows 2 and 4, which
        // leaves row 3 from x = 3 to 8.
        rectangle(rect, 12, 7, 2, 2, 9, 4);
        w.Verduennung(rect, conn);
        std::vector<std::pair<int, int>> row3;
        for (int x = 3; x <= 8; ++x)
            row3.emplace_back(x, 3);
        EXPECT_EQ(objectPixels(w), row3) << conn;
    }
}

// The three grey values differ, so comparing whole pictures also shows that kept pixels are not
// turned into a single object value.
TEST(Verduennung, ThinLinesAndSinglePixelsStay)
{
    TyxDIBitmap img(12, 12);
    for (int i = 2; i <= 9; ++i) {
        img.SetPixel(i, i + 1, 100); // diagonal
        if (i >= 4)
            img.SetPixel(i, 2, 200); // horizontal line, not touching the diagonal
    }
    img.SetPixel(2, 9, 50); // isolated pixel
    for (int conn : {4, 8}) {
        TyxXWorkbench w;
        w.Verduennung(img, conn);
        EXPECT_EQ(Pixels(w), Pixels(img)) << conn;
    }
}

TEST(Verduennung, MatchesLiteralReferenceOnRandomBlobsAlsoInPlace)
{
    unsigned seed = 77;
    for (int round = 0; round < 8; ++round) {
        TyxDIBitmap img(23, 17);
        // Overlapping filled rectangles with some holes: blobs worth thinning.
        for (int r = 0; r < 5; ++r) {
            seed = seed * 1664525u + 1013904223u;
            // The ranges and the loop limits keep the blobs within x 1..21 and y 1..15, clear of
            // the outermost pixels of the 23 x 17 picture, which thinReference does not work on.
            const int x0 = 1 + (seed >> 8) % 15, y0 = 1 + (seed >> 16) % 10;
            const int x1 = x0 + 1 + (seed >> 20) % 7, y1 = y0 + 1 + (seed >> 24) % 6;
            for (int y = y0; y <= y1 && y < 16; ++y)
                for (int x = x0; x <= x1 && x < 22; ++x)
                    img.SetPixel(x, y, static_cast<BYTE>(100 + r * 30));
        }
        img.SetPixel(1 + round, 8, 0);
        for (int conn : {4, 8}) {
            TyxXWorkbench w;
            w.Verduennung(img, conn);
            const std::vector<int> expect = thinReference(img, conn);
            EXPECT_EQ(Pixels(w), expect) << "round " << round << " conn " << conn;
            // Source and target are one object here, so the operator must not read pixels it has
            // already overwritten.
            TyxXWorkbench self(img);
            self.Verduennung(self, conn);
            EXPECT_EQ(Pixels(self), expect) << "in place, round " << round;
        }
    }
}

// ---- Hough transform -----------------------------------------------------------

std::vector<int> houghReference(TyxDIBitmap& edges, int nT, int nR, int maximum, std::vector<int> acc)
{
    const int h = edges.Height();
    const double dT = 3.141592654 / nT;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < edges.Width(); ++x) {
            if (!edges.GetPixel(x, y))
                continue;
            // The angle is summed up step by step instead of computed as k * dT, because the two
            // round differently and a vote near a row boundary could then land in another row.
            double theta = 0;
            for (int k = 0; k < nT; ++k) {
                const double rho = x * std::cos(theta) + (h - 1 - y) * std::sin(theta);
                // Rows are three units of rho apart, with rho = 0 in row nR / 2, and h - 1 - y
                // makes Y count upwards. The cast cuts towards zero, so a value between -1 and 0
                // still votes in row 0: with nR = 41 and rho = 61, 20 - 20.33 gives row 0.
                const int row = static_cast<int>(nR / 2 - rho / 3);
                // A vote is cast only if the cell stays within the limit afterwards. With a
                // maximum of 20 a cell at 16 goes to 20 and then stops; with a maximum of 3 the
                // bound is -1 and no cell takes a vote.
                if (row >= 0 && row < nR && acc[row * nT + k] <= std::min(maximum, 255) - 4)
                    acc[row * nT + k] += 4;
                theta = theta + dT;
            }
        }
    return acc;
}

TEST(HoughTrafo, MatchesReferenceAndAccumulates)
{
    TyxDIBitmap edges(40, 30);
    unsigned seed = 5;
    for (int i = 0; i < 60; ++i) {
        seed = seed * 1664525u + 1013904223u;
        edges.SetPixel((seed >> 8) % 40, (seed >> 20) % 30, 255);
    }
    for (int i = 0; i < 30; ++i)
        edges.SetPixel(5 + i, 25 - i / 2, 255); // a line to make cells saturate
    TyxXWorkbench acc;
    acc.HoughTrafo(edges, 45, 41, 255);
    std::vector<int> expect = houghReference(edges, 45, 41, 255, std::vector<int>(45 * 41, 0));
    ASSERT_EQ(acc.Width(), 45);
    ASSERT_EQ(acc.Height(), 41);
    EXPECT_EQ(Pixels(acc), expect);
    // A second run adds to the accumulator, limited by the maximum.
    acc.HoughTrafo(edges, 45, 41, 20);
    expect = houghReference(edges, 45, 41, 20, expect);
    EXPECT_EQ(Pixels(acc), expect);
    int top = 0;
    for (int v : Pixels(acc))
        top = v > top ? v : top;
    // Cells that start at 0 hold multiples of 4, and 252 is the last one that a limit of 255
    // allows.
    EXPECT_LE(top, 252);
}

TEST(HoughTrafo, MaximumAboveTheByteRangeStopsAt252)
{
    // One edge pixel at the origin votes the middle row of every column; 70
    // runs would carry a cell past 255 unless the maximum is taken as 255.
    TyxDIBitmap edges(5, 5);
    edges.SetPixel(0, 4, 255);
    // Without the cap at 255 a maximum of 256 would let a cell at 252 take one more vote and reach
    // 256, which a byte cannot hold.
    for (int maximum : {255, 256, 259, 300, 100000}) {
        TyxXWorkbench acc;
        for (int run = 0; run < 70; ++run)
            acc.HoughTrafo(edges, 6, 5, maximum);
        // Row 5 / 2 = 2 is the middle row; 63 runs bring its cells to 252 and the remaining seven
        // change nothing.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(acc.GetPixel(k, 2), 252) << "maximum " << maximum << " column " << k;
    }
}

TEST(HoughTrafo, CornerPixelVotesMiddleRowAndZeroSizesUseEdgeImage)
{
    TyxDIBitmap edges(7, 9);
    edges.SetPixel(0, 8, 255); // x = 0, Y = 0
    TyxXWorkbench acc;
    // A zero for one size is enough to take both from the edge image: the 5 is ignored and the
    // accumulator becomes 7 x 9, with its middle row at 9 / 2 = 4.
    acc.HoughTrafo(edges, 0, 5, 255);
    ASSERT_EQ(acc.Width(), 7);
    ASSERT_EQ(acc.Height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(acc.GetPixel(x, y), y == 4 ? 4 : 0) << x << "," << y;
}

// Scattered edge pixels (`density` in 256) and two lines; the lines put long
// runs of votes into the same cells.
void edgeScene(TyxDIBitmap& img, int w, int h, int density, unsigned seed)
{
    img.ReAlloc(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte of the seed is 0 to 255, so a density of 256 sets every pixel.
            img.SetPixel(x, y, static_cast<int>(seed >> 24) < density ? 255 : 0);
        }
    for (int x = 0; x < w; ++x) {
        // The values 7 and 1 check that any nonzero pixel counts as an edge, not just 255.
        img.SetPixel(x, h / 3, 7);
        img.SetPixel(x, (x / 2) % h, 1);
    }
}

TEST(HoughTrafo, MatchesReferenceOnAwkwardShapes)
{
    struct Case {
        const char* what;
        int w, h, density, nT, nR, maximum;
        unsigned start; // 0: a fresh accumulator, else the seed of its cells
    };
    const Case cases[] = {
        {"positions beyond both ends of the rows", 37, 23, 40, 7, 11, 255, 0},
        {"saturating from earlier votes", 101, 67, 30, 45, 41, 20, 3},
        {"one row full of edge pixels", 130, 3, 256, 181, 301, 256, 5},
        {"one column, a maximum below one vote", 1, 50, 128, 3, 1, 3, 7},
        {"a maximum of 4: empty cells take one vote", 61, 45, 60, 10, 29, 4, 9},
        {"more edge pixels than one gathering holds", 300, 200, 20, 33, 97, 5, 11},
        {"a maximum above the byte range", 257, 255, 3, 180, 250, 100000, 13},
    };
    for (const Case& c : cases) {
        TyxDIBitmap edges;
        edgeScene(edges, c.w, c.h, c.density, c.start + 1);
        TyxXWorkbench acc;
        std::vector<int> start(static_cast<std::size_t>(c.nT) * c.nR, 0);
        // The accumulator gets its final size here, so that HoughTrafo adds to these cells; start
        // is a copy of them taken before the votes.
        if (c.start) {
            Random(acc, c.nT, c.nR, c.start);
            start = Pixels(acc);
        }
        acc.HoughTrafo(edges, c.nT, c.nR, c.maximum);
        EXPECT_EQ(Pixels(acc), houghReference(edges, c.nT, c.nR, c.maximum, start)) << c.what;
    }
}

TEST(HoughTrafo, OwnEdgeImageSeesTheVotesOfTheRowsAbove)
{
    // Worked in place: a row's edge pixels are taken before it votes, so the
    // votes that reach rows further down make edge pixels there.
    for (int maximum : {255, 40}) {
        // The scene has the size of the accumulator, so one bitmap can serve as both.
        const int nT = 29, nR = 31;
        TyxXWorkbench acc;
        edgeScene(acc, nT, nR, 25, 17);
        std::vector<int> cells = Pixels(acc);
        const double dT = 3.141592654 / nT;
        for (int y = 0; y < nR; ++y) {
            // The row is listed before any vote is cast, since votes may land in the row itself
            // and must not create new edge pixels there.
            std::vector<int> xs;
            for (int x = 0; x < nT; ++x)
                if (cells[y * nT + x])
                    xs.push_back(x);
            double theta = 0;
            for (int k = 0; k < nT; ++k) {
                for (int x : xs) {
                    const double rho = x * std::cos(theta) + (nR - 1 - y) * std::sin(theta);
                    const int row = static_cast<int>(nR / 2 - rho / 3);
                    if (row >= 0 && row < nR && cells[row * nT + k] <= std::min(maximum, 255) - 4)
                        cells[row * nT + k] += 4;
                }
                theta = theta + dT;
            }
        }
        acc.HoughTrafo(acc, nT, nR, maximum);
        EXPECT_EQ(Pixels(acc), cells) << "maximum " << maximum;
    }
}

TEST(HoughChain, HistoSmoothingAndPeaks)
{
    TyxXWorkbench acc(4, 3);
    const int cells[3][4] = {{101, 100, 255, 0}, {200, 0, 255, 150}, {0, 0, 255, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            acc.SetPixel(x, y, static_cast<BYTE>(cells[y][x]));
    TyxXWorkbench pic;
    int sums[4];
    pic.HoughHisto(acc, sums, 5);
    // The sums fit cells above 100 counted as v / 50 and the others as 0: 101 and 200 give 2 + 4 =
    // 6, 100 gives 0, three times 255 gives 15, and 150 gives 3.
    EXPECT_EQ(std::vector<int>(sums, sums + 4), (std::vector<int>{6, 0, 15, 3}));
    ASSERT_EQ(pic.Width(), 4);
    ASSERT_EQ(pic.Height(), 5);
    // Bars of sums[i] + 1 pixels from the bottom, limited to the picture.
    EXPECT_EQ(Pixels(pic), (std::vector<int>{253, 0, 253, 0,   //
                                             253, 0, 253, 253, //
                                             253, 0, 253, 253, //
                                             253, 0, 253, 253, //
                                             253, 253, 253, 253}));

    int smooth[4];
    TyxXWorkbench bars(4, 6);
    bars.Glaettung(sums, smooth);
    // Cyclic: i = 0 uses s[2], s[3], 3 s[0], s[1], s[2].
    EXPECT_EQ(smooth[0], (15 + 3 + 18 + 0 + 15) / 7);
    // With four columns i - 2 and i + 2 are the same column, so its sum enters twice.
    EXPECT_EQ(smooth[1], (3 + 6 + 0 + 15 + 3) / 7);
    EXPECT_EQ(smooth[2], (6 + 0 + 45 + 3 + 6) / 7);
    EXPECT_EQ(smooth[3], (0 + 15 + 9 + 6 + 0) / 7);
    EXPECT_EQ(bars.GetPixel(1, 5), 255);
    EXPECT_EQ(bars.GetPixel(1, 1), 0);

    TyxXWorkbench narrow(3, 2);
    // The literal is split after \xDF because the following e is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(Caught([&] { narrow.Glaettung(sums, smooth); }),
              "TyxXWorkbench::Glaettung|[Gr\xF6\xDF" "e der Bitmap ist in X-Richtung < 4]");
    int marks[4];
    EXPECT_EQ(Caught([&] { narrow.LokaMax(smooth, marks); }),
              "TyxXWorkbench::LokaMax|[Gr\xF6\xDF" "e der Bitmap ist in X-Richtung < 4]");
}

TEST(HoughChain, LokaMaxMarksOnePeakPerClosedHill)
{
    const int s[10] = {0, 5, 9, 5, 0, 0, 7, 8, 0, 0};
    TyxXWorkbench pic(10, 4);
    int marks[10];
    // The cast only fits the int* parameter; s is a const array, so LokaMax must do no more than
    // read it.
    pic.LokaMax(const_cast<int*>(s), marks);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(marks[i], (i == 2 || i == 7) ? INT_MAX : 0) << i;
    EXPECT_EQ(pic.GetPixel(2, 3), 254);
    EXPECT_EQ(pic.GetPixel(7, 3), 254);

    // With nine columns the second hill falls to 0 only in the last column and gets no mark; with
    // ten one more zero follows and it does.
    TyxXWorkbench nine(9, 4);
    nine.LokaMax(const_cast<int*>(s), marks);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(marks[i], i == 2 ? INT_MAX : 0) << i;
}

TEST(HoughChain, SucheTakesThreeStrongestCellsAsLines)
{
    TyxXWorkbench acc(4, 20);
    acc.SetPixel(1, 10, 40);
    acc.SetPixel(3, 2, 9);
    acc.SetPixel(3, 15, 30);
    acc.SetPixel(3, 7, 30);
    acc.SetPixel(3, 18, 12);
    // INT_MAX is the mark LokaMax sets. Each marked column can give up to three lines, hence six
    // entries for two marks.
    int marks[4] = {0, INT_MAX, 0, INT_MAX};
    tagVEKTOR lines[6] = {};
    acc.Suche(marks, lines);
    // Column 1: rows 10, 0 and 0 are picked, giving the lines of rows 0 and 10.
    EXPECT_EQ(acc.GetPixel(1, 10), 253);
    EXPECT_EQ(acc.GetPixel(1, 0), 253);
    // Column j stands for the angle j * pi / width. A line's w is 3 * (row - height / 2), which is
    // -rho of the voting formula, so x * X + y * Y + w = 0 holds on the line.
    const double t1 = 3.141592654 / 4, t3 = 3 * 3.141592654 / 4;
    EXPECT_EQ(lines[0].index, 1);
    EXPECT_DOUBLE_EQ(lines[0].w, 3.0 * (0 - 10));
    EXPECT_DOUBLE_EQ(lines[0].x, std::cos(t1));
    EXPECT_DOUBLE_EQ(lines[0].y, std::sin(t1));
    EXPECT_EQ(lines[1].index, 1);
    EXPECT_DOUBLE_EQ(lines[1].w, 0.0);
    // Column 3: 30 at row 7 (first of equals), 30 at row 15, then 12 at row 18.
    EXPECT_EQ(lines[2].index, 3);
    EXPECT_DOUBLE_EQ(lines[2].w, 3.0 * (7 - 10));
    EXPECT_DOUBLE_EQ(lines[2].x, std::cos(t3));
    EXPECT_DOUBLE_EQ(lines[3].w, 3.0 * (15 - 10));
    EXPECT_DOUBLE_EQ(lines[4].w, 3.0 * (18 - 10));
    // The fourth strongest cell of column 3 is not picked and keeps its value, while picked cells
    // become 253.
    EXPECT_EQ(acc.GetPixel(3, 2), 9);
}

TEST(Marke, PlusShapeInsideFrameOnly)
{
    TyxXWorkbench w(5, 6);
    w.Marke(1, 4, 9);
    EXPECT_EQ(Pixels(w), (std::vector<int>{0, 0, 0, 0, 0, //
                                           0, 0, 0, 0, 0, //
                                           0, 0, 0, 0, 0, //
                                           0, 9, 0, 0, 0, //
                                           9, 9, 9, 0, 0, //
                                           0, 9, 0, 0, 0}));
    const std::string err = "TyxXWorkbench::Marke|Koordinate liegt au\xDF" "erhalb der Bildmatrix.";
    // The centre must leave room for all four arms: in a 5 x 6 picture x may be 1 to 3 and y 1 to
    // 4.
    EXPECT_EQ(Caught([&] { w.Marke(0, 5, 1); }), err);
    EXPECT_EQ(Caught([&] { w.Marke(3, 5, 1); }), err);
    EXPECT_EQ(Caught([&] { w.Marke(4, 2, 1); }), err);
}

} // namespace

namespace {

using namespace wbtest;

// A band of three rows (Y = 29..31) through the whole image, run through
// the whole chain: the search must come back with lines of angle 90 degrees
// at a distance of about 30.
TEST(HoughChain, BandIsFoundAsHorizontalLines)
{
    // Column 16 of 32 is 90 degrees and the middle row is 32. There Y = 29 and 30 vote in row 22
    // and Y = 31 in row 21, giving w = -30 and -33.
    const int n = 64, nT = 32, nR = 64;
    TyxDIBitmap edges(n, n);
    for (int Y = 29; Y <= 31; ++Y)
        for (int x = 0; x < n; ++x)
            edges.SetPixel(x, n - 1 - Y, 255);
    TyxXWorkbench acc, pic;
    acc.HoughTrafo(edges, nT, nR, 255);
    std::vector<int> sums(nT), smooth(nT), marks(nT);
    // HoughHisto must come first, as it gives pic the accumulator's width, which the next two
    // calls work with. Suche goes back to acc, where the votes are.
    pic.HoughHisto(acc, sums.data(), 40);
    pic.Glaettung(sums.data(), smooth.data());
    pic.LokaMax(smooth.data(), marks.data());
    int marked = 0;
    for (int j = 0; j < nT; ++j)
        if (marks[j] == INT_MAX) {
            ++marked;
            EXPECT_NEAR(j, nT / 2, 1) << "peak column";
        }
    ASSERT_GE(marked, 1);
    std::vector<tagVEKTOR> lines(3 * static_cast<std::size_t>(marked));
    acc.Suche(marks.data(), lines.data());
    // The band's own cells, plus the row-0 filler when a column has fewer
    // than three nonzero cells.
    int near = 0;
    for (const tagVEKTOR& l : lines) {
        if (l.w == 3.0 * (0 - nR / 2) && l.index == 0 && l.x == 0.0)
            continue; // an entry the search did not fill
        EXPECT_NEAR(l.index, nT / 2, 1);
        EXPECT_NEAR(l.y, 1.0, 0.02);
        if (l.w == 3.0 * (0 - nR / 2))
            continue;
        EXPECT_NEAR(-l.w, 30.0, 3.0) << "rho of the line";
        ++near;
    }
    EXPECT_GE(near, 2);
}

} // namespace

namespace {

using namespace wbtest;

TEST(Geraden, DrawsNineLinesInNormalForm)
{
    // Entry 0: the horizontal line Y = 30 (index 16 of 32: 90 degrees); entry
    // 1: the vertical line X = 5 (index 0). The other seven repeat entry 1.
    tagVEKTOR lines[9];
    // The fields are x, y, w and index, so this entry reads 0 * X + 1 * Y - 30 = 0.
    lines[0] = tagVEKTOR{0.0, 1.0, -30.0, 16};
    for (int i = 1; i < 9; ++i)
        lines[i] = tagVEKTOR{1.0, 0.0, -5.0, 0};
    TyxXWorkbench img(40, 50);
    img.Geraden(lines, 32, 200);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool on = (y == 50 - 1 - 30) || x == 5;
            ASSERT_EQ(img.GetPixel(x, y), on ? 200 : 0) << x << "," << y;
        }
    // Valid indices are 0 to nTheta - 1, so 32 is the first one refused.
    lines[4].index = 32; // not below nTheta
    EXPECT_EQ(Caught([&] { img.Geraden(lines, 32, 1); }), "TyxXWorkbench::Gerade|[Falscher Parameter! phi >= rad]");
}

} // namespace
