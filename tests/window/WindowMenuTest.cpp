// The frame's "&Fenster" menu working on image windows, and showing,
// hiding, minimising and restoring them from the program.
#include "Probes.h"
#include "ScriptedUser.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// The cast gives null when MenuOf's result is null or not a QMenu, so a caller has to test the
// pointer before using it, as ListedWindows does.
QMenu* WindowMenu() { return qobject_cast<QMenu*>(quol::MenuOf(TyxWindowMDI::GetMenuFenster())); }

// The titles the menu lists for the open child windows.
std::vector<std::string> ListedWindows()
{
    std::vector<std::string> titles;
    QMenu* menu = WindowMenu();
    if (!menu)
        return titles;
    // The menu is not opened on screen, so the signal is emitted by hand; whatever is connected to
    // it can refresh the entries before they are read.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        const int id = a->objectName().toInt();
        // Entries are told apart by their object name read as a number. A name that is empty or
        // not a number gives 0 and drops out here.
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
    user.Check("listed", [&] { listed = ListedWindows(); });
    user.Menu(301);
    user.Menu(302);
    user.Step();
    user.CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        // The images are declared before the probes, so they are destroyed after them and outlive
        // the windows that show them.
        TyxDIBitmap a(100, 100), b(100, 100);
        TyxDIBitmap24 c(100, 100);
        GreyProbe wa, wb;
        ColourProbe wc;
        wa.SetDIBitmap(a, const_cast<char*>("Quelle"));
        wb.SetDIBitmap(b, const_cast<char*>("Ergebnis"));
        wc.SetDIBitmap(c, const_cast<char*>("Farbe"));
        // One position is taken before the Wait and one after it, so a difference comes from the
        // menu commands handled in between.
        before = wb.Place();
        app.m_pCtrl->SetText("Fenster anordnen");
        app.m_pCtrl->Wait(1);
        tiled = wb.Place();
        EXPECT_TRUE(wa.Exists() && wb.Exists() && wc.Exists());
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Quelle", "&2 Ergebnis", "&3 Farbe"}));
    // Only the top left corner is compared, and a change in one coordinate is enough.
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
    int visibleBefore = -1, hiddenBefore = -1;
    // These start at the opposite of what is expected, and the two counts at -1, so the test fails
    // if the program part never reaches its assignments.
    bool firstOpen = false, secondOpen = true;
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        GreyProbe first, second;
        first.SetDIBitmap(a, const_cast<char*>("eins"));
        second.SetDIBitmap(b, const_cast<char*>("zwei"));
        first.Minimize();
        minimised = quol::IsChildMinimized(first.Handle());
        app.m_pCtrl->Wait(1); // arrange icons, close the active window
        firstOpen = first.Exists();
        secondOpen = second.Exists();
        first.Restore();
        restored = !quol::IsChildMinimized(first.Handle());
        // Hide and Show hand back the visibility before the call: 1 from the window still on view,
        // then 0 from the one just hidden.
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
        // Both states are checked with the same four ids, so a command that stays grey after the
        // cursor is switched off fails too.
        for (int id : {301, 302, 303, 304})
            EXPECT_FALSE(ScriptedUser::MenuEnabled(id)) << id;
        TyxApplication::SetWaitCursor(0);
        for (int id : {301, 302, 303, 304})
            EXPECT_TRUE(ScriptedUser::MenuEnabled(id)) << id;
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
}

} // namespace
