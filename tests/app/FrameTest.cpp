// The MDI frame: title, menus, window commands, help and the about box.
#include "DialogBuilder.h"
#include "Mdi.h"
#include "Text.h"
#include "ScriptedUser.h"
#include "Window.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

struct FrameProbe : TyxWindowMDI {
    // Static, so the flag can be read without building another frame, which would itself touch the
    // registration.
    static int Registered() { return bRegistered; }
};

struct Client : TyxApplication {
    // Overwrites the static client size that the about box is centred on, so its expected position
    // does not depend on the real window.
    static void SetSize(int x, int y)
    {
        nPixelHor = x;
        nPixelVer = y;
    }
};

// An MDI child that notes the messages the frame sends it.
class RecordingChild : public QWidget, public quol::MessageTarget {
public:
    explicit RecordingChild(LRESULT answer) : m_answer(answer) { setWindowTitle(QStringLiteral("Bild")); }
    // The constructor's answer is given only to WM_QUERYENDSESSION: 1 agrees to being closed, 0
    // refuses. Commands are noted in the order they arrive, and all messages but that query return
    // 0.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(int(wParam));
        return msg == WM_QUERYENDSESSION ? m_answer : 0;
    }
    std::vector<int> commands;

private:
    LRESULT m_answer;
};

// Narrow literals in the tests hold code page 1252 bytes, so Qt's strings are brought into the
// same form before they are compared.
std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }

