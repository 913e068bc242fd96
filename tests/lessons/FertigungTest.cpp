// The inspection lesson end to end: its own TyxMain under the real shell,
// driven by the scripted user.
#include "FertigungDemo.h"
#include "LessonHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kBeenden = 101;

const char* const kFinal = "Fertig!  Ende mit 'Steuerung' links/oben";

// The sample shaft: three bright blocks of 12x15, 56x31 and 14x19 pixels
// (2182) with a dark 3x3 hole at (76..78, 42..44).
const std::vector<std::string> kObjectList = {
    "",
    "Schwerpunkt in Bildkoordinaten:     64     49",
    "Schwerpunkt in Weltkoordinaten:   88.00  -48.00",
    "Flaeche in Pixeln:   2173   bzw. in mm^2:   8692",
};
const std::vector<std::string> kHoleList = {
    "",
    "Angaben zu Störungen:",
    "Schwerpunkt des Loches Bildkoordinaten:     77     43",
    "Schwerpunkt des Loches in Weltkoordinaten:  114.00  -36.00",
    "Flaeche des Loches in Pixeln:      9   bzw. in mm^2:     36",
};

std::ptrdiff_t count(const std::vector<std::string>& texts, const std::string& text)
{
    return std::count(texts.begin(), texts.end(), text);
}

class Fertigung : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    FertigungDemo lesson;

    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }
};

} // namespace

// Automatic threshold run through with GO, labelling without stops.
TEST_F(Fertigung, AutomaticThresholdMeasuresTheShaftAndFindsTheHole)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> setup;
    std::vector<std::string> titles;
    Peek(user, "set-up", [&] { setup = WindowTitles(); });
    user.Step();
    user.Yes();          // automatic threshold
    user.Go();           // the search in one run
    user.EnterValue("0"); // demo mode 0
    user.Step().Step();  // border components, world coordinates
    user.ListOk();
    user.ListOk();
    user.Check("windows", [&] { titles = WindowTitles(); });
    user.Step();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();

    EXPECT_EQ(setup, (std::vector<std::string>{"Versuchsaufbau"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Originalbild", "Histogramm", "Binarisiertes Bild",
                                                "endgültige ZHK-Markierungen", "ZHKs, die nicht am Rand liegen",
                                                "Weltkoordinaten + Ergebnisse", "Bilddifferenz nach 2*Closing",
                                                "Stoerung mit Bounding Box",
                                                "Originalbild mit Greifpunkten und Bounding-Box um Stoerung"}));
    const auto& lists = user.Lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].title, "Angaben zum Objekt");
    EXPECT_EQ(lists[0].lines, kObjectList);
    EXPECT_EQ(lists[1].title, "Angaben zum Objekt");
    EXPECT_EQ(lists[1].lines, kHoleList);
    EXPECT_EQ(count(user.PadTexts(), "1. Durchgang: STEP oder GO wählen!"), 0) << "mode 0 does not stop";
    EXPECT_EQ(user.PadTexts().back(), kFinal);
}

// Threshold 133 without a histogram; demo mode 2 after a refused 3 stops
// before the first pass, at the rows and before the final labels.
TEST_F(Fertigung, FixedThresholdAndDemoModeTwoStopInTheLabelling)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    user.Step();
    user.No();             // threshold 133
    user.EnterValue("3");  // not a mode: asked again
    user.EnterValue("2");
    user.Step();           // before the first pass
    user.Step();           // after row 1
    user.Go();             // the other rows in one run
    user.Step();           // before the final labels
    user.Step().Step();
    user.ListOk();
    user.ListOk();
    user.Check("windows", [&] { titles = WindowTitles(); });
    user.Step();
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Histogramm"), 0);
    EXPECT_EQ(titles[1], "Binarisiertes Bild");
    EXPECT_EQ(count(user.PadTexts(), "Weiter: ZHK-Mark.;  Demo-Mode (0,1,2): "), 2);
    EXPECT_EQ(count(user.PadTexts(), "1. Durchgang: STEP oder GO wählen!"), 3) << "the forced stop, row 1, row 2";
    EXPECT_EQ(count(user.PadTexts(), "weiter mit endgueltiger ZHK-Markierung"), 1);
    // The sample's grey values leave a wide gap around 133: the same object.
    ASSERT_EQ(user.Lists().size(), 2u);
    EXPECT_EQ(user.Lists()[0].lines, kObjectList);
    EXPECT_EQ(user.Lists()[1].lines, kHoleList);
}

// A workpiece that touches the border leaves nothing to measure: the run
// ends with a message instead of a centroid of no pixels.
TEST_F(Fertigung, ObjectOnTheBorderEndsTheRunWithAMessage)
{
    ASSERT_TRUE(sandbox.Ok());
    TyxDIBitmap piece(64, 48);
    piece.OneCol_Pic(40);
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            piece.SetPixel(x, y, 210);
    ASSERT_EQ(piece.WriteBmp(sandbox.Daten("welle.bmp").c_str()), 1);
    user.Step();
    user.No();
    user.EnterValue("0");
    user.Step().Step();
    user.Box(quol::kAnswerOk);
    user.Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].caption, "TyxException!");
    EXPECT_EQ(user.Boxes()[0].text, "Kein Objekt gefunden: alle ZHKs liegen am Bildrand!");
    EXPECT_TRUE(user.Lists().empty());
}

// More components than labels: the pad says so once, and the pass goes on.
TEST_F(Fertigung, TooManyComponentsAreReportedOnce)
{
    ASSERT_TRUE(sandbox.Ok());
    TyxDIBitmap dots(64, 48); // 30 x 22 single bright pixels
    dots.OneCol_Pic(40);
    for (int y = 2; y < 46; y += 2)
        for (int x = 2; x < 62; x += 2)
            dots.SetPixel(x, y, 210);
    ASSERT_EQ(dots.WriteBmp(sandbox.Daten("welle.bmp").c_str()), 1);
    user.Step();
    user.No();
    user.EnterValue("0");
    user.Step(); // the label message
    user.Step(); // border components
    user.CloseFrame();

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(count(user.PadTexts(), "Maximale Label-Zahl ueberschritten"), 1) << user.Report();
    EXPECT_EQ(user.PadTexts().back(), "weiter: Umrechnung in Weltkkoord. usw.");
}
