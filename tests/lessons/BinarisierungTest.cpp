// The binarisation lesson end to end: its own TyxMain under the real shell,
// driven by the scripted user.
#include "BinarisierungDemo.h"
#include "LessonHarness.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QString>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kRight = 1000; // ">"
constexpr int kBeenden = 101;
// The same id starts the lesson again from idle and tells, by being enabled, that the shell has
// gone back to idle.
constexpr int kStart = 103;
constexpr int kHelpContents = 401;

const char* const kFinal = "Fertig!  Ende mit 'Steuerung' links/oben";

// Matches whole entries, so a pad text with another threshold or one extra blank does not count.
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// GoogleTest builds a new fixture for each test, so no result file or window carries over. The
// sandbox is declared first and so destroyed last: the current directory stays valid until lesson
// and user are gone.
class Binarisierung : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    BinarisierungDemo lesson;

    // The calls on user before this only queue steps; they are played while TyxMain runs in here.
    // Locals captured by the queued checks therefore have to live until run() returns, and what
    // they collect can be compared only afterwards.
    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }
};

} // namespace

TEST_F(Binarisierung, ThreeStepsUpThenEndWritesTheBinarisationAt158)
{
    // The sandbox constructor can only record a failure, not end the test. Without this stop the
    // lesson would run in whatever directory happens to be current.
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    std::vector<int> widths;
    const std::string source = sandbox.Daten("zellen.bmp");
    user.ListOk();
    user.PickFile(source);
    user.Arrow(kRight);
    user.Check("windows after one step", [&] {
        // Titles and widths are taken before the tiling below, because tiling resizes the
        // subwindows and the expected 256 is the width the lesson itself gave them.
        titles = WindowTitles();
        widths = WindowWidths();
        // For people to look at; nothing compares it.
        // The offscreen screen is small: the windows would stand on top of
        // each other, so they are tiled first, as "&Nebeneinander" does.
        ScriptedUser::Frame()->findChild<QAction*>("302")->trigger();
        const QString folder = QString(QUOL_BINARY_DIR) + "/screenshots";
        QDir().mkpath(folder);
        EXPECT_TRUE(ScriptedUser::Screenshot((folder + "/binarisierung_demo.png").toStdString()));
    });
    // With the arrow queued above this makes three steps of +1 from the start value 155: 156, 157,
    // 158.
    user.Arrow(kRight).Arrow(kRight).End();
    user.Step(); // the closing stop
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    const auto& lists = user.Lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].title, "Hinweise zur Benutzung     (Lorvat)");
    // Fatal, because the lines are indexed up to 11 right after it.
    ASSERT_EQ(lists[0].lines.size(), 12u);
    EXPECT_EQ(lists[0].lines[1], "Demo zur Binarisierung");
    EXPECT_EQ(lists[0].lines[11], "Control-Pads aendern:  '<<' = -5;  '<' = -1;  '>' = +1;  '>>' = +5");

    EXPECT_EQ(titles, (std::vector<std::string>{"Originalbild", "Binarisiertes Bild", "Histogramm"}));
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 256) << "128 pixels wide: zoom 2";
    EXPECT_EQ(widths[1], 256);
    for (const char* text : {"Aendern mit <<,<,>,>> Schwelle=155", "Aendern mit <<,<,>,>> Schwelle=158", kFinal})
        EXPECT_TRUE(contains(user.PadTexts(), text)) << text << "\n" << user.Report();

    TyxDIBitmap original, result;
    ReadImage(original, source);
    ReadImage(result, sandbox.Daten("binarisier_erg.bmp"));
    ASSERT_EQ(result.Width(), original.Width());
    ASSERT_EQ(result.Height(), original.Height());
    int bright = 0;
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x) {
            // The comparison is strict: a grey value of 158 still becomes 50, 159 becomes 200.
            const int expected = original.GetPixel(x, y) > 158 ? 200 : 50;
            ASSERT_EQ(result.GetPixel(x, y), expected) << "at " << x << "," << y;
            bright += expected == 200;
        }
    // Both output values have to occur. An input lying wholly on one side of 158 would satisfy the
    // loop above without showing that the threshold had any effect.
    EXPECT_GT(bright, 0);
    EXPECT_LT(bright, original.Width() * original.Height());
}

