// The connected-component lesson end to end: its own TyxMain under the real
// shell, driven by the scripted user.
#include "LessonHarness.h"
#include "ZhkDemo.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kBeenden = 101;

// A U (two arms joined at the bottom), a diagonal line of three pixels and
// an object pixel on the border that the lesson removes.
const char* const kShapes =
    "   0   0   0   0   0   0   0   0   0\r\n"
    "   0 255   0 255   0   0   0   0   0\r\n"
    "   0 255   0 255   0 255   0   0   0\r\n"
    "   0 255 255 255   0   0 255   0   0\r\n"
    "   0   0   0   0   0   0   0 255   0\r\n"
    " 255   0   0   0   0   0   0   0   0\r\n";

struct Case {
    const char* name;
    bool n4;
    const char* provisional; // zhk_erg1.asc
    const char* final;       // zhk_erg2.asc
};

// The arms get labels 1 and 2 and are joined; the diagonal is one component
// with 8-neighbourhood and one per pixel with 4-neighbourhood.
const Case kCases[] = {
    {"N8", false,
     "   0   0   0   0   0   0   0   0   0\r\n"
     "   0   1   0   2   0   0   0   0   0\r\n"
     "   0   1   0   2   0   3   0   0   0\r\n"
     "   0   1   1   1   0   0   3   0   0\r\n"
     "   0   0   0   0   0   0   0   3   0\r\n"
     "   0   0   0   0   0   0   0   0   0\r\n",
     "   0   0   0   0   0   0   0   0   0\r\n"
     "   0   1   0   1   0   0   0   0   0\r\n"
     "   0   1   0   1   0   2   0   0   0\r\n"
     "   0   1   1   1   0   0   2   0   0\r\n"
     "   0   0   0   0   0   0   0   2   0\r\n"
     "   0   0   0   0   0   0   0   0   0\r\n"},
    {"N4", true,
     "   0   0   0   0   0   0   0   0   0\r\n"
     "   0   1   0   2   0   0   0   0   0\r\n"
     "   0   1   0   2   0   3   0   0   0\r\n"
     "   0   1   1   1   0   0   4   0   0\r\n"
     "   0   0   0   0   0   0   0   5   0\r\n"
     "   0   0   0   0   0   0   0   0   0\r\n",
     "   0   0   0   0   0   0   0   0   0\r\n"
     "   0   1   0   1   0   0   0   0   0\r\n"
     "   0   1   0   1   0   2   0   0   0\r\n"
     "   0   1   1   1   0   0   3   0   0\r\n"
     "   0   0   0   0   0   0   0   4   0\r\n"
     "   0   0   0   0   0   0   0   0   0\r\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string fileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "(missing " + path + ")";
    return file.readAll().toStdString();
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class Zhk : public ::testing::Test {
protected:
    LessonSandbox sandbox;
    ScriptedUser user;
    ZhkDemo lesson;

    int run() { return user.Run([this](LessonApplication&) { lesson.TyxMain(); }); }
};

class ZhkAscii : public Zhk, public ::testing::WithParamInterface<Case> {};

} // namespace

// Step mode: every STEP of the first pass labels one more row.
TEST_P(ZhkAscii, StepsThroughThePassAndWritesBothLabelImages)
{
    ASSERT_TRUE(sandbox.Ok());
    const Case& c = GetParam();
    sandbox.WriteDaten("ZHK.ASC", kShapes);
    std::vector<std::string> titles;
    user.ListOk();
    user.Yes(); // ASCII image
    if (c.n4)
        user.Yes();
    else
        user.No();
    user.Step(); // start the first pass
    for (int row = 1; row <= 4; ++row)
        user.Step();
    user.Step(); // before the final labels
    user.Check("all windows", [&] { titles = WindowTitles(); });
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Lists().size(), 1u);
    EXPECT_EQ(user.Lists()[0].title, "Hinweise zur Benutzung     (Lorvat)");
    ASSERT_EQ(user.Lists()[0].lines.size(), 16u);
    EXPECT_EQ(user.Lists()[0].lines[4], "(Ein Grauwertbild ('bus128.bmp' oder vorgegebenes editierbares ");
    EXPECT_EQ(titles, (std::vector<std::string>{"Original", "vorlaeufige Markierung", "endgueltige Markierung: ZHKs"}));
    // One stop per interior row.
    EXPECT_EQ(std::count(user.PadTexts().begin(), user.PadTexts().end(), "nach GO: anhalten mit ESC!"), 4);
    for (const char* text : {"Falls ASC-Bild: JA;  bei NEIN: BMP-Bild", "N4-ZHKs? (Ja)  bei Nein: N8-ZHKs",
                             "1. Durchgang: STEP oder GO wählen!", "nach GO: anhalten mit ESC!",
                             "endgueltige Markierung: ZHKs", "Fertig!  Ende mit 'Steuerung' links/oben"})
        EXPECT_TRUE(contains(user.PadTexts(), text)) << text << "\n" << user.Report();
    EXPECT_EQ(fileText(sandbox.Daten("zhk_erg1.asc")), c.provisional);
    EXPECT_EQ(fileText(sandbox.Daten("zhk_erg2.asc")), c.final);
}

INSTANTIATE_TEST_SUITE_P(Neighbourhoods, ZhkAscii, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// GO runs the whole first pass at once; the bus is binarised at 155 and
// nothing is written for a BMP image.
TEST_F(Zhk, BmpPathRunsThePassInOneGoAndWritesNothing)
{
    ASSERT_TRUE(sandbox.Ok());
    std::vector<std::string> titles;
    user.ListOk();
    user.No();  // BMP image
    user.No();  // 8-neighbourhood
    user.Go();  // the first pass in one run, no stop per row
    user.Step(); // before the final labels
    user.Check("all windows", [&] { titles = WindowTitles(); });
    user.Step().Menu(kBeenden);

    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(titles, (std::vector<std::string>{"Original", "Binarisierung", "vorlaeufige Markierung",
                                                "endgueltige Markierung: ZHKs"}));
    EXPECT_EQ(std::count(user.PadTexts().begin(), user.PadTexts().end(), "nach GO: anhalten mit ESC!"), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("zhk_erg1.asc"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.Daten("zhk_erg2.asc"))));
}
