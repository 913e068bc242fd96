// The seven lessons on a real X server with a window manager, end to end with
// the keyboard only, and the list box, pad, matrix dialog and image-click
// paths with the mouse, as a student without any knowledge of the program
// would try them; the frame closed through the window manager at each kind
// of wait. Results are checked against values computed here from the sample
// data.
#include "DesktopSession.h"

#include "DialogBuilder.h"
#include "ListBoxControl.h"
#include "TyxApplication.h"
#include "Text.h"
#include "TyxDIBitmap.h"
#include "Window.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QThread>
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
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
        const std::string problem = session->StartDesktop();
        if (!problem.empty())
            GTEST_SKIP() << "no desktop for the desktop tests: " << problem;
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

std::string FileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

BOOL CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Where line `line` (1-based) of a list box of `lines` lines lies, in the
// list box template's units: the dialog built here headless, with the same
// fonts and style as the program's.
Spot ListLine(int line, int lines)
{
    HWND h = quol::CreateDialogFromTemplate("IDD_TYXLISTBOX", nullptr, Quiet);
    HWND list = quol::PrepareListBox(h, 1011);
    for (int i = 0; i < lines; ++i)
        quol::ListAddString(list, "x");
    QWidget* dialog = quol::WidgetOf(h);
    auto* widget = qobject_cast<QListWidget*>(quol::WidgetOf(list));
    Spot spot{0, 0};
    if (dialog && widget) {
        const QRect row = widget->visualItemRect(widget->item(line - 1));
        const QPoint centre = widget->viewport()->mapTo(dialog, QPoint(40, row.center().y()));
        spot = Spot{centre.x() * kListW / dialog->width(), centre.y() * kListH / dialog->height()};
    }
    quol::DestroyWindow(h);
    return spot;
}

// 3x3 neighbourhood minimum (erosion) or maximum (dilation) with a black frame.
TyxDIBitmap RankFilter(TyxDIBitmap& in, bool maximum)
{
    TyxDIBitmap out;
    out.ReAlloc(in.Width(), in.Height());
    out.OneCol_Pic(0);
    for (int y = 1; y + 1 < in.Height(); ++y)
        for (int x = 1; x + 1 < in.Width(); ++x) {
            int v = maximum ? 0 : 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v = maximum ? std::max(v, int(in.GetPixel(x + dx, y + dy))) : std::min(v, int(in.GetPixel(x + dx, y + dy)));
            out.SetPixel(x, y, BYTE(v));
        }
    return out;
}

void ExpectSame(TyxDIBitmap& expected, const std::string& written)
{
    TyxDIBitmap result;
    ASSERT_TRUE(ReadImage(result, written)) << written << " was not written";
    ASSERT_EQ(result.Width(), expected.Width());
    ASSERT_EQ(result.Height(), expected.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(result.GetPixel(x, y), expected.GetPixel(x, y)) << written << " at " << x << "," << y;
}

// Every component (4- or 8-connected) of a label image carries one label,
// and no two components share one.
void ExpectOneLabelPerComponent(const std::string& path, bool eight)
{
    TyxDIBitmap labels;
    ASSERT_TRUE(ReadImage(labels, path)) << path;
    const int w = labels.Width(), h = labels.Height();
    std::vector<int> component(std::size_t(w * h), -1);
    std::map<int, int> labelOf; // component -> label
    std::set<int> used;
    int components = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!labels.GetPixel(x, y) || component[std::size_t(y * w + x)] >= 0)
                continue;
            const int label = labels.GetPixel(x, y);
            EXPECT_TRUE(used.insert(label).second) << "label " << label << " on two components";
            std::vector<std::pair<int, int>> stack{{x, y}};
            component[std::size_t(y * w + x)] = components;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                EXPECT_EQ(labels.GetPixel(cx, cy), label) << "one component, two labels at " << cx << "," << cy;
                const int d[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
                for (int i = 0; i < (eight ? 8 : 4); ++i) {
                    const int nx = cx + d[i][0], ny = cy + d[i][1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !labels.GetPixel(nx, ny) ||
                        component[std::size_t(ny * w + nx)] >= 0)
                        continue;
                    component[std::size_t(ny * w + nx)] = components;
                    stack.push_back({nx, ny});
                }
            }
            ++components;
        }
    EXPECT_GT(components, 1);
}

