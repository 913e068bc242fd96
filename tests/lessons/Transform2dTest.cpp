// The 2D transformation lesson end to end: its own TyxMain under the real
// shell, driven by the scripted user.
#include "LessonHarness.h"
#include "Transform2dDemo.h"

#include <QFile>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test queues the user's answers on ScriptedUser first, because run() returns only after the
// lesson and shell have ended, and then compares what the script recorded with fixed expectations.
// The queue has to match the lesson's waits in order: help list, matrix dialogs, result list, end
// of program. Window titles and images are collected by a queued step during the run, while texts,
// dialog entries, lists and boxes are read from the script afterwards. Sandbox, script and lesson
// belong to the fixture, so each test starts with new ones.
constexpr int kBeenden = 101;

// Nine entries row by row, multiplied with column points (x, y, 1), so index 2 is the shift in x:
// (10, 10, 1) becomes 1*10 + 0*10 + 20*1 = 30 in x, and y stays 10.
const std::vector<std::string> kTranslate20 = {"1", "0", "20", "0", "1", "0", "0", "0", "1"};
const std::vector<std::string> kTranslate100 = {"1", "0", "100", "0", "1", "0", "0", "0", "1"};
// Same shift as kTranslate100; only the last entry differs, so the refusal can come from nothing
// but the bottom row.
const std::vector<std::string> kBadBottomRow = {"1", "0", "100", "0", "1", "0", "0", "0", "2"};

// The file's points: reference 0 0 1, the square from (10, 10) to (50, 50).
const std::vector<std::string> kOriginalPoints = {
    "",
    "Urspruengliche Punkte:",
    "Bez.-Punkt:      0.00       0.00       1.00",
    "1. Eck-Punkt:     10.00      10.00       1.00",
    "2. Eck-Punkt:     50.00      10.00       1.00",
    "3. Eck-Punkt:     50.00      50.00       1.00",
    "4. Eck-Punkt:     10.00      50.00       1.00",
};

// Matches a whole text exactly; a text that merely contains the wanted one does not count.
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class Transform2d : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the script and the lesson and destroyed after
    // both.
    LessonSandbox sandbox;
    ScriptedUser user;
    Transform2dDemo lesson;

    // Returns the shell's exit code. The same lesson object serves every start within one test.
    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }
};

} // namespace

