// The convolution lesson end to end: its own TyxMain under the real shell,
// driven by the scripted user.
#include "FaltungDemo.h"
#include "LessonHarness.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kBeenden = 101;

// Left half 0, right half 255: the step lies between columns 3 and 4.
const char* const kStepImage =
    "   0   0   0   0 255 255 255 255\r\n"
    "   0   0   0   0 255 255 255 255\r\n"
    "   0   0   0   0 255 255 255 255\r\n"
    "   0   0   0   0 255 255 255 255\r\n"
    "   0   0   0   0 255 255 255 255\r\n"
    "   0   0   0   0 255 255 255 255\r\n";
// Mask (1 0 -1 in every row) on that image, scaled by the possible range: flat 128, beside the step 0.
const char* const kTheoretical =
    "   0   0   0   0   0   0   0   0\r\n"
    "   0 128 128   0   0 128 128   0\r\n"
    "   0 128 128   0   0 128 128   0\r\n"
    "   0 128 128   0   0 128 128   0\r\n"
    "   0 128 128   0   0 128 128   0\r\n"
    "   0   0   0   0   0   0   0   0\r\n";
// The same scaled by the range reached: flat 255, beside the step 0.
const char* const kActual =
    "   0   0   0   0   0   0   0   0\r\n"
    "   0 255 255   0   0 255 255   0\r\n"
    "   0 255 255   0   0 255 255   0\r\n"
    "   0 255 255   0   0 255 255   0\r\n"
    "   0 255 255   0   0 255 255   0\r\n"
    "   0   0   0   0   0   0   0   0\r\n";
// The outer ring has no full 3x3 neighbourhood, so of the 16 pixels just the inner 2x2 get a
// value. For the upper left one it is (30-10) + (70-50) + (110-90) = 60.
const char* const kFourByFour =
    "  10  20  30  40\r\n"
    "  50  60  70  80\r\n"
    "  90 100 110 120\r\n"
    " 130 140 150 160\r\n";
// The result list of a 4x4 image after the first pass with the initial mask:
// every row rises by 10 per column, so each computed value is 3 * 20.
const std::vector<std::string> kFourByFourList = {
    "",
    "Ausschnitt (links/oben) aus dem ASCII-Eingabe-Bild:",
    "010  020  030  000  000  000   ...",
    "050  060  070  000  000  000   ...",
    "090  100  110  000  000  000   ...",
    "130  140  150  000  000  000   ...",
    "",
    "Faltungs-Matrix",
    "   -1.00       0.00       1.00",
    "   -1.00       0.00       1.00",
    "   -1.00       0.00       1.00",
    "Ausschnitt (links/oben) aus der Ergebnis-Matrix; VOR der lin.Grauwert-Trafo.:",
    "   *         *               *               *               *               *",
    "   *      60.0          60.0           0.0           0.0           0.0   ...",
    "   *      60.0          60.0           0.0           0.0           0.0   ...",
    "   *         *               *               *               *               *",
};

// The initial mask with every sign turned, row by row. Flat areas still sum to 0, while a rise
// from left to right now gives a negative value.
const std::vector<std::string> kNegatedMask = {"1", "0", "-1", "1", "0", "-1", "1", "0", "-1"};

// Read without text translation, so the CR LF line ends take part in the comparison. A missing
// file yields a text that equals no expected image and puts the path into the failure message.
std::string fileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "(missing " + path + ")";
    return file.readAll().toStdString();
}

// The whole line has to match, column spacing included.
bool hasLine(const ScriptedUser::ShownList& list, const std::string& line)
{
    return std::find(list.lines.begin(), list.lines.end(), line) != list.lines.end();
}

// New for every test, so the data files and the result list start afresh. The sandbox is destroyed
// last, after the lesson that works in its folder.
class Faltung : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    FaltungDemo lesson;

    // Plays the queued steps; everything user has recorded is complete only after this returns.
    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }
};

} // namespace

