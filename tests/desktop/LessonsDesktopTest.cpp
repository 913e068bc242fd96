// The seven lessons on a real X server with a window manager, end to end:
// once with the keyboard only and once with the mouse, as a student without
// any knowledge of the program would try them. Results are checked against
// values computed here from the sample data.
#include "DesktopSession.h"

#include "TyxApplication.h"
#include "TyxDIBitmap.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kHelp = "Hinweise zur Benutzung     (Lorvat)";
const char* const kFinal = "Fertig!  Ende mit 'Steuerung' links/oben";
const char* const kOpen = "Öffnen...";

// The templates' sizes in dialog units; clicks are placed in proportion.
constexpr double kPadW = 200, kPadH = 36;
constexpr double kListW = 258, kListH = 179;
constexpr double kMatrixW = 99, kMatrixH = 109;

struct Spot {
    double x, y;
};
// Pad buttons (centres).
constexpr Spot kPadStep{17, 25};   // 6: STEP / OK / Ja / Ende
constexpr Spot kPadGo{47, 25};     // 7: GO / Abbr. / Nein
constexpr Spot kPadRight{178, 17}; // 1000 ">"
constexpr Spot kPadUpBig{178, 7};  // 1005 ">>" of the second value
// List box buttons.
constexpr Spot kListOk{45, 162};
constexpr Spot kListCancel{125, 162};
// Matrix dialog.
constexpr Spot kMatrixOk{25, 95};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = DesktopSession::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << "desktop tests need Xvfb, openbox and xdotool (" << why << ")";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        session = std::make_unique<DesktopSession>(std::string(info->test_suite_name()) + "." + info->name());
    }

    DesktopSession& s() { return *session; }

    void ClickPad(Spot spot) { s().ClickDialog("ControlPad", spot.x, spot.y, kPadW, kPadH); }
    void ClickList(const std::string& caption, Spot spot) { s().ClickDialog(caption, spot.x, spot.y, kListW, kListH); }

    // Idle after the run: "&Beenden" from the menu by its mnemonics.
    void QuitByKeyboard()
    {
        ASSERT_TRUE(s().AtIdle());
        s().Keys("alt+s b");
        EXPECT_EQ(s().WaitForExit(), 0);
    }
    void QuitByCloseBox()
    {
        ASSERT_TRUE(s().AtIdle());
        s().ClickCloseBox(DesktopSession::kFrameTitle);
        EXPECT_EQ(s().WaitForExit(), 0);
    }

    std::unique_ptr<DesktopSession> session;
};

bool ReadImage(TyxDIBitmap& image, const std::string& path)
{
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return false;
    const int saved = TyxApplication::bReportErr;
    TyxApplication::bReportErr = 0;
    const bool bmp = path.ends_with(".bmp") || path.ends_with(".BMP");
    const int ok = bmp ? image.ReadBmp(path.c_str()) : image.ReadAsc(path.c_str());
    TyxApplication::bReportErr = saved;
    return ok == 1;
}

// The written image against the source mapped pixel by pixel.
void ExpectMapped(const std::string& source, const std::string& written, const std::function<int(int)>& map)
{
    TyxDIBitmap original, result;
    ASSERT_TRUE(ReadImage(original, source)) << source;
    ASSERT_TRUE(ReadImage(result, written)) << written << " was not written";
    ASSERT_EQ(result.Width(), original.Width());
    ASSERT_EQ(result.Height(), original.Height());
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x)
            ASSERT_EQ(result.GetPixel(x, y), map(original.GetPixel(x, y))) << "at " << x << "," << y;
}

} // namespace

// Help, file by name, three steps up with the arrows, end, and quit from the
// menu: every answer goes to whatever has the focus.
TEST_F(Desktop, BinarisationByKeyboard)
{
    ASSERT_TRUE(s().Launch("binarisierung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("zellen.bmp");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=155"));
    s().Keys("Tab Tab Tab Return"); // from "Ende" over "<<" and "<" to ">"
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=156"));
    s().Keys("Return"); // the focus stays on the arrow pressed last
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=157"));
    s().Keys("space");
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=158"));
    s().Keys("Tab Tab Return"); // over ">>" round to "Ende"
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();
    ExpectMapped(s().Daten("zellen.bmp"), s().Daten("binarisier_erg.bmp"), [](int g) { return g > 158 ? 200 : 50; });
}

// The same with the mouse: the list box's OK, the pad's arrows and buttons,
// and the frame's close box at the end (only the file name is typed).
TEST_F(Desktop, BinarisationByMouse)
{
    ASSERT_TRUE(s().Launch("binarisierung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("muenzen.bmp");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=155"));
    ClickPad(kPadRight);
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=156"));
    ClickPad(kPadRight);
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=157"));
    ClickPad(kPadStep);
    ASSERT_TRUE(s().AtPad(kFinal));
    ClickPad(kPadStep);
    QuitByCloseBox();
    ExpectMapped(s().Daten("muenzen.bmp"), s().Daten("binarisier_erg.bmp"), [](int g) { return g > 157 ? 200 : 50; });
}