// Two grid cells to the right; then a bottom row 0 0 2 is refused and the
// corrected translation by 100 moves the square out of the drawable range.
TEST_F(Transform2d, TranslationsUntilThePointsLeaveTheGrid)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    user.ListOk(); // help
    user.Matrix(kTranslate20);
    user.Matrix(kBadBottomRow);
    user.Step(); // the refusal
    user.Matrix(kTranslate100);
    QImage start, moved;
    // Runs while the lesson is still active, after the third matrix and before the out-of-range
    // message is answered.
    Peek(user, "windows", [&] {
        titles = WindowTitles();
        // If the window is not found, the image stays null with width 0, and the width assertions
        // below stop the test before a pixel is read.
        if (QWidget* w = ScriptedUser::ImageWindow("Ausgangs-Situation"))
            start = w->grab().toImage();
        if (QWidget* w = ScriptedUser::ImageWindow("(Zwischen-)Ergebnis")) // the first: image 1
            moved = w->grab().toImage();
    });
    user.Step(); // out of range
    user.ListOk();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    // All five result windows are listed although only two matrices were accepted.
    EXPECT_EQ(titles, (std::vector<std::string>{"Ausgangs-Situation", "(Zwischen-)Ergebnis", "(Zwischen-)Ergebnis",
                                                "(Zwischen-)Ergebnis", "(Zwischen-)Ergebnis",
                                                "(Zwischen-)Ergebnis"}));
    // The lower edge of the square, y = 10, at x = 60: only after the move.
    ASSERT_EQ(start.width(), 256);
    ASSERT_EQ(moved.width(), 256);
    // Has no alpha part, so the pixels are masked with 0xFFFFFF before they are compared.
    constexpr QRgb kBlue = 0x0000FF;
    // The origin lies at pixel (128, 128) and y grows upwards, so the point (40, 10) is pixel
    // (168, 118). The lower edge covers x = 10 to 50 before the move and 30 to 70 after it, which
    // puts 40 on the first edge and 60 on the second only.
    EXPECT_EQ(start.pixel(128 + 40, 128 - 10) & 0xFFFFFF, kBlue);
    EXPECT_NE(start.pixel(128 + 60, 128 - 10) & 0xFFFFFF, kBlue);
    EXPECT_EQ(moved.pixel(128 + 60, 128 - 10) & 0xFFFFFF, kBlue);
    // A record holds what the dialog showed when it opened, not what was then typed: the first
    // shows the identity, the third the refused matrix.
    ASSERT_EQ(user.Matrices().size(), 3u);
    EXPECT_EQ(user.Matrices()[0], (std::vector<std::string>{"1.", "0.", "0.", "0.", "1.", "0.", "0.", "0.", "1."}));
    EXPECT_EQ(user.Matrices()[2].back(), "2.") << "the refused entries are shown again";
    EXPECT_TRUE(contains(user.PadTexts(), "Unterste Matrix-Zeile muss lauten: 0 0 1")) << user.Report();
    EXPECT_EQ(user.PadTexts().back(), "Punkt(e) ausserhalb: Abbruch!");

    const auto& lists = user.Lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].title, "Hinweise zur Benutzung     (Lorvat)");
    EXPECT_EQ(lists[0].lines.size(), 17u);
    // Transformations build on each other: the reference point goes from x = 0 to 20 and then to
    // 120. The refused matrix takes no number, so the shift by 100 is number 2, and its points are
    // listed even though they are out of range.
    std::vector<std::string> expected = kOriginalPoints;
    for (const char* line : {"", "Transformation Nr.  1:", "    1.00       0.00      20.00", "    0.00       1.00       0.00",
                             "    0.00       0.00       1.00", "transformierte Punkte:",
                             "Bez.-Punkt:     20.00       0.00       1.00",
                             "1. Eck-Punkt:     30.00      10.00       1.00",
                             "2. Eck-Punkt:     70.00      10.00       1.00",
                             "3. Eck-Punkt:     70.00      50.00       1.00",
                             "4. Eck-Punkt:     30.00      50.00       1.00", "", "Transformation Nr.  2:",
                             "    1.00       0.00     100.00", "    0.00       1.00       0.00",
                             "    0.00       0.00       1.00", "transformierte Punkte:",
                             "Bez.-Punkt:    120.00       0.00       1.00",
                             "1. Eck-Punkt:    130.00      10.00       1.00",
                             "2. Eck-Punkt:    170.00      10.00       1.00",
                             "3. Eck-Punkt:    170.00      50.00       1.00",
                             "4. Eck-Punkt:    130.00      50.00       1.00"})
        expected.push_back(line);
    EXPECT_EQ(lists[1].lines, expected);
}

// "Abbrechen" in the first dialog: only the points as read are listed.
TEST_F(Transform2d, CancelInTheFirstDialogListsThePointsAsRead)
{
    ASSERT_TRUE(sandbox.Ok());
    user.ListOk();
    // False stands for the cancel button, so there are no entries to type.
    user.Matrix({}, false);
    user.ListOk();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Lists().size(), 2u);
    EXPECT_EQ(user.Lists()[1].lines, kOriginalPoints);
}

// A points file that is missing or too short ends the run with a message.
TEST_F(Transform2d, MissingOrShortPointsFileEndsTheRun)
{
    ASSERT_TRUE(sandbox.Ok());
    // Two complete points and a third without its last coordinate, where five points of three are
    // required.
    sandbox.WriteDaten("punkte.dat", "0 0 1\r\n10 10 1\r\n50 10\r\n");
    user.ListOk();
    user.Box(quol::kAnswerOk);
    user.Menu(103); // "&Start..."
    user.ListOk();
    user.Box(quol::kAnswerOk);
    user.Menu(kBeenden);

    // Does not use run(), because the file has to disappear between the two starts.
    const int code = user.Run([this](LessonApplication&) {
        // Runs() already includes the run in progress, so the first start still reads the short
        // file.
        if (user.Runs() == 2) // the second run finds no file at all
            QFile::remove(QString::fromStdString(sandbox.Daten("punkte.dat")));
        lesson.TyxMain();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 2u);
    // The caption is the default one for an exception without a location; the missing file below
    // is reported with the location of its origin.
    EXPECT_EQ(user.Boxes()[0].caption, "TyxException!");
    EXPECT_EQ(user.Boxes()[0].text, "'punkte.dat' muss 5 Punkte mit je 3 Koordinaten enthalten!");
    EXPECT_EQ(user.Boxes()[1].caption, "TransformLesson::ReadPoints");
    EXPECT_EQ(user.Boxes()[1].text, "Datei kann nicht gefunden werden.");
    // Both lists are the help texts, one for each start.
    EXPECT_EQ(user.Lists().size(), 2u) << "no result list";
}