TEST(Frame, TitleMenusAndItemIds)
{
    ScriptedUser user;
    // Checks are queued here and run later, inside Run. An ASSERT in one leaves only that
    // function; the script goes on with the next entry.
    user.Check("menus", [] {
        QMainWindow* frame = ScriptedUser::Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(Cp(frame->windowTitle()), "Quol - Klassenbibliothek");
        QStringList popups;
        for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
            popups << m->title();
        EXPECT_EQ(popups, (QStringList{"&Steuerung", "&Fenster", "&Hilfe"}));
        const std::pair<int, const char*> items[] = {
            {103, "&Start..."},      {101, "&Beenden"},        {301, "&Überlappend"}, {302, "&Nebeneinander"},
            {303, "&Icons anordnen"}, {304, "&Schließen"},      {401, "&Inhalt"},      {402, "&Über"}};
        // Each action carries its command number as object name, so item 103 is found under "103".
        for (auto [id, text] : items) {
            QAction* a = frame->findChild<QAction*>(QString::number(id));
            ASSERT_NE(a, nullptr) << id;
            EXPECT_EQ(Cp(a->text()), text);
        }
        QAction* empty = frame->findChild<QAction*>(QStringLiteral("102"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isSeparator());
        // "&Hilfe" sits right-aligned, in the corner of the menu bar.
        EXPECT_NE(frame->menuBar()->cornerWidget(Qt::TopRightCorner), nullptr);
        EXPECT_FALSE(ScriptedUser::MenuEnabled(103)) << "greyed while the lesson runs";
    });
    // The lesson consists of one Wait(1), so the check before this step meets it still running,
    // with 103 greyed. After the step it is over and the item must be enabled again.
    user.Step();
    user.Check("idle", [] { EXPECT_TRUE(ScriptedUser::MenuEnabled(103)); });
    user.CloseFrame();
    user.Run([](LessonApplication& app) { app.m_pCtrl->Wait(1); });
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Frame, QuitCommandEndsTheProgram)
{
    ScriptedUser user;
    user.Menu(101);
    // Run returns only once the program has ended, here with exit code 0. The frame window must be
    // gone by then as well.
    EXPECT_EQ(user.Run([](LessonApplication&) {}), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_FALSE(quol::IsWindow(TyxWindowMDI::GetFrame()));
}

TEST(Frame, SecondFrameRegistersTheClassOnce)
{
    {
        TyxWindowMDI first;
        EXPECT_EQ(FrameProbe::Registered(), 1);
        // The window is destroyed while its C++ object still exists. The registration outlives it:
        // the flag stays 1 and the second frame must open without registering again.
        quol::DestroyWindow(TyxWindowMDI::GetFrame());
    }
    TyxWindowMDI second;
    EXPECT_EQ(FrameProbe::Registered(), 1);
    EXPECT_TRUE(quol::IsWindow(TyxWindowMDI::GetFrame()));
    quol::DestroyWindow(TyxWindowMDI::GetFrame());
    // Messages left behind by the two destroyed windows must not reach a later test.
    quol::ResetMessageQueue();
}

TEST(Frame, CloseCommandAsksTheActiveChildAndUnknownCommandsReachIt)
{
    // Captured by reference below, because the child is created only while Run is working through
    // the script.
    RecordingChild* refusing = nullptr;
    ScriptedUser user;
    user.Menu(304); // no child: nothing happens
    user.Check("frame still there", [] { EXPECT_NE(ScriptedUser::Frame(), nullptr); });
    // Children need the frame's client window, so they are added from a blocking wait inside Run,
    // not before it.
    user.Add({"add children", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [&](ScriptedUser&, const ScriptedUser::WaitState&) {
                  quol::MdiAddChild(TyxWindowMDI::GetClient(), new RecordingChild(1));
                  refusing = new RecordingChild(0);
                  quol::MdiAddChild(TyxWindowMDI::GetClient(), refusing);
                  // Activated explicitly, so that the following commands reach the refusing child
                  // whatever order the area would choose by itself.
                  quol::MdiAreaOf(TyxWindowMDI::GetClient())->setActiveSubWindow(
                      quol::MdiAreaOf(TyxWindowMDI::GetClient())->subWindowList().last());
              }});
    user.Check("unknown command", [&] {
        // No item of the frame uses 555, so the frame has to hand it on to the active child,
        // exactly once.
        quol::SendMessage(TyxWindowMDI::GetFrame(), WM_COMMAND, 555, 0);
        EXPECT_EQ(refusing->commands, (std::vector<int>{555}));
    });
    user.Menu(304); // the active child refuses
    // Still two windows: the active child answered 0, and the other one, though willing, must not
    // be closed in its place.
    user.Check("refused", [] { EXPECT_EQ(quol::MdiAreaOf(TyxWindowMDI::GetClient())->subWindowList().size(), 2); });
    // The first child answers 1. With it active, the same command 304 now closes it and leaves one
    // window.
    user.Add({"activate the other", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [](ScriptedUser&, const ScriptedUser::WaitState&) {
                  auto* area = quol::MdiAreaOf(TyxWindowMDI::GetClient());
                  area->setActiveSubWindow(area->subWindowList().first());
              }});
    user.Menu(304);
    user.Check("closed", [] { EXPECT_EQ(quol::MdiAreaOf(TyxWindowMDI::GetClient())->subWindowList().size(), 1); });
    // Only has to run without a failure; the arrangement of the remaining child is not checked.
    user.Menu(301).Menu(302).Menu(303);
    user.CloseFrame();
    EXPECT_EQ(user.Run([](LessonApplication&) {}), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Frame, AboutBoxIsCentredOnTheClientAreaAndClosesWithOk)
{
    bool seen = false;
    ScriptedUser user;
    // Set from a wait, when the frame already exists, so the frame's own start-up cannot replace
    // these numbers before the box opens.
    user.Add({"set the client size", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [](ScriptedUser&, const ScriptedUser::WaitState&) { Client::SetSize(1024, 740); }});
    user.Menu(402);
    user.Add({"look at the about box",
              [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Modal && s.modal; },
              [&](ScriptedUser&, const ScriptedUser::WaitState& s) {
                  seen = true;
                  EXPECT_EQ(Cp(s.modal->windowTitle()), "Quol-Klassenbibliothek");
                  // Centred in 1024 x 740, this position fits a box of 246 x 328: (1024 - 246) / 2
                  // = 389 and (740 - 328) / 2 = 206.
                  EXPECT_EQ(s.modal->pos(), QPoint(389, 206));
                  auto* ok = s.modal->findChild<QPushButton*>(QStringLiteral("1"));
                  ASSERT_NE(ok, nullptr);
                  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
                  s.modal->repaint(); // paints BITMAP_2
                  // Comes last, because the click closes the dialog that the checks above still
                  // use.
                  ok->click();
              }});
    user.Check("closed", [] { EXPECT_EQ(QApplication::activeModalWidget(), nullptr); });
    user.CloseFrame();
    EXPECT_EQ(user.Run([](LessonApplication&) {}), 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Frame, HelpCommandShowsTheHelpFileOneLevelUp)
{
    const QString saved = QDir::currentPath();
    // The help file is looked for one level above the current folder, so the test moves to the
    // programs' folder first and returns to the old one after Run.
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral(QUOL_PROGRAM_DIR)));
    QString shown;
    ScriptedUser user;
    user.Menu(401);
    user.Check("help window", [&] {
        auto* help = ScriptedUser::Frame()->findChild<QTextBrowser*>(QStringLiteral("help"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        // Copied out while the window exists; after Run the frame and its help window can no
        // longer be asked.
        shown = help->toPlainText();
    });
    user.CloseFrame();
    user.Run([](LessonApplication&) {});
    QDir::setCurrent(saved);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(shown.contains(QStringLiteral("ControlPad"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quol")));
}

TEST(Frame, MissingHelpFileIsReportedInTheHelpWindow)
{
    QString shown;
    // The current folder is left as the test was started, where no help file is expected one level
    // up. The notice has to appear in the help window itself, without a message box that the
    // script would have to answer.
    ScriptedUser user;
    user.Menu(401);
    user.Check("help window", [&] {
        auto* help = ScriptedUser::Frame()->findChild<QTextBrowser*>(QStringLiteral("help"));
        ASSERT_NE(help, nullptr);
        shown = help->toPlainText();
    });
    user.CloseFrame();
    user.Run([](LessonApplication&) {});
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(shown.contains(QStringLiteral("nicht gefunden"))) << shown.toStdString();
}

TEST(Frame, WindowMenuListsTheChildrenAndActivatesThem)
{
    ScriptedUser user;
    user.Add({"children", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [](ScriptedUser&, const ScriptedUser::WaitState&) {
                  auto* a = new RecordingChild(1);
                  a->setWindowTitle(QStringLiteral("Quelle"));
                  auto* b = new RecordingChild(1);
                  b->setWindowTitle(QStringLiteral("Ergebnis"));
                  quol::MdiAddChild(TyxWindowMDI::GetClient(), a);
                  quol::MdiAddChild(TyxWindowMDI::GetClient(), b);
                  auto* menu = qobject_cast<QMenu*>(quol::MenuOf(TyxWindowMDI::GetMenuFenster()));
                  ASSERT_NE(menu, nullptr);
                  // The list of children is filled when the menu is about to open. The script
                  // never opens it, so the signal is sent by hand.
                  emit menu->aboutToShow();
              }});
    user.Check("list", [] {
        QAction* first = ScriptedUser::Frame()->findChild<QAction*>(QStringLiteral("900"));
        QAction* second = ScriptedUser::Frame()->findChild<QAction*>(QStringLiteral("901"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Entries are numbered from 900 in the order the children were added, and the digit in the
        // text is the keyboard shortcut, counted from 1.
        EXPECT_EQ(first->text(), QStringLiteral("&1 Quelle"));
        EXPECT_EQ(second->text(), QStringLiteral("&2 Ergebnis"));
    });
    // Picks the child added first, so the check below cannot pass merely because the newest window
    // is active.
    user.Menu(900);
    user.Check("activated", [] {
        HWND active = quol::MdiGetActive(TyxWindowMDI::GetClient());
        ASSERT_NE(quol::WidgetOf(active), nullptr);
        EXPECT_EQ(quol::WidgetOf(active)->windowTitle(), QStringLiteral("Quelle"));
    });
    user.CloseFrame();
    EXPECT_EQ(user.Run([](LessonApplication&) {}), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

} // namespace
