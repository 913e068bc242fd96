// The sample data the lessons open: complete, reproducible, readable by the
// library's own readers, and showing what each lesson needs to show.
#include "TyxApplication.h"
#include "TyxDIBitmap.h"
#include "TyxWorkbench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Must match the generator's output exactly: the first test looks for each name and also compares
// the number of files in the folder with the length of this list.
const char* const kFiles[] = {"BUS128.BMP",   "muenzen.bmp",          "zellen.bmp", "haus.bmp",
                              "zahnrad.bmp",  "zahnrad_rauschen.bmp", "kante.bmp",  "fertigng.bmp",
                              "welle.bmp",    "ZHK.ASC",              "rangfolge.asc", "faltung.asc",
                              "MULTCOL4.PAL", "punkte.dat"};

// The build's DATEN: students may edit its files, so the checks below read a
// freshly generated copy and only ask the build's folder for completeness.
std::string builtPath(const char* name) { return std::string(QUOL_BINARY_DIR) + "/run/DATEN/" + name; }

// Valid only between SetUpTestSuite and TearDownTestSuite. datenPath dereferences it, so it can be
// used in SampleData tests but not in the plain TEST at the end.
QTemporaryDir* g_fresh = nullptr;
std::string datenPath(const char* name) { return (g_fresh->path() + "/" + name).toStdString(); }

// Runs the generator into a fresh folder; fails the test when it does not finish.
void generateInto(const QString& folder)
{
    QProcess generator;
    generator.start(QString(QUOL_BINARY_DIR) + "/tools/make_daten/make_daten", {folder});
    ASSERT_TRUE(generator.waitForFinished(60000)) << "make_daten did not finish within 60 s";
    // Checked before the exit code, which means something only if the process was not ended by a
    // crash.
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
}

class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One generated copy serves the whole suite, so the tests must treat it as read-only.
        g_fresh = new QTemporaryDir;
        ASSERT_TRUE(g_fresh->isValid());
        generateInto(g_fresh->path());
    }
    static void TearDownTestSuite()
    {
        delete g_fresh;
        g_fresh = nullptr;
    }
    // With reporting off, a failing reader does not throw through Error but hands back its result,
    // which read() compares with 1.
    void SetUp() override { TyxApplication::bReportErr = 0; }
    void TearDown() override { TyxApplication::bReportErr = 0; }

    // Returns the image even when reading failed, because an ASSERT cannot be used in a function
    // with a return value. The failure is noted, and the caller's checks of size and content
    // follow.
    static TyxDIBitmap read(const char* name)
    {
        TyxDIBitmap image;
        const std::string path = datenPath(name);
        // The last three letters choose the reader: BMP and bmp go to ReadBmp, everything else to
        // ReadAsc.
        const std::string suffix = path.substr(path.size() - 3);
        const int ok = (suffix == "BMP" || suffix == "bmp") ? image.ReadBmp(path.c_str()) : image.ReadAsc(path.c_str());
        EXPECT_EQ(ok, 1) << name << " cannot be read";
        return image;
    }
};

// Connected regions of the pixels for which `inRegion` holds, with 4 or 8 neighbours.
template <typename Pred>
int countRegions(TyxDIBitmap& image, Pred inRegion, bool eightNeighbours)
{
    // A flood fill with its own stack instead of recursion, so a large region cannot exhaust the
    // call stack. The scan finds the first unseen pixel of a region, counts it once and then marks
    // everything connected with it.
    const int w = image.Width(), h = image.Height();
    std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
    int regions = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[y * w + x] || !inRegion(image.GetPixel(x, y)))
                continue;
            ++regions;
            stack.assign(1, {x, y});
            seen[y * w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Skips the pixel itself and, with 4 neighbours, the diagonal steps. Two
                        // pixels touching only at a corner are thus one region with 8 neighbours
                        // and two with 4.
                        if ((dx == 0 && dy == 0) || (!eightNeighbours && dx != 0 && dy != 0))
                            continue;
                        const int nx = px + dx, ny = py + dy;
                        // The bounds come first: only then may the index and the pixel be read.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] ||
                            !inRegion(image.GetPixel(nx, ny)))
                            continue;
                        // Marked when pushed, not when popped, so that no pixel is put on the
                        // stack twice by different neighbours.
                        seen[ny * w + nx] = 1;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return regions;
}

} // namespace

