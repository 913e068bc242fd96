// The histogram: counts and running sums, smoothing, the drawing with its
// grid and bar rules, the cumulative overlay, and the two .his listings.
#include "ScriptedUser.h"
#include "Text.h"
#include "WorkbenchTestUtil.h"

#include <QFileDialog>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace wbtest;

namespace {

// Column x of the picture, bottom row first, as palette indices.
std::vector<int> ColumnUp(TyxDIBitmap& img, int x, int n)
{
    // Picture row 0 is at the top, so k = 1 reads row 255. n may be at most 256, or the row index
    // would turn negative.
    std::vector<int> v;
    for (int k = 1; k <= n; ++k)
        v.push_back(img.GetPixel(x, 256 - k));
    return v;
}

std::string ReadAll(const std::filesystem::path& p)
{
    // Binary mode keeps the \r\n pairs intact, which the listings are compared with. A file that
    // cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the running test its own folder, named after suite and test, and deletes it at the end of
// the scope. It must be created inside a test body, because current_test_info() is null outside a
// running test.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::path(QUOL_BINARY_DIR) / "test-tmp" /
               (std::string(info->test_suite_name()) + "." + info->name());
        // Clears what an aborted earlier run may have left, so that checks on the folder's
        // contents start from nothing.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(Histogram, CountsCumulativeAndPalette)
{
    ReportScope off(0);
    TyxDIBitmap img;
    Fill(img, {{0, 0}, {0, 255}});
    TyxHistogramm h;
    EXPECT_EQ(h.Width(), 256);
    EXPECT_EQ(h.Height(), 256);
    h.Calc_Histo(img);
    EXPECT_EQ(h[0], 3u);
    EXPECT_EQ(h.GetValue_Histo(255), 1u);
    for (int v = 1; v < 255; ++v)
        ASSERT_EQ(h[static_cast<BYTE>(v)], 0u);
    EXPECT_EQ(h(0), 0); // Calc_Histo leaves the running sums alone
    // The sums run upwards from grey 0: the three black pixels keep the sum at 3 up to 254, and
    // the white one raises it to 4 at 255.
    h.Calc_Cumu();
    for (int v = 0; v < 255; ++v)
        ASSERT_EQ(h.GetValue_Cumu(static_cast<BYTE>(v)), 3);
    EXPECT_EQ(h(255), 4);

    const int expected[7][3] = {{255, 255, 255}, {0, 100, 0}, {0, 200, 0}, {200, 0, 0},
                                {200, 100, 0},   {200, 200, 0}, {0, 0, 0}};
    for (int i = 0; i < 7; ++i) {
        BYTE r, g, b;
        h.GetPalIndexRGB(i, r, g, b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{expected[i][0], expected[i][1], expected[i][2]})) << i;
    }
    BYTE r, g, b;
    h.GetPalIndexRGB(7, r, g, b);
    EXPECT_EQ(r, 7);

    // Counts and running sums must both travel with a copy, so the copy is read through both
    // operators.
    TyxHistogramm copy(h);
    EXPECT_EQ(copy[0], 3u);
    EXPECT_EQ(copy(255), 4);
    TyxHistogramm assigned;
    assigned = h;
    EXPECT_EQ(assigned(254), 3);
}

TEST(Histogram, DrawingOfTheSmallHistogram)
{
    ReportScope off(0);
    TyxDIBitmap img;
    Fill(img, {{0, 0}, {0, 255}});
    TyxHistogramm h;
    h.Calc_Histo(img);
    h.Create_Histo(128);
    // Grid rows 255..252 in black; bar 0: three pixels of index 1 over it;
    // bar 255: one pixel of index 2.
    EXPECT_EQ(ColumnUp(h, 0, 5), (std::vector<int>{1, 1, 1, 6, 0}));
    EXPECT_EQ(ColumnUp(h, 255, 5), (std::vector<int>{2, 6, 6, 6, 0}));
    EXPECT_EQ(ColumnUp(h, 100, 5), (std::vector<int>{6, 6, 6, 6, 0}));
    EXPECT_EQ(h.GetPixel(100, 0), 0);

    // A grey value equal to the argument is drawn in index 2, a smaller one in index 1. Thus 0
    // turns even bar 0 to index 2, while 255 leaves index 2 to bar 255.
    h.Create_Histo(0);
    EXPECT_EQ(h.GetPixel(0, 255), 2);
    h.Create_Histo(255);
    EXPECT_EQ(h.GetPixel(0, 255), 1);
    EXPECT_EQ(h.GetPixel(255, 255), 2);

    // Cumulative overlay over the drawn picture: s = 1, top line at 252 in 5,
    // and +3 under the curve (3 pixels for 0..254, 4 for 255).
    h.Create_Histo(128);
    // The overlay adds to the pixels already drawn, so Create_Histo has to come first. In column 0
    // the bar pixels become 1 + 3 = 4; in column 100 the grid becomes 6 + 3 = 9. In column 255 the
    // sum of 4 also reaches the line at row 252, giving 5 + 3 = 8.
    h.Calc_Cumu();
    h.Create_Cumu();
    EXPECT_EQ(ColumnUp(h, 0, 5), (std::vector<int>{4, 4, 4, 5, 0}));
    EXPECT_EQ(ColumnUp(h, 100, 5), (std::vector<int>{9, 9, 9, 5, 0}));
    EXPECT_EQ(ColumnUp(h, 255, 5), (std::vector<int>{5, 9, 9, 8, 0}));
}

TEST(Histogram, BarScaleAndMinimumBar)
{
    ReportScope off(0);
    TyxHistogramm h;
    TyxDIBitmap img(300, 1);
    h.Calc_Histo(img); // 300 times grey 0; the grid is drawn from this size
    // Sets a count directly, without a matching pixel in the image, to get a bar shorter than one
    // scaled pixel.
    h.SetValue_Histo(7, 1);
    h.Create_Histo(0);
    int bar0 = 0, bar7 = 0;
    // Threshold 0 puts both bars in index 2, so counting that index over the whole column measures
    // their height: 300 / 2 = 150 pixels for grey 0.
    for (int k = 1; k <= 256; ++k) {
        bar0 += h.GetPixel(0, 256 - k) == 2;
        bar7 += h.GetPixel(7, 256 - k) == 2;
    }
    EXPECT_EQ(bar0, 150); // s = 2
    EXPECT_EQ(bar7, 1);   // 1 / 2 still shows one pixel
}

TEST(Histogram, CumulativeOverUndrawnPictureDrawsItsGrid)
{
    ReportScope off(0);
    TyxHistogramm h;
    // Equal sums give a curve of the same height in every column, so a single column is enough to
    // check. No Create_Histo has run, so the overlay has to supply the grid itself.
    for (int v = 0; v < 256; ++v)
        h.SetValue_Cumu(static_cast<BYTE>(v), 1000);
    h.Create_Cumu();
    // s = 1000/256 + 1 = 4, top = 250: line at row 6, grid every (100 / 4) = 25 rows.
    EXPECT_EQ(h.GetPixel(3, 6), 5 + 3);
    // Row 31 is 25 rows below the line at 6, hence a grid row. Row 5 lies above the curve and
    // stays 0, while row 255 shows the plain background raised by 3.
    EXPECT_EQ(h.GetPixel(3, 31), 6 + 3);
    EXPECT_EQ(h.GetPixel(3, 5), 0);
    EXPECT_EQ(h.GetPixel(3, 255), 3);
}

TEST(Histogram, SmoothingUsesTheOldCounts)
{
    TyxHistogramm h;
    h.SetValue_Histo(1, 3);
    h.SetValue_Histo(255, 9);
    h.SetValue_Histo(254, 3);
    // Inner values become the truncated mean of themselves and both neighbours, and the two ends
    // keep their counts. h[2] exposes the use of old counts: (3 + 0 + 0) / 3 = 1, while the
    // already smoothed h[1] would give 1 / 3 = 0. At the upper end, h[254] is (0 + 3 + 9) / 3 = 4.
    h.Smooth_Histo();
    EXPECT_EQ(h[0], 0u);
    EXPECT_EQ(h[1], 1u);
    EXPECT_EQ(h[2], 1u);
    EXPECT_EQ(h[3], 0u);
    EXPECT_EQ(h[253], 1u);
    EXPECT_EQ(h[254], 4u);
    EXPECT_EQ(h[255], 9u);
}

TEST(Histogram, ListingsLetterForLetter)
{
    TempDir dir;
    ReportScope off(0);
    TyxHistogramm h;
    const std::string name = (dir.path / "leer.his").string();
    h.Print_Histo(name.c_str());
    const std::string text = ReadAll(dir.path / "leer.his");
    std::string expected = "\r\n   Histogramm-Datei:" + name + "\r\n\r\n" +
                           "   |      0     1     2     3     4     5     6     7     8     9\r\n" +
                           "---|-------------------------------------------------------------\r\n" + "   | \r\n";
    // 25 rows of ten values cover grey 0 to 249; the shorter row 25 holds the last six, 250 to
    // 255.
    for (int r = 0; r < 25; ++r) {
        char head[8];
        std::snprintf(head, sizeof head, "%2d | ", r);
        expected += head;
        for (int i = 0; i < 10; ++i)
            expected += "     0";
        expected += "\r\n";
    }
    expected += "25 |      0     0     0     0     0     0\r\n";
    EXPECT_EQ(text, expected);

    // Column widths by size, counts and cumulative values.
    const unsigned long counts[] = {9, 10, 99, 100, 999, 1000, 123456, 5};
    for (int v = 0; v < 8; ++v)
        h.SetValue_Histo(static_cast<BYTE>(v), counts[v]);
    // The sums must be computed before Print_Cumu. They run 9, 19, 118, 218, 1217, 2217, 125673
    // and 125678, and the last one repeats up to grey 255.
    h.Calc_Cumu();
    h.Print_Histo(name.c_str());
    const std::string histo = ReadAll(dir.path / "leer.his");
    // Values of up to four digits fill six columns here, but 123456 gets two blanks before it and
    // so takes eight. The cumulative listing puts one blank before its six-digit values.
    EXPECT_NE(histo.find("\r\n 0 |      9    10    99   100   999  1000  123456     5     0     0\r\n"), std::string::npos)
        << histo;
    const std::string cname = (dir.path / "kumu.his").string();
    h.Print_Cumu(cname.c_str());
    const std::string cumu = ReadAll(dir.path / "kumu.his");
    // rfind with position 0 can match only at the start, so this tests the beginning of the file.
    EXPECT_EQ(cumu.rfind("\r\n   Datei der kumulativen Häufigkeiten:" + cname + "\r\n", 0), 0u);
    EXPECT_NE(cumu.find("\r\n 0 |      9    19   118   218  1217  2217 125673 125678 125678 125678\r\n"),
              std::string::npos)
        << cumu;
    EXPECT_NE(cumu.find("\r\n25 |  125678 125678 125678 125678 125678 125678\r\n"), std::string::npos) << cumu;
}

TEST(Histogram, NullNameWithReportingOffWritesNothing)
{
    TempDir dir;
    ReportScope off(0);
    TyxHistogramm h;
    const auto before = std::filesystem::current_path();
    // A file written under a relative name would land in the empty test folder and be noticed
    // there. The old working directory is put back before the folder is removed.
    std::filesystem::current_path(dir.path);
    h.Print_Histo(nullptr);
    h.Print_Cumu(nullptr);
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(Histogram, UncreatableFileIsReportedNotThrown)
{
    TempDir dir;
    TyxHistogramm h;
    const std::string name = (dir.path / "no-such-folder" / "x.his").string();
    ReportScope off(0);
    h.Print_Histo(name.c_str());
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Histogram, NullNameAsksWithTheSaveDialogAndUnwritableNamesAreShown)
{
    TempDir dir;
    const std::string chosen = (dir.path / "gewaehlt.his").string();
    const std::string blocked = (dir.path / "no-such-folder" / "x.his").string();
    std::string filter;
    bool save = false;
    ScriptedUser user;
    // The script is queued before Run, and its steps follow the calls made there: a name for the
    // first dialog, a look at the second and its cancellation, OK for the message box, then
    // closing the frame.
    user.PickFile(chosen);
    user.Add({"look at the save dialog and cancel",
              [](const ScriptedUser::WaitState& s) {
                  return s.point == quol::WaitPoint::Modal && qobject_cast<QFileDialog*>(s.modal);
              },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  auto* d = qobject_cast<QFileDialog*>(s.modal);
                  // Qt supplies the filter text in Unicode; it is converted to the code page of
                  // the narrow strings it is compared with.
                  filter = quol::Utf8ToCp1252(d->nameFilters().join("|").toStdString());
                  save = d->acceptMode() == QFileDialog::AcceptSave;
                  d->reject();
              }});
    user.Box(quol::kAnswerOk).CloseFrame();
    TyxHistogramm h;
    h.SetValue_Histo(3, 42);
    // The lambdas write to locals of this test, which outlive Run, so what the script saw can be
    // checked after the application has ended.
    const int code = user.Run([&](LessonApplication&) {
        h.Print_Histo(nullptr);
        h.Print_Cumu(nullptr); // cancelled: nothing written
        h.Print_Histo(blocked.c_str());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    const std::string text = ReadAll(chosen);
    EXPECT_EQ(text.rfind("\r\n   Histogramm-Datei:" + chosen + "\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(" 0 |      0     0     0    42"), std::string::npos) << text;
    EXPECT_NE(filter.find("Histogramm-Datei (*.his)"), std::string::npos) << filter;
    EXPECT_TRUE(save);
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "Datei kann nicht erstellt werden");
    EXPECT_EQ(user.Boxes()[0].caption, blocked);
    // One entry means that only the chosen file exists: the cancelled dialog left no file, and the
    // blocked name did not get its folder created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

} // namespace