// Both runs write the same result file, so the pixels read at the end belong to the second run. A
// grey value of 156 tells the two apart: it becomes 200 at threshold 155 but 50 at the first run's
// 156.
TEST_F(Binarisierung, StartRunsAgainFromTheHelpAtThreshold155)
{
    ASSERT_TRUE(sandbox.Ok());
    const std::string source = sandbox.Daten("BUS128.BMP");
    std::vector<std::string> secondRunWindows;
    user.ListOk();
    user.PickFile(source).Arrow(kRight).End().Step(); // first run ends at 156
    user.Menu(kStart);
    user.ListOk();
    user.PickFile(source);
    user.Check("second run", [&] { secondRunWindows = WindowTitles(); });
    user.End().Step(); // "Ende" at once: the start threshold
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(user.Runs(), 2);
    EXPECT_EQ(user.Lists().size(), 2u) << "the help comes again on the second run";
    EXPECT_EQ(secondRunWindows.size(), 3u) << "the first run's windows are gone";
    const auto& pad = user.PadTexts();
    // The first run also shows 156, so the text for 155 is counted instead of looked for at a
    // fixed position.
    EXPECT_GE(std::count(pad.begin(), pad.end(), "Aendern mit <<,<,>,>> Schwelle=155"), 2) << "both runs start at 155";

    TyxDIBitmap original, result;
    ReadImage(original, source);
    ReadImage(result, sandbox.Daten("binarisier_erg.bmp"));
    ASSERT_EQ(result.Width(), 128);
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x)
            ASSERT_EQ(result.GetPixel(x, y), original.GetPixel(x, y) > 155 ? 200 : 50) << "at " << x << "," << y;
}

// The cancelled choice leaves no image to size the next bitmap from, so the run ends in one
// message box. The shell survives that: the idle check needs the start entry enabled and the image
// windows closed.
TEST_F(Binarisierung, CancelledFileChoiceShowsError20037AndReturnsToIdle)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    user.CancelFile();
    user.Box(quol::kAnswerOk);
    user.Check("idle", [] {
        EXPECT_TRUE(ScriptedUser::MenuEnabled(kStart));
        EXPECT_TRUE(WindowTitles().empty()) << "the lesson's windows are gone";
    });
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "[Parameter cx/cy sind <= 0]");
    EXPECT_EQ(user.Boxes()[0].caption, "TyxDIBitmap::ReAlloc");
    // The sandbox is new for this test, so a result file here could only come from the run that
    // was broken off.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("binarisier_erg.bmp"))));
}

TEST_F(Binarisierung, ClosingTheFrameWhileSteppingEndsTheProgramQuietly)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<int> widths;
    user.ListOk();
    user.PickFile(sandbox.Daten("muenzen.bmp")).Arrow(kRight);
    user.Check("window sizes", [&] { widths = WindowWidths(); });
    // Takes the place of both the end of the lesson and the menu exit. The lesson is still waiting
    // for an arrow at this point, yet run() has to return 0 without a message box.
    user.CloseFrame();

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(user.Runs(), 1);
    EXPECT_TRUE(user.Boxes().empty());
    ASSERT_EQ(widths.size(), 3u);
    // The 128 pixel image of the first test also gives 256, there through zoom 2, so the two tests
    // together cover both zoom factors.
    EXPECT_EQ(widths[0], 256) << "256 pixels wide: zoom 1";
    EXPECT_EQ(widths[1], 256);
}

// The help file is found one level above the current directory: the sandbox copies tyx.hlp next to
// bin, not into it.
TEST_F(Binarisierung, HelpContentsShowsTheHelpFileBesideTheProgramsFolder)
{
    ASSERT_TRUE(sandbox.Ok());
    QString shown;
    user.ListOk();
    user.CancelFile().Box(quol::kAnswerOk); // straight to idle
    user.Menu(kHelpContents);
    user.Check("help window", [&] {
        // If the help window did not open, shown stays empty and the text checks after the run
        // fail, instead of a null pointer ending the program.
        if (auto* help = ScriptedUser::Frame()->findChild<QTextBrowser*>("help"))
            shown = help->toPlainText();
    });
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Die sieben Lektionen"))) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Ein eigenes TyxMain schreiben")));
    // The umlaut is built from its code point, so the check does not depend on the encoding of
    // this source file.
    EXPECT_TRUE(shown.contains(QString("f") + QChar(0x00FC) + "r")) << "umlauts survive"; // "für"
}