// Busy loops in child processes, one for each core this process may use, for
// as long as the object lives.
class CpuLoad {
public:
    CpuLoad()
    {
        cpu_set_t cpus;
        const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~CpuLoad()
    {
        for (const pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::vector<pid_t> m_children;
};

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

// Two arrows of the two-value pad: add +5 (">>" of the first value) and mult
// 1.0 - 0.5 ("<<" of the second), reached with Tab from "Ende".
TEST_F(Desktop, LinearByKeyboard)
{
    ASSERT_TRUE(s().Launch("linear_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("haus.bmp");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   0, 10"));
    s().Keys("Tab Tab Tab Tab Return"); // "<<" "<" ">" ">>"
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   5, 10"));
    s().Keys("Tab Tab Tab Return"); // from ">>" over ">" and ">>" of the second value to its "<<"
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   5, 5"));
    s().Keys("Tab Tab Return"); // over "<" round to "Ende"
    QuitByKeyboard();
    ExpectMapped(s().Daten("haus.bmp"), s().Daten("linear_erg.bmp"), [](int g) { return std::min(255, int(g * 0.5 + 5)); });
}

// A translation typed into the matrix dialog (the fields take the keys as
// they get the focus), the second dialog cancelled with the keyboard, and
// the result list saved through its "Speichern" button into a file whose
// lines are checked against the points moved here.
TEST_F(Desktop, Transform2dByKeyboard)
{
    ASSERT_TRUE(s().Launch("transform2d_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", "3x3 Matrix", "3x3 Matrix"));
    s().Keys("Tab Tab");
    s().Type("30");
    s().Keys("Tab Tab Tab");
    s().Type("20");
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", "3x3 Matrix", "3x3 Matrix"));
    s().Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Return"); // over the nine fields and OK to "Abbrechen"
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Tab Tab Tab Return"); // from the list over OK and "Abbrechen" to "Speichern"
    ASSERT_TRUE(s().At("modal", "", "Speichern unter..."));
    s().Type("punkte.asw");
    s().Keys("Return");
    ASSERT_TRUE(s().Active(kHelp)); // the list is still open
    s().Keys("Escape");
    QuitByKeyboard();

    std::string expected = "\r\nUrspruengliche Punkte:\r\n";
    const double points[5][2] = {{0, 0}, {10, 10}, {50, 10}, {50, 50}, {10, 50}};
    const char* const names[5] = {"Bez.-Punkt:", "1. Eck-Punkt:", "2. Eck-Punkt:", "3. Eck-Punkt:", "4. Eck-Punkt:"};
    auto list = [&](double dx, double dy) {
        char line[96];
        for (int i = 0; i < 5; ++i) {
            std::snprintf(line, sizeof line, "%s%10.2f %10.2f %10.2f\r\n", names[i], points[i][0] + dx, points[i][1] + dy, 1.0);
            expected += line;
        }
    };
    list(0, 0);
    expected += "\r\nTransformation Nr.  1:\r\n    1.00       0.00      30.00\r\n    0.00       1.00      20.00\r\n"
                "    0.00       0.00       1.00\r\ntransformierte Punkte:\r\n";
    list(30, 20);
    EXPECT_EQ(FileText(s().Daten("punkte.asw")), expected);
}

// The ASCII image with the identity typed over the proposed gradient: the
// theoretical result is the input with its one-pixel black frame. Typing
// into the first field replaces its text because it starts selected.
TEST_F(Desktop, ConvolutionByKeyboard)
{
    ASSERT_TRUE(s().Launch("faltung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    s().Keys("Return"); // "Ja"
    ASSERT_TRUE(s().At("modal", "3x3 Matrix", "3x3 Matrix"));
    for (const char* value : {"0", "0", "0", "0", "1", "0", "0", "0"}) {
        s().Type(value);
        s().Keys("Tab");
    }
    s().Type("0");
    s().Keys("Return");
    ASSERT_TRUE(s().AtList("Ergebnisse"));
    s().Keys("Escape");
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();

    TyxDIBitmap input;
    ASSERT_TRUE(ReadImage(input, s().Daten("faltung.asc")));
    for (int y = 0; y < input.Height(); ++y)
        for (int x = 0; x < input.Width(); ++x)
            if (x == 0 || y == 0 || x + 1 == input.Width() || y + 1 == input.Height())
                input.SetPixel(x, y, 0);
    ExpectSame(input, s().Daten("faltung_erg1.asc"));
}

// Yes by the pad's button, the proposed gradient taken with the dialog's OK,
// the result list closed with its "Abbrechen".
TEST_F(Desktop, ConvolutionByMouse)
{
    ASSERT_TRUE(s().Launch("faltung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    ClickPad(kPadStep);
    ASSERT_TRUE(s().At("modal", "3x3 Matrix", "3x3 Matrix"));
    s().ClickDialog("3x3 Matrix", kMatrixOk.x, kMatrixOk.y, kMatrixW, kMatrixH);
    ASSERT_TRUE(s().AtList("Ergebnisse"));
    ClickList("Ergebnisse", kListCancel);
    ASSERT_TRUE(s().AtPad(kFinal));
    ClickPad(kPadStep);
    QuitByCloseBox();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(s().Daten("faltung_erg1.asc"))));
}

// Rank-order menu lines chosen with the arrow keys: erosion of the original
// (line 3), then dilation of that result (line 10); both written images are
// checked against the filters computed here.
TEST_F(Desktop, RankOrderByKeyboard)
{
    ASSERT_TRUE(s().Launch("rangfolge_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Down Down Return");
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Down Down Down Down Down Down Down Down Down Return");
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Escape");
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();

    TyxDIBitmap original;
    ASSERT_TRUE(ReadImage(original, s().Daten("rangfolge.asc")));
    TyxDIBitmap eroded = RankFilter(original, false);
    ExpectSame(eroded, s().Daten("rangfolge_erg_1.asc"));
    TyxDIBitmap dilated = RankFilter(eroded, true);
    ExpectSame(dilated, s().Daten("rangfolge_erg_2.asc"));
}

// The same menu lines clicked, each confirmed with OK; "Nein" would have
// asked for a BMP, so "Ja" is clicked.
TEST_F(Desktop, RankOrderByMouse)
{
    ASSERT_TRUE(s().Launch("rangfolge_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    ClickPad(kPadStep);
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, ListLine(4, 12)); // dilation of the original
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListCancel);
    ASSERT_TRUE(s().AtPad(kFinal));
    ClickPad(kPadStep);
    QuitByCloseBox();

    TyxDIBitmap original;
    ASSERT_TRUE(ReadImage(original, s().Daten("rangfolge.asc")));
    TyxDIBitmap dilated = RankFilter(original, true);
    ExpectSame(dilated, s().Daten("rangfolge_erg_1.asc"));
}

// N4 labelling of the ASCII image, the first pass run with GO: every
// component of the final label image carries one label of its own.
TEST_F(Desktop, LabellingByKeyboard)
{
    ASSERT_TRUE(s().Launch("zhk_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("N4-ZHKs? (Ja)  bei Nein: N8-ZHKs"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("1. Durchgang: STEP oder GO wählen!"));
    s().Keys("Tab Return"); // GO
    ASSERT_TRUE(s().AtPad("endgueltige Markierung: ZHKs"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();

    ExpectOneLabelPerComponent(s().Daten("zhk_erg2.asc"), false);
}

// The inspection lesson: automatic threshold, the search with GO, demo mode
// 0 typed into the pad's field, the two object lists with Return.
TEST_F(Desktop, InspectionByKeyboard)
{
    ASSERT_TRUE(s().Launch("fertigung_demo"));
    ASSERT_TRUE(s().AtPad("weiter mit zu verarbeitendem Input-Bild"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Binarisierung:Schwellwert automatisch?"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Automat. Suche nach opt. Schwellwert"));
    s().Keys("Tab Return"); // GO
    ASSERT_TRUE(s().AtPad("Weiter: ZHK-Mark.;  Demo-Mode (0,1,2): "));
    s().Type("0");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("weiter mit Entfernung der Rand-ZHKs"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("weiter: Umrechnung in Weltkkoord. usw."));
    s().Keys("Return");
    ASSERT_TRUE(s().AtList("Angaben zum Objekt"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtList("Angaben zum Objekt"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();
}

// A click into an image window answers GetMousePos in image coordinates
// (zoom 2); Ctrl+F4, the close request of the active child, cancels the next
// one with (-1, -1) and leaves the window open.
TEST_F(Desktop, ImageClickAndCtrlF4)
{
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"klick"}));
    ASSERT_TRUE(s().At("click", "", DesktopSession::kFrameTitle));
    // The picture is uniform grey 128, 320 x 240 on screen: found on a screenshot.
    if (!DesktopSession::CanScreenshot())
        GTEST_SKIP() << "no screenshots here (Pillow for the system's python3 is missing)";
    const ScreenRect picture = s().FindArea(0x808080, 320, 240);
    ASSERT_TRUE(picture.Valid()) << "the image window is not on screen";
    s().Click(picture.x + 100, picture.y + 50);
    ASSERT_TRUE(s().At("click", "", DesktopSession::kFrameTitle));
    s().Keys("ctrl+F4");
    ASSERT_TRUE(s().AtPad("Fertig"));
    s().Keys("Return");
    QuitByKeyboard();

    const std::string clicks = FileText(s().Daten("klicks.txt"));
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(clicks.c_str(), "%d %d %d %d", &x1, &y1, &x2, &y2), 4) << clicks;
    EXPECT_EQ(x1, 50) << "client (100, 50) at zoom 2";
    EXPECT_EQ(y1, 25);
    EXPECT_EQ(x2, -1) << "Ctrl+F4 cancels the wait";
    EXPECT_EQ(y2, -1);
}

// GO activates the frame; Escape typed there stops the run, and the stop
// gives the pad the keyboard. The frame's close box then ends the program.
TEST_F(Desktop, EscapeInTheFrameStopsAGoRun)
{
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"go"}));
    ASSERT_TRUE(s().AtPad("Lauf: GO waehlen"));
    s().Keys("Tab Return"); // GO
    ASSERT_TRUE(s().Active(DesktopSession::kFrameTitle));
    s().Keys("Escape");
    ASSERT_TRUE(s().AtPad("TyxMain angehalten."));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    EXPECT_EQ(s().WaitForExit(), 0);
}

// The frame closed through the window manager at each kind of wait ends the
// program with exit code 0: a pad wait, a click wait, a GO run (the idle
// loop is closed this way by the mouse cases above).
TEST_F(Desktop, CloseBoxAtAPadWait)
{
    ASSERT_TRUE(s().Launch("binarisierung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("BUS128.BMP");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=155"));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    EXPECT_EQ(s().WaitForExit(), 0);
}

TEST_F(Desktop, CloseBoxAtAClickWait)
{
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"klick"}));
    ASSERT_TRUE(s().At("click", "", DesktopSession::kFrameTitle));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    EXPECT_EQ(s().WaitForExit(), 0);
}

TEST_F(Desktop, CloseBoxDuringAGoRun)
{
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"go"}));
    ASSERT_TRUE(s().AtPad("Lauf: GO waehlen"));
    ClickPad(kPadGo);
    ASSERT_TRUE(s().Active(DesktopSession::kFrameTitle));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    EXPECT_EQ(s().WaitForExit(), 0);
}

