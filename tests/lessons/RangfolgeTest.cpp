// The rank-order lesson end to end: its own TyxMain under the real shell,
// driven by the scripted user.
#include "LessonHarness.h"
#include "RangfolgeDemo.h"

#include "TyxWorkbench.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kBeenden = 101;
// Menu lines.
constexpr int kDilationOnOriginal = 4;
constexpr int kErosionOnLast = 9;
constexpr int kDilationOnLast = 10;
constexpr int kMedianOnLast = 11;
constexpr int kRangeOnLast = 12;
constexpr int kHeading = 2;

const char* const kFinal = "Fertig!  Ende mit 'Steuerung' links/oben";

class Rangfolge : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    RangfolgeDemo lesson;

    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }

    // The written result must equal the chain of operators applied here.
    void expectResult(int number, TyxDIBitmap& expected)
    {
        SCOPED_TRACE("rangfolge_erg_" + std::to_string(number));
        TyxDIBitmap written;
        ReadImage(written, sandbox.Daten("rangfolge_erg_" + std::to_string(number) + ".asc"));
        ASSERT_EQ(written.Width(), expected.Width());
        ASSERT_EQ(written.Height(), expected.Height());
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < expected.Width(); ++x)
                ASSERT_EQ(written.GetPixel(x, y), expected.GetPixel(x, y)) << "at " << x << "," << y;
    }
};

} // namespace

// A full chain of four on the last result, then a new start on the original.
TEST_F(Rangfolge, ChainOfFourThenRestartOnTheOriginal)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    user.ListOk();  // help
    user.Yes();     // ASCII image
    user.ListOk(kErosionOnLast); // before any result the last one is the original
    user.ListOk(kDilationOnLast);
    user.ListOk(kMedianOnLast);
    user.ListOk(kRangeOnLast);
    user.ListOk(kHeading); // does nothing
    user.ListOk(kDilationOnOriginal);
    Peek(user, "windows", [&] { titles = WindowTitles(); });
    user.ListCancel();
    user.Step().Menu(kBeenden);

    // What the files must hold, computed before the lesson overwrites file 1.
    TyxDIBitmap original;
    ReadImage(original, sandbox.Daten("rangfolge.asc"));
    TyxWorkbench eroded, opened, median, range, dilated;
    eroded.Rang_Op(original, 0);
    opened.Rang_Op(eroded, 8);
    median.Rang_Op(opened, 4);
    range.Rang_Op(median, 9);
    dilated.Rang_Op(original, 8);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    const auto& lists = user.Lists();
    ASSERT_EQ(lists.size(), 8u);
    EXPECT_EQ(lists[0].title, "Hinweise zur Benutzung     (Lorvat)");
    EXPECT_EQ(lists[0].lines.size(), 15u);
    EXPECT_EQ(lists[1].lines, (std::vector<std::string>{"", "Anwendung auf das Origianlbild:", "  Erosion",
                                                        "  Dilatation", "  Median", "  Spannweite", "  ",
                                                        "Anwendung auf das letzte Zwischenergebnis:", "  Erosion",
                                                        "  Dilatation", "  Median", "  Spannweite"}));
    EXPECT_EQ(lists[4].lines.size(), 12u);
    EXPECT_EQ(lists[5].lines.size(), 7u) << "a full chain offers only the original";
    EXPECT_EQ(lists[6].lines.size(), 7u);
    EXPECT_EQ(lists[7].lines.size(), 12u) << "a new chain can be extended again";
    EXPECT_EQ(titles, (std::vector<std::string>{"Original (12*10 Pixel)", "(Zwischen-)Ergebnis_1",
                                                "(Zwischen-)Ergebnis_2", "(Zwischen-)Ergebnis_3", "Ergebnis_4"}));
    EXPECT_NE(std::find(user.PadTexts().begin(), user.PadTexts().end(), kFinal), user.PadTexts().end());

    expectResult(1, dilated);
    expectResult(2, opened);
    expectResult(3, median);
    expectResult(4, range);
    // The opening removes the one-pixel bright speck of the background.
    EXPECT_EQ(original.GetPixel(1, 8), 255);
    EXPECT_LT(opened.GetPixel(1, 8), 255);
}

// A cancelled BMP choice leaves the original empty; the next operation on it
// ends the run with the library's message and the shell goes idle.
TEST_F(Rangfolge, CancelledBmpChoiceEndsTheRunWithAnError)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    user.No();
    user.CancelFile();
    user.Box(quol::kAnswerOk);
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].caption, "TyxBitmapWindow::SetDIBitmap");
    EXPECT_EQ(user.Boxes()[0].text, "[Abmessungen der Bitmap sind <= 0!]");
    EXPECT_EQ(std::find(user.PadTexts().begin(), user.PadTexts().end(), kFinal), user.PadTexts().end());
}