TEST_F(SampleData, GeneratorWritesEveryFileAndTheSameBytesEachTime)
{
    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());
    generateInto(second.path() + "/nested/DATEN"); // makes its folder
    for (const char* name : kFiles) {
        QFile a(datenPath(name).c_str()), b(second.path() + "/nested/DATEN/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << name;
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = a.readAll();
        // Two empty files would also be equal, so the size is checked apart from the comparison.
        EXPECT_GT(bytes.size(), 0) << name;
        EXPECT_EQ(bytes, b.readAll()) << name << " differs between two runs";
        EXPECT_TRUE(QFile::exists(builtPath(name).c_str())) << name << " missing in the build's DATEN";
    }
    // Catches files the generator writes in addition to the list.
    EXPECT_EQ(QDir(g_fresh->path()).entryList(QDir::Files).size(), static_cast<int>(std::size(kFiles)));
}

TEST_F(SampleData, GeneratorWithoutFolderFails)
{
    QProcess generator;
    generator.start(QString(QUOL_BINARY_DIR) + "/tools/make_daten/make_daten", {});
    ASSERT_TRUE(generator.waitForFinished(60000)) << "make_daten did not finish within 60 s";
    EXPECT_NE(generator.exitCode(), 0);
}

TEST_F(SampleData, GreyImagesHaveTheirSizesAndUseTheGreyRange)
{
    struct Case {
        const char* name;
        int cx, cy;
    };
    const Case cases[] = {{"BUS128.BMP", 128, 96},  {"muenzen.bmp", 256, 192}, {"zellen.bmp", 128, 128},
                          {"haus.bmp", 160, 120},   {"zahnrad.bmp", 192, 192}, {"zahnrad_rauschen.bmp", 192, 192},
                          {"kante.bmp", 64, 48},    {"fertigng.bmp", 256, 192}, {"welle.bmp", 128, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TyxDIBitmap image = read(c.name);
        ASSERT_EQ(image.Width(), c.cx);
        ASSERT_EQ(image.Height(), c.cy);
        BYTE r, g, b;
        // One sample stands for the grey palette: index 200 has to be the colour (200, 200, 200),
        // so the pixel values can be read as brightness.
        image.GetPalIndexRGB(200, r, g, b);
        EXPECT_TRUE(r == 200 && g == 200 && b == 200) << "grey palette expected";
        // Started at the opposite ends, so the first pixel sets both.
        int lo = 255, hi = 0;
        for (int y = 0; y < c.cy; ++y)
            for (int x = 0; x < c.cx; ++x) {
                lo = std::min<int>(lo, image.GetPixel(x, y));
                hi = std::max<int>(hi, image.GetPixel(x, y));
            }
        EXPECT_GE(hi - lo, 150) << "a picture worth thresholding spans most of the grey range";
    }
}

TEST_F(SampleData, BusFallsApartIntoSeveralObjectsAtThreshold155)
{
    TyxDIBitmap bus = read("BUS128.BMP");
    const int objects = countRegions(bus, [](int v) { return v > 155; }, true);
    EXPECT_GE(objects, 5);
    EXPECT_LE(objects, 30) << "noise must not break the objects up";
}

TEST_F(SampleData, ShaftIsOneBrightPieceWithOneHoleClearOfTheBorder)
{
    TyxDIBitmap shaft = read("welle.bmp");
    const int w = shaft.Width(), h = shaft.Height();
    // Starts as an empty box, with minimum above maximum, so the first bright pixel sets all four
    // sides.
    int xmin = w, xmax = -1, ymin = h, ymax = -1;
    std::vector<int> histogram(256, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = shaft.GetPixel(x, y);
            ++histogram[v];
            if (v > 128) {
                xmin = std::min(xmin, x), xmax = std::max(xmax, x);
                ymin = std::min(ymin, y), ymax = std::max(ymax, y);
            }
        }
    EXPECT_EQ(countRegions(shaft, [](int v) { return v > 128; }, true), 1);
    // The object is counted with 8 neighbours, the background with 4. With 8 for both, a hole
    // touching the outside only across a corner would merge with it.
    EXPECT_EQ(countRegions(shaft, [](int v) { return v <= 128; }, false), 2) << "background and one hole";
    EXPECT_GE(xmin, 10);
    EXPECT_GE(ymin, 10);
    EXPECT_LT(xmax, w - 10);
    EXPECT_LT(ymax, h - 10);

    // The automatic threshold of the inspection lesson: the flattest 4-value
    // step of the cumulative histogram between the darkest 1100 pixels and
    // the brightest 4 %. It must fall into the gap between the two groups.
    std::vector<int> cumu(256, 0);
    // cumu[v] is the number of pixels with a value up to v, so cumu[v + 4] - cumu[v] counts those
    // from v + 1 to v + 4.
    for (int v = 0, sum = 0; v < 256; ++v)
        cumu[v] = sum += histogram[v];
    // For the 128 x 96 shaft this is 12288 * 0.96 = 11796.48, cut to 11796.
    const int limit = static_cast<int>(w * h * 0.96);
    int best = 0, minSlope = 1000;
    // Ending at 250 keeps v + 4 inside the table. The strict comparison keeps the first of several
    // equally flat steps, and the start value 1000 rules out any step with that many pixels.
    for (int v = 0; v <= 250; ++v) {
        const int slope = cumu[v + 4] - cumu[v];
        if (cumu[v] > 1100 && cumu[v] < limit && slope < minSlope)
            minSlope = slope, best = v;
    }
    const int t = best + 3;
    int darkMax = 0, brightMin = 255;
    for (int v = 0; v < 256; ++v)
        if (histogram[v]) {
            // Values rise, so darkMax ends as the highest used value up to 128, while brightMin is
            // taken only once, at the lowest used value above it.
            if (v <= 128)
                darkMax = v;
            else if (brightMin == 255)
                brightMin = v;
        }
    // A threshold t keeps values up to t dark and those above it bright. It may therefore equal
    // the darkest group's maximum, but not the bright group's minimum.
    EXPECT_GE(t, darkMax);
    EXPECT_LT(t, brightMin);
}

// The inspection lesson's disturbance search on the shaft: a closing (two
// dilations, two erosions) fills the hole, so the normalised difference is 0
// exactly on the hole's pixels, and the hole is more than one isolated pixel.
TEST_F(SampleData, ClosingFindsTheShaftsHoleAndNothingElse)
{
    TyxDIBitmap shaft = read("welle.bmp");
    const int w = shaft.Width(), h = shaft.Height();
    // The shaft as a two-valued image, 200 on bright pixels and 0 elsewhere, with the outermost
    // rows and columns forced to 0.
    TyxWorkbench inner(w, h);
    int holePixels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool interior = x > 0 && y > 0 && x < w - 1 && y < h - 1;
            inner.SetPixel(x, y, interior && shaft.GetPixel(x, y) > 128 ? 200 : 0);
        }
    TyxWorkbench c1, c2, c3, c4, difference;
    // Rank 8 gives the dilation and rank 0 the erosion, as the largest and smallest of nine sorted
    // values. The dilations must come first; the other way round would be an opening, which
    // removes bright specks and leaves the hole.
    c1.Rang_Op(inner, 8);
    c2.Rang_Op(c1, 8);
    c3.Rang_Op(c2, 0);
    c4.Rang_Op(c3, 0);
    // In the filled hole inner is 0 and c4 is 200, elsewhere the two agree. The hole's difference
    // of -200 is thus the lowest value, and scaling maps it to 0.
    difference.Sub_Pic(inner, c4, SUB_SCALE);
    int zeros = 0, isolated = 0;
    // Leaves out the border, so that all four neighbours read below exist.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            if (difference.GetPixel(x, y) != 0)
                continue;
            ++zeros;
            // Adds 1 for a zero pixel whose four direct neighbours are all non-zero, that is, for
            // a hole of a single pixel.
            isolated += difference.GetPixel(x, y - 1) && difference.GetPixel(x - 1, y) &&
                        difference.GetPixel(x + 1, y) && difference.GetPixel(x, y + 1);
            // Counts the zeros that were dark in the original. Equality with zeros below means
            // that no bright pixel was flagged.
            holePixels += shaft.GetPixel(x, y) <= 128;
        }
    EXPECT_GT(zeros, 1);
    EXPECT_EQ(isolated, 0);
    EXPECT_EQ(holePixels, zeros) << "only the hole differs after the closing";
    EXPECT_LE(zeros, 16);
}