TEST_F(Faltung, AsciiPathWithInitialAndEditedMaskWritesBothResults)
{
    ASSERT_TRUE(sandbox.Ok());
    // Replaces the generated sample under the name the lesson reads for an ASCII image, so it has
    // to happen before run().
    sandbox.WriteDaten("faltung.asc", kStepImage);
    std::vector<std::string> titles;
    user.ListOk(); // help
    user.Yes();          // ASCII image
    // An empty list leaves the numbers in the dialog as they are, here the initial mask -1 0 1.
    user.Matrix({});
    // The result list is open at this moment. Peek looks at the windows without answering it, so
    // the ListOk that follows still finds it.
    Peek(user, "windows", [&] { titles = WindowTitles(); });
    user.ListOk(1); // a line chosen: go on
    user.Matrix(kNegatedMask);
    user.ListCancel(); // done
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    // The dialog writes its numbers the way _gcvt does.
    ASSERT_EQ(user.Matrices().size(), 2u);
    EXPECT_EQ(user.Matrices()[0], (std::vector<std::string>{"-1.", "0.", "1.", "-1.", "0.", "1.", "-1.", "0.", "1."}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Original (8*6 Pixel)", "Faltung; (theoretische MIN/MAX)",
                                                "Faltung; (tatsaechliche MIN/MAX)"}));
    const auto& lists = user.Lists();
    // The help, the results after the initial mask and the results after the negated one.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].title, "Hinweise zur Benutzung     (Lorvat)");
    EXPECT_EQ(lists[0].lines.size(), 16u);
    EXPECT_EQ(lists[1].title, "Ergebnisse");
    // Raw correlation values: 3 * 255 on the two columns beside the step.
    EXPECT_TRUE(hasLine(lists[1], "   *       0.0           0.0         765.0         765.0           0.0   ..."));
    // The list is not emptied: the second pass comes below the first.
    EXPECT_GT(lists[2].lines.size(), lists[1].lines.size());
    EXPECT_TRUE(hasLine(lists[2], "    1.00       0.00      -1.00"));
    // The same two columns as in the first pass with the sign turned: 3 * (0 - 255) = -765.
    EXPECT_TRUE(hasLine(lists[2], "   *       0.0           0.0        -765.0        -765.0           0.0   ..."));

    // The files hold the last pass, the one with the negated mask. The possible range -765..765
    // maps to 0..255, so a flat 0 lands at 127.5, rounded to 128, and -765 at 0. The initial mask
    // would have left 255 beside the step.
    EXPECT_EQ(fileText(sandbox.Daten("faltung_erg1.asc")), kTheoretical);
    // The values reached run from -765 to 0, so here the flat 0 is the maximum and becomes 255.
    EXPECT_EQ(fileText(sandbox.Daten("faltung_erg2.asc")), kActual);
}

TEST_F(Faltung, FourByFourAsciiImageListsItsCornerWithoutEllipsis)
{
    ASSERT_TRUE(sandbox.Ok());
    sandbox.WriteDaten("faltung.asc", kFourByFour);
    user.ListOk();
    user.Yes();
    user.Matrix({});
    // Leaving after one pass keeps the list short enough to compare as a whole; a second pass
    // would append to it.
    user.ListCancel();
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Lists().size(), 2u);
    EXPECT_EQ(user.Lists()[1].lines, kFourByFourList);
}

// One element over 255 is enough to make Conv refuse the mask; the other eight are valid.
TEST_F(Faltung, MatrixElementAbove255EndsTheRunWithTheConvMessage)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    user.Yes();
    user.Matrix({"300", "0", "0", "0", "1", "0", "0", "0", "0"});
    user.Box(quol::kAnswerOk);
    // No Step before the menu as in the other tests: the exception leaves the lesson before its
    // closing stop.
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].caption, "TyxException!");
    EXPECT_EQ(user.Boxes()[0].text, "TyxWorkbench::Conv \n[Falscher Parameter! Matrixelement(e) waren > 255.]");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("faltung_erg1.asc"))));
}

TEST_F(Faltung, BmpPathConvolvesThePickedImageAndListsNothing)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    user.ListOk();
    user.No();
    user.PickFile(sandbox.Daten("kante.bmp"));
    user.Matrix({});
    Peek(user, "windows", [&] { titles = WindowTitles(); });
    // The false cancels the dialog. On this path no result list appears that could be cancelled,
    // so the mask dialog itself is the way out of the loop.
    user.Matrix({}, false);
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(user.Lists().size(), 1u) << "only the help";
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "Original (64*48 Pixel)");
    EXPECT_TRUE(std::find(user.PadTexts().begin(), user.PadTexts().end(), "Fertig!  Ende mit 'Steuerung' links/oben") !=
                user.PadTexts().end());
    // The ASCII results belong to the other path; the sandbox starts without them, so this run
    // must not have made one.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("faltung_erg1.asc"))));
}

// Cancelling before any convolution does not skip the output: both files are still written, in the
// size of the input and with every pixel 0.
TEST_F(Faltung, CancelInTheFirstDialogWritesBlackResults)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    user.Yes();
    user.Matrix({}, false);
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(user.Lists().size(), 1u) << "no result list without a convolution";
    // The generated sample is used here, so the expected size is read from it instead of being
    // fixed in the test.
    TyxDIBitmap input;
    ReadImage(input, sandbox.Daten("faltung.asc"));
    for (const char* name : {"faltung_erg1.asc", "faltung_erg2.asc"}) {
        SCOPED_TRACE(name);
        TyxDIBitmap result;
        ReadImage(result, sandbox.Daten(name));
        // ReadImage only records a failure and goes on. An unreadable file leaves the new bitmap
        // empty, and this stops the test before the pixels are compared.
        ASSERT_EQ(result.Width(), input.Width());
        ASSERT_EQ(result.Height(), input.Height());
        for (int y = 0; y < result.Height(); ++y)
            for (int x = 0; x < result.Width(); ++x)
                ASSERT_EQ(result.GetPixel(x, y), 0) << "at " << x << "," << y;
    }
}
