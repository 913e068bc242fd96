// The linear grey-value transformation lesson end to end: its own TyxMain
// under the real shell, driven by the scripted user.
#include "LessonHarness.h"
#include "LinearDemo.h"

#include <QFile>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kBeenden = 101;
constexpr int kAddBig = 1001;    // add + 5
constexpr int kMultDownBig = 1007; // mult10 - 5

// Colour of graph pixel (x, y) as the window shows it at zoom 2.
QRgb graphPixel(const QImage& shown, int x, int y) { return shown.pixel(2 * x + 1, 2 * y + 1) & 0xFFFFFF; }

class Linear : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    LinearDemo lesson;

    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }

    // linear_erg.bmp against the source mapped pixel by pixel.
    void expectResult(const std::string& source, int (*map)(int))
    {
        TyxDIBitmap original;
        TyxDIBitmap written;
        ReadImage(original, source);
        ReadImage(written, sandbox.Daten("linear_erg.bmp"));
        ASSERT_EQ(written.Width(), original.Width());
        ASSERT_EQ(written.Height(), original.Height());
        for (int y = 0; y < original.Height(); ++y)
            for (int x = 0; x < original.Width(); ++x)
                ASSERT_EQ(written.GetPixel(x, y), map(original.GetPixel(x, y))) << "at " << x << "," << y;
    }
};

} // namespace

// mult -1.0 and add 255 invert the image; add saturates on the way there.
TEST_F(Linear, ArrowsToMinusOneAnd255InvertTheImage)
{
    ASSERT_TRUE(sandbox.Ok());
    const std::string source = sandbox.Daten("zellen.bmp");
    std::vector<std::string> titles;
    std::vector<int> widths;
    user.ListOk();
    user.PickFile(source);
    for (int i = 0; i < 4; ++i) // mult 1.0 -> -1.0
        user.Arrow(kMultDownBig);
    for (int i = 0; i < 52; ++i) // one press more than 255 needs: add stays at 255
        user.Arrow(kAddBig);
    QImage graph;
    user.Check("windows", [&] {
        titles = WindowTitles();
        widths = WindowWidths();
        if (QWidget* window = ScriptedUser::ImageWindow("g' = mult*g + add"))
            graph = window->grab().toImage();
    });
    user.End();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    ASSERT_EQ(user.Lists().size(), 1u);
    EXPECT_EQ(user.Lists()[0].title, "Hinweise zur Benutzung     (Lorvat)");
    ASSERT_EQ(user.Lists()[0].lines.size(), 17u);
    EXPECT_EQ(user.Lists()[0].lines[16], "auf die neuen Grauwerte g' (y-Achse)");
    EXPECT_EQ(titles, (std::vector<std::string>{"Original", "Original-Histogramm", "Ergebnis", "Ergebnis-Histogramm",
                                                "g' = mult*g + add"}));
    EXPECT_EQ(widths, (std::vector<int>{256, 256, 256, 256, 256})) << "128 wide: zoom 2; histograms at zoom 1";
    const auto& pads = user.PadTexts();
    ASSERT_FALSE(pads.empty());
    EXPECT_EQ(pads.front(), "add bzw. mult/10:   0, 10 ");
    EXPECT_NE(std::find(pads.begin(), pads.end(), "add bzw. mult/10:   0, -10 "), pads.end());
    EXPECT_EQ(pads.back(), "add bzw. mult/10:   255, -10 ");
    expectResult(source, [](int v) { return 255 - v; });

    // The graph: the source range in green along the bottom, the inverted
    // result range in dark green up the left edge.
    TyxDIBitmap original;
    ReadImage(original, source);
    int lo = 255, hi = 0;
    for (int y = 0; y < original.Height() - 1; ++y)
        for (int x = 0; x < original.Width() - 1; ++x) {
            lo = std::min<int>(lo, original.GetPixel(x, y));
            hi = std::max<int>(hi, original.GetPixel(x, y));
        }
    ASSERT_EQ(graph.width(), 256);
    constexpr QRgb kGreen = 0x00FF00, kDarkGreen = 0x008000;
    EXPECT_EQ(graphPixel(graph, lo / 2, 127), kGreen);
    EXPECT_EQ(graphPixel(graph, hi / 2, 126), kGreen);
    EXPECT_EQ(graphPixel(graph, 0, 127 - (255 - hi) / 2), kDarkGreen);
    EXPECT_EQ(graphPixel(graph, 1, 127 - (255 - lo) / 2), kDarkGreen);
    if (lo > 1) {
        EXPECT_NE(graphPixel(graph, 0, 127 - (255 - lo) / 2 - 1), kDarkGreen) << "the bar ends at the range";
    }
}

// Ending at once writes an unchanged copy.
TEST_F(Linear, EndAtOnceWritesACopy)
{
    ASSERT_TRUE(sandbox.Ok());
    const std::string source = sandbox.Daten("haus.bmp");
    user.ListOk();
    user.PickFile(source);
    user.End();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    expectResult(source, [](int v) { return v; });
}

// A cancelled choice leaves the source empty; the next operation reports it.
TEST_F(Linear, CancelledChoiceEndsTheRunWithAnError)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    user.CancelFile();
    user.Box(quol::kAnswerOk);
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].caption, "TyxDIBitmap::ReAlloc");
    EXPECT_EQ(user.Boxes()[0].text, "[Parameter cx/cy sind <= 0]");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("linear_erg.bmp"))));
}
