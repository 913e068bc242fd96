// The frame's "&Fenster" menu working on image windows, and showing,
// hiding, minimising and restoring them from the program.
#include "Probes.h"
#include "ScriptedUser.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolTip>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// These tests drive the window menu as a user would and compare what it lists and does with the
// state of the probe windows. Each test first lays down a script on a ScriptedUser, then passes
// the program body to Run; the scripted steps take effect while that body sits in Wait(1), so
// results are read before and after that call. Values leave the body through captured locals,
// because the probes end with it, and are checked after Run. This accessor yields null when the
// menu is no QMenu.
QMenu* WindowMenu() { return qobject_cast<QMenu*>(quol::MenuOf(TyxWindowMDI::GetMenuFenster())); }

// The titles the menu lists for the open child windows.
std::vector<std::string> ListedWindows()
{
    std::vector<std::string> titles;
    QMenu* menu = WindowMenu();
    if (!menu)
        return titles;
    // Stands in for the user opening the menu, so that whatever is connected to this signal can
    // refresh the entries before they are read.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        // The object name carries the command id as decimal text. toInt gives 0 for an empty or
        // non-numeric name, so such entries fall below 900 and are skipped, as are commands like
        // 301.
        const int id = a->objectName().toInt();
        if (id >= 900)
            titles.push_back(quol::Utf8ToCp1252(a->text().toStdString()));
    }
    return titles;
}

TEST(WindowMenu, ListsTheImageWindowsAndArrangesThem)
{
    std::vector<std::string> listed;
    POINT before{}, tiled{};
    ScriptedUser user;
    // The list is taken before the arranging commands, while all three windows are open.
    user.Check("listed", [&] { listed = ListedWindows(); });
    user.Menu(301);
    user.Menu(302);
    user.Step();
    user.CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        TyxDIBitmap24 c(100, 100);
        GreyProbe wa, wb;
        ColourProbe wc;
        // The order of these calls decides the expected numbering: "Quelle" becomes &1, "Ergebnis"
        // &2 and "Farbe" &3, grey and colour windows in one sequence.
        wa.SetDIBitmap(a, const_cast<char*>("Quelle"));
        wb.SetDIBitmap(b, const_cast<char*>("Ergebnis"));
        wc.SetDIBitmap(c, const_cast<char*>("Farbe"));
        before = wb.Place();
        app.m_pCtrl->SetText("Fenster anordnen");
        app.m_pCtrl->Wait(1);
        tiled = wb.Place();
        EXPECT_TRUE(wa.Exists() && wb.Exists() && wc.Exists());
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Quelle", "&2 Ergebnis", "&3 Farbe"}));
    // A change in one coordinate is enough, so a window moved only sideways or only down still
    // counts as moved.
    EXPECT_FALSE(before.x == tiled.x && before.y == tiled.y) << "tiling moves the windows";
}

TEST(WindowMenu, SchliessenClosesTheActiveWindowAndMinimisedOnesAreArranged)
{
    ScriptedUser user;
    user.Menu(303);
    user.Menu(304);
    user.Step();
    user.CloseFrame();
    bool minimised = false, restored = false;
    // The start values are the opposite of what is expected, or -1, which is neither answer, so a
    // body that stops early cannot pass these checks.
    int visibleBefore = -1, hiddenBefore = -1;
    bool firstOpen = false, secondOpen = true;
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        GreyProbe first, second;
        first.SetDIBitmap(a, const_cast<char*>("eins"));
        second.SetDIBitmap(b, const_cast<char*>("zwei"));
        // The first window is minimised, which leaves the second, created last, as the one the
        // close command hits.
        first.Minimize();
        minimised = quol::IsChildMinimized(first.Handle());
        app.m_pCtrl->Wait(1); // arrange icons, close the active window
        firstOpen = first.Exists();
        secondOpen = second.Exists();
        first.Restore();
        restored = !quol::IsChildMinimized(first.Handle());
        // Hide and Show report the visibility before the call: 1 for the restored window, then 0
        // because Hide has just run.
        visibleBefore = first.Hide();
        hiddenBefore = first.Show(5);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(firstOpen);
    EXPECT_FALSE(secondOpen) << "the active window was the last one created";
    EXPECT_TRUE(restored);
    EXPECT_EQ(visibleBefore, 1);
    EXPECT_EQ(hiddenBefore, 0);
}

TEST(WindowMenu, WindowCommandsAreGreyedWhileTheWaitCursorIsOn)
{
    ScriptedUser user;
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        TyxApplication::SetWaitCursor(1);
        for (int id : {301, 302, 303, 304})
            EXPECT_FALSE(ScriptedUser::MenuEnabled(id)) << id;
        TyxApplication::SetWaitCursor(0);
        // No image window is open here, so this second loop shows that the wait cursor alone
        // greyed the commands.
        for (int id : {301, 302, 303, 304})
            EXPECT_TRUE(ScriptedUser::MenuEnabled(id)) << id;
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
}

} // namespace

// A title longer than its small image window: the title bar shows it whole
// as a tooltip (a short one none, nor the picture below the bar), and the
// "Fenster" menu lists it whole, an "&" in it as the letter.
TEST(WindowMenu, LongTitlesShowWholeInTooltipAndMenu)
{
    const char* const longTitle = "Ergebnis der Faltung mit der Maske 3x3 & Schwelle";
    std::vector<std::string> listed;
    std::map<std::string, QString> tips;
    ScriptedUser user;
    user.Check("listed", [&] { listed = ListedWindows(); });
    user.Step();
    user.CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(40, 40), b(40, 40);
        GreyProbe small, shortTitle;
        small.SetDIBitmap(a, const_cast<char*>(longTitle));
        shortTitle.SetDIBitmap(b, const_cast<char*>("Bild"));
        // Sends a tooltip request to the subwindow and returns the text shown, or an empty string
        // if none appears. A negative y means the middle of the strip above the content: with the
        // content starting at 30, -1 gives 15, while 10 gives 40.
        auto tipAt = [](QWidget* content, int y) {
            // A tooltip fades out after a moment.
            QToolTip::hideText();
            QElapsedTimer clock;
            clock.start();
            // A tip still fading from the previous call would be taken for an answer to this one,
            // so events are pumped until it is gone, for about five seconds at most.
            while (QToolTip::isVisible() && clock.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QWidget* sub = content->parentWidget();
            const QPoint at(sub->width() / 3, y < 0 ? content->geometry().top() / 2 : content->geometry().top() + y);
            QHelpEvent event(QEvent::ToolTip, at, sub->mapToGlobal(at));
            // sendEvent delivers synchronously, so the tooltip state can be read on the next line
            // and the event may live on the stack.
            QCoreApplication::sendEvent(sub, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        tips["long, title bar"] = tipAt(small.Widget(), -1);
        tips["long, picture"] = tipAt(small.Widget(), 10);
        tips["short, title bar"] = tipAt(shortTitle.Widget(), -1);
        QToolTip::hideText();
        app.m_pCtrl->SetText("Titel");
        app.m_pCtrl->Wait(1);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(tips["long, title bar"], QString::fromUtf8(longTitle));
    EXPECT_EQ(tips["long, picture"], QString());
    EXPECT_EQ(tips["short, title bar"], QString());
    // In Qt menu text a single "&" marks the shortcut letter and "&&" shows a literal one, hence
    // the doubled sign here but not in the tooltip.
    const std::string item = std::string("&1 ") + "Ergebnis der Faltung mit der Maske 3x3 && Schwelle";
    EXPECT_EQ(listed, (std::vector<std::string>{item, "&2 Bild"}));
}