// While a modal dialog is open the frame cannot be closed (its close box is
// refused like every other input to it); the dialog keeps the keyboard.
TEST_F(Desktop, CloseBoxDuringAModalDialogIsRefused)
{
    ASSERT_TRUE(s().Launch("binarisierung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    ASSERT_TRUE(s().Active(kHelp));
    s().Keys("Escape");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Keys("Escape");
    // The cancelled choice ends the run with the library's error box.
    ASSERT_TRUE(s().At("modal", "TyxDIBitmap::ReAlloc", "TyxDIBitmap::ReAlloc"));
    s().Keys("Return");
    QuitByCloseBox();
}

// The pad is a tool window and the dialogs have a fixed size: the window
// manager offers no maximising.
TEST_F(Desktop, PadAndDialogsOfferNoMaximising)
{
    ASSERT_TRUE(s().Launch("zhk_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    EXPECT_EQ(s().AllowedActions(kHelp).find("MAXIMIZE"), std::string::npos) << s().AllowedActions(kHelp);
    s().Keys("Escape");
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    EXPECT_EQ(s().AllowedActions("ControlPad").find("MAXIMIZE"), std::string::npos) << s().AllowedActions("ControlPad");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("N4-ZHKs? (Ja)  bei Nein: N8-ZHKs"));
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("1. Durchgang: STEP oder GO wählen!"));
    s().Keys("Tab Return"); // GO: the pass in one run
    ASSERT_TRUE(s().AtPad("endgueltige Markierung: ZHKs"));
    s().ClickCloseBox(DesktopSession::kFrameTitle);
    EXPECT_EQ(s().WaitForExit(), 0);
}

// The two-value pad by mouse: ">>" of the first value, "<<" of the second,
// then "Ende".
TEST_F(Desktop, LinearByMouse)
{
    ASSERT_TRUE(s().Launch("linear_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("zellen.bmp");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   0, 10"));
    ClickPad(Spot{190, 17}); // 1001 ">>"
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   5, 10"));
    ClickPad(Spot{166, 27}); // 1007 "<<" of the second value
    ASSERT_TRUE(s().AtPad("add bzw. mult/10:   5, 5"));
    ClickPad(kPadStep); // "Ende"
    QuitByCloseBox();
    ExpectMapped(s().Daten("zellen.bmp"), s().Daten("linear_erg.bmp"), [](int g) { return std::min(255, int(g * 0.5 + 5)); });
}

// The labelling lesson by the pad's buttons: "Ja" for the ASCII image,
// "Nein" for 8-neighbourhood, GO for the first pass, STEP at the stops.
TEST_F(Desktop, LabellingByMouse)
{
    ASSERT_TRUE(s().Launch("zhk_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    ClickList(kHelp, kListOk);
    ASSERT_TRUE(s().AtPad("Falls ASC-Bild: JA;  bei NEIN: BMP-Bild"));
    ClickPad(kPadStep);
    ASSERT_TRUE(s().AtPad("N4-ZHKs? (Ja)  bei Nein: N8-ZHKs"));
    ClickPad(kPadGo); // "Nein"
    ASSERT_TRUE(s().AtPad("1. Durchgang: STEP oder GO wählen!"));
    ClickPad(kPadGo);
    ASSERT_TRUE(s().AtPad("endgueltige Markierung: ZHKs"));
    ClickPad(kPadStep);
    ASSERT_TRUE(s().AtPad(kFinal));
    ClickPad(kPadStep);
    QuitByCloseBox();
    ExpectOneLabelPerComponent(s().Daten("zhk_erg2.asc"), true);
}

// At a scale factor of 2 (a high-density screen) the same keyboard path
// works: every window still takes the keyboard at its wait.
TEST_F(Desktop, BinarisationByKeyboardAtScaleFactor2)
{
    s().SetProgramEnvironment("QT_SCALE_FACTOR", "2");
    ASSERT_TRUE(s().Launch("binarisierung_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Type("BUS128.BMP");
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=155"));
    // The template places the pad beyond the edge of this (logically small)
    // screen; it is moved in, whole.
    const ScreenRect pad = s().Window("ControlPad");
    EXPECT_GE(pad.x, 0);
    EXPECT_GE(pad.y, 0);
    EXPECT_LE(pad.x + pad.w, 1280);
    EXPECT_LE(pad.y + pad.h, 1024);
    s().Keys("Tab Tab Return"); // "<"
    ASSERT_TRUE(s().AtPad("Aendern mit <<,<,>,>> Schwelle=154"));
    s().Keys("Tab Tab Tab Return"); // over ">" and ">>" round to "Ende"
    ASSERT_TRUE(s().AtPad(kFinal));
    s().Keys("Return");
    QuitByKeyboard();
    ExpectMapped(s().Daten("BUS128.BMP"), s().Daten("binarisier_erg.bmp"), [](int g) { return g > 154 ? 200 : 50; });
}

// Alt+- opens the active image window's window menu; its "Minimieren" (by
// its mnemonic i) takes the picture off the screen, and Ctrl+F4 still sends
// the close request that cancels both click waits.
TEST_F(Desktop, ImageWindowMenuByKeyboard)
{
    if (!DesktopSession::CanScreenshot())
        GTEST_SKIP() << "no screenshots here (Pillow for the system's python3 is missing)";
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"klick"}));
    ASSERT_TRUE(s().At("click", "", DesktopSession::kFrameTitle));
    ASSERT_TRUE(s().FindArea(0x808080, 320, 240).Valid()) << "the image window is not on screen";
    s().Keys("alt+minus");
    s().Keys("i"); // "M&inimieren"
    bool gone = false;
    for (int i = 0; i < 20 && !gone; ++i)
        gone = !s().FindArea(0x808080, 320, 240).Valid();
    EXPECT_TRUE(gone) << "the window menu did not minimise the image window";
    s().Keys("ctrl+F4");
    ASSERT_TRUE(s().At("click", "", DesktopSession::kFrameTitle));
    s().Keys("ctrl+F4");
    ASSERT_TRUE(s().AtPad("Fertig"));
    s().Keys("Return");
    QuitByKeyboard();
    EXPECT_EQ(FileText(s().Daten("klicks.txt")), "-1 -1\n-1 -1\n");
}

// The image window's context menu at a pad wait: its save dialog, once
// closed, leaves the keyboard with the pad again, whose keys work at once.
TEST_F(Desktop, PadTakesTheKeyboardBackAfterTheImageMenu)
{
    if (!DesktopSession::CanScreenshot())
        GTEST_SKIP() << "no screenshots here (Pillow for the system's python3 is missing)";
    ASSERT_TRUE(s().Launch(QUOL_PROBE_PROGRAM, {"menue"}));
    ASSERT_TRUE(s().AtPad("Bildmenue"));
    const ScreenRect picture = s().FindArea(0x808080, 320, 240);
    ASSERT_TRUE(picture.Valid()) << "the image window is not on screen";
    s().Click(picture.x + 40, picture.y + 40, 3);
    s().Keys("Down Down Return"); // "Bild kopieren", "Bild speichern unter..."
    ASSERT_TRUE(s().At("modal", "Bild speichern unter", "Bild speichern unter"));
    s().Type("menuebild.png");
    s().Keys("Return");
    ASSERT_TRUE(s().Active("ControlPad")) << "the pad did not take the keyboard back";
    s().Keys("Return");
    ASSERT_TRUE(s().AtPad("Fertig"));
    s().Keys("Return");
    QuitByKeyboard();
}

// "Speichern" reached with Tab keeps the focus through the save dialog;
// after the dialog is cancelled, Return is the list's OK again (the lesson
// goes on to its file dialog), not a second save dialog.
TEST_F(Desktop, ReturnIsOkAgainAfterACancelledSave)
{
    ASSERT_TRUE(s().Launch("linear_demo"));
    ASSERT_TRUE(s().AtList(kHelp));
    s().Keys("Tab Tab Tab Return"); // from the list over OK and "Abbrechen" to "Speichern"
    ASSERT_TRUE(s().At("modal", "", "Speichern unter..."));
    s().Keys("Escape");
    ASSERT_TRUE(s().Active(kHelp));
    s().Keys("Return");
    ASSERT_TRUE(s().At("modal", kOpen, kOpen));
    s().Keys("Escape");
}

// A lesson's file name and every answer typed in one burst once its file
// dialog is up: the frame and the new image windows take the activation
// while the lesson builds them, and every key meant for the pad must still
// reach it.
struct Burst {
    const char* name;
    const char* program;
    const char* file;
    std::vector<std::string> keys; // xdotool key names after the file name
    std::vector<std::string> waits; // from the file dialog on (CP1252)
    const char* result;
    std::function<int(int)> map;
};

void PrintTo(const Burst& burst, std::ostream* out) { *out << burst.name; }

class DesktopUnderLoad : public ::testing::TestWithParam<Burst> {};

// Repeated beside busy loops on every core the case may use, as on a lab PC
// that does other work meanwhile: a key lost one time in ten shows.
TEST_P(DesktopUnderLoad, BurstKeepsEveryKey)
{
    const std::string why = DesktopSession::Unavailable();
    if (!why.empty())
        GTEST_SKIP() << "desktop tests need Xvfb, openbox and xdotool (" << why << ")";
    const Burst& burst = GetParam();
    std::vector<std::string> expected{std::string("modal\t") + kHelp, std::string("modal\t") + kOpen};
    expected.insert(expected.end(), burst.waits.begin(), burst.waits.end());
    expected.push_back("idle\t");
    CpuLoad load;
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DesktopSession s(std::string("DesktopUnderLoad.") + burst.name + "." + std::to_string(run));
        const std::string problem = s.StartDesktop();
        if (!problem.empty())
            GTEST_SKIP() << "no desktop for the desktop tests: " << problem;
        ASSERT_TRUE(s.Launch(burst.program));
        ASSERT_TRUE(s.AtList(kHelp));
        s.Keys("Return");
        ASSERT_TRUE(s.At("modal", kOpen, kOpen));
        s.TypeAhead({"type", "--delay", "20", burst.file});
        std::vector<std::string> keys{"key", "--delay", "20"};
        keys.insert(keys.end(), burst.keys.begin(), burst.keys.end());
        s.TypeAhead(keys);
        // Done when the program is back in its idle loop.
        auto done = [&s] {
            const std::vector<std::string> waits = s.Waits();
            return !waits.empty() && waits.back().rfind("idle", 0) == 0;
        };
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && !done())
            QThread::msleep(25);
        s.Screenshot("end");
        std::string waits;
        for (const std::string& w : s.Waits())
            waits += quol::Cp1252ToUtf8(w.c_str()) + "\n";
        ASSERT_EQ(s.Waits(), expected) << "the waits the burst went through:\n" << waits;
        ExpectMapped(s.Daten(burst.file), s.Daten(burst.result), burst.map);
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lessons, DesktopUnderLoad,
    ::testing::Values(
        // Tab space: "<<" of the first value, space: again, four times Right
        // to ">" of the second, then over to "Ende".
        Burst{"Linear", "linear_demo", "haus.bmp",
              {"Return", "Tab", "space", "space", "Right", "Right", "Right", "Right", "space", "Tab", "Tab", "Tab",
               "Tab", "Return"},
              {"pad\tadd bzw. mult/10:   0, 10 ", "pad\tadd bzw. mult/10:   -5, 10 ",
               "pad\tadd bzw. mult/10:   -10, 10 ", "pad\tadd bzw. mult/10:   -10, 11 "},
              "linear_erg.bmp", [](int g) { return std::clamp(int(g * 1.1 - 10), 0, 255); }},
        // From "Ende": "<<" twice, "<" once, then over ">" and ">>" to "Ende".
        Burst{"Binarisation", "binarisierung_demo", "zellen.bmp",
              {"Return", "Tab", "Return", "Return", "Tab", "Return", "Tab", "Tab", "Tab", "Return", "Return"},
              {"pad\tAendern mit <<,<,>,>> Schwelle=155", "pad\tAendern mit <<,<,>,>> Schwelle=150",
               "pad\tAendern mit <<,<,>,>> Schwelle=145", "pad\tAendern mit <<,<,>,>> Schwelle=144",
               std::string("pad\t") + kFinal},
              "binarisier_erg.bmp", [](int g) { return g > 144 ? 200 : 50; }}),
    [](const ::testing::TestParamInfo<Burst>& info) { return std::string(info.param.name); });