TEST_F(SampleData, LabelImageHoldsAUAndADiagonalLine)
{
    TyxDIBitmap labels = read("ZHK.ASC");
    const int w = labels.Width(), h = labels.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = labels.GetPixel(x, y);
            // ASSERT, because one wrong value makes the region counts below meaningless; it also
            // avoids a message for every pixel.
            ASSERT_TRUE(v == 0 || v == 255) << "at " << x << "," << y;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                EXPECT_EQ(v, 0) << "border at " << x << "," << y;
            }
        }
    const auto object = [](int v) { return v == 255; };
    const int n8 = countRegions(labels, object, true);
    const int n4 = countRegions(labels, object, false);
    EXPECT_EQ(n8, 3) << "U, diagonal line, block";
    // A diagonal of k pixels is one region with 8 neighbours and k with 4, so it adds k - 1. The
    // margin of 4 is reached by a line of 5 pixels.
    EXPECT_GE(n4, n8 + 4) << "the diagonal line falls apart into single pixels with 4 neighbours";

    // The U: two arms that are separate in their top rows and joined below.
    int runsInTopRow = 0;
    // Counts the starts of runs in row 2: an object pixel with background to its left. Each arm of
    // the U gives one start; a closed bar would give 1 in all.
    for (int x = 1; x < 9; ++x)
        runsInTopRow += labels.GetPixel(x, 2) == 255 && labels.GetPixel(x - 1, 2) == 0;
    EXPECT_EQ(runsInTopRow, 2);
}

TEST_F(SampleData, SmallAsciiImagesAreReadable)
{
    for (const char* name : {"rangfolge.asc", "faltung.asc"}) {
        SCOPED_TRACE(name);
        TyxDIBitmap image = read(name);
        EXPECT_EQ(image.Width(), 12);
        EXPECT_EQ(image.Height(), 10);
        EXPECT_GT(countRegions(image, [](int v) { return v > 100; }, true), 0);
    }
}

TEST_F(SampleData, LabelPaletteIsBlackForZeroAndDistinctElsewhere)
{
    // The image only carries the palette; its single pixel is not looked at.
    TyxDIBitmap image(1, 1);
    ASSERT_EQ(image.ReadPal(datenPath("MULTCOL4.PAL").c_str()), 1);
    BYTE r, g, b;
    image.GetPalIndexRGB(0, r, g, b);
    EXPECT_EQ(r + g + b, 0);
    // Begins with the black of entry 0, so entry 1 is compared with the background too.
    // Neighbouring entries matter because regions are numbered in sequence: the distance sums the
    // three channel differences, so (255, 0, 0) and (0, 255, 0) are 510 apart.
    int prev[3] = {0, 0, 0};
    for (int i = 1; i < 256; ++i) {
        image.GetPalIndexRGB(i, r, g, b);
        EXPECT_GE(r + g + b, 128) << "entry " << i << " is too dark to see on black";
        const int distance = std::abs(r - prev[0]) + std::abs(g - prev[1]) + std::abs(b - prev[2]);
        EXPECT_GE(distance, 100) << "entries " << i - 1 << " and " << i << " look alike";
        prev[0] = r, prev[1] = g, prev[2] = b;
    }
}

TEST_F(SampleData, PointFileHoldsTheSquareAndItsReferencePoint)
{
    std::ifstream in(datenPath("punkte.dat"));
    ASSERT_TRUE(in.good());
    std::vector<double> values;
    // Reads until a value cannot be extracted, so text in the file would end the list early and
    // fail the comparison.
    for (double v; in >> v;)
        values.push_back(v);
    // Five groups of three, each x, y and 1: the reference point (0, 0), then the corners (10,
    // 10), (50, 10), (50, 50) and (10, 50). Small whole numbers are exact as double, so a plain
    // comparison will do.
    const std::vector<double> expected = {0, 0, 1, 10, 10, 1, 50, 10, 1, 50, 50, 1, 10, 50, 1};
    EXPECT_EQ(values, expected);
}

// A plain TEST: it reads the built help file and needs no generated data.
TEST(HelpFile, LiesAboveTheProgramsAndExplainsEveryLesson)
{
    QFile help(QString(QUOL_PROGRAM_DIR) + "/../tyx.hlp");
    ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << "tyx.hlp missing beside the programs' folder";
    const QString text = QString::fromUtf8(help.readAll());
    for (const char* topic : {"ControlPad", "TyxMain", "binarisierung_demo", "linear_demo", "transform2d_demo",
                              "faltung_demo", "rangfolge_demo", "zhk_demo", "fertigung_demo"})
        EXPECT_TRUE(text.contains(topic)) << topic;
    EXPECT_TRUE(text.contains(QString::fromUtf8("Schwelle"))) << "German text expected";
}
