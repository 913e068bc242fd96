// The entry shell: start-up, the run/idle cycle, the exception scopes and the
// exit codes, each run through the real shell with the scripted user.
#include "ScriptedUser.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QWidget>
#include <QScreen>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// These tests queue user actions on a ScriptedUser, pass Run a lambda that stands in for TyxMain,
// and afterwards check exit code, number of runs, boxes and pad texts. A lesson that returns or
// throws a TyxException leaves the shell idle, where menu item 103 starts it again and closing the
// frame ends with 0; a foreign exception ends the shell with -1. Closing the frame during a wait
// has to unwind the lesson, which the tests detect by a flag set after the wait. Zoom, step mode
// and the close request are static and outlive a run, so their reset is checked too.
TEST(Shell, LessonThatReturnsGoesIdleAndClosingEndsWithZero)
{
    ScriptedUser user;
    user.Check("idle", [] {
        EXPECT_TRUE(ScriptedUser::MenuEnabled(103));
        // Stops this check before the next line would use a null pad. When idle, the pad still
        // exists but is hidden.
        ASSERT_NE(ScriptedUser::Pad(), nullptr);
        EXPECT_FALSE(ScriptedUser::Pad()->isVisible());
    });
    user.CloseFrame();
    const int code = user.Run([](LessonApplication&) {});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(user.Runs(), 1);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(user.Boxes().empty());
}

TEST(Shell, TyxMainMayRelyOnReportingFrameAndPadInStepMode)
{
    ScriptedUser user;
    user.CloseFrame();
    // The expectations sit inside the lesson because they describe the state during a run.
    user.Run([](LessonApplication& app) {
        EXPECT_EQ(TyxApplication::bReportErr, 1);
        QMainWindow* frame = ScriptedUser::Frame();
        // A fatal assertion leaves only this lambda: the lesson ends early and the shell carries
        // on with the script.
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isMaximized());
        // Measured once the frame fills the screen, not at its first size.
        EXPECT_EQ(frame->frameGeometry().size(), frame->screen()->availableGeometry().size());
        EXPECT_GT(app.GetPixelX(), frame->width() - 20);
        EXPECT_GT(app.GetPixelX(), 0);
        EXPECT_GT(app.GetPixelY(), 0);
        EXPECT_NE(TyxApplication::m_pCtrl, nullptr);
        // 0 is step mode, in which Wait(0) stops for the user; 1 is GO mode.
        EXPECT_EQ(TyxControl::noStop, 0);
        EXPECT_EQ(TyxApplication::GetZoom(), 1.0);
        EXPECT_FALSE(ScriptedUser::MenuEnabled(103));
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Shell, StartRunsAgainWithZoomAndStepModeReset)
{
    std::vector<double> zoomAtStart;
    std::vector<int> modeAtStart;
    ScriptedUser user;
    // The zoom is reset by the next start, not at the end of a run, so the value set by the lesson
    // is still there.
    user.Check("zoom kept while idle", [] { EXPECT_EQ(TyxApplication::GetZoom(), 2.0); });
    user.Menu(103);
    user.Check("idle again", [] { EXPECT_TRUE(ScriptedUser::MenuEnabled(103)); });
    user.CloseFrame();
    const int code = user.Run([&](LessonApplication&) {
        zoomAtStart.push_back(TyxApplication::GetZoom());
        modeAtStart.push_back(TyxControl::noStop);
        // Left changed on purpose: without a reset the second run would record 2.0 and 1 instead
        // of 1.0 and 0.
        TyxApplication::SetZoom(2.0);
        TyxControl::noStop = 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Runs(), 2);
    EXPECT_EQ(zoomAtStart, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(modeAtStart, (std::vector<int>{0, 0}));
}

TEST(Shell, TyxExceptionIsShownWithTextAndLocationThenIdle)
{
    bool after = false;
    ScriptedUser user;
    user.Box(quol::kAnswerOk);
    user.Check("idle after the error", [] {
        EXPECT_TRUE(ScriptedUser::MenuEnabled(103));
        EXPECT_FALSE(ScriptedUser::Pad()->isVisible());
    });
    user.CloseFrame();
    const int code = user.Run([&](LessonApplication& app) {
        // Puts the pad to use before the error, so that the idle check can show that it is hidden
        // again afterwards.
        app.m_pCtrl->SetText("vor dem Fehler");
        // Throws, so the next line is not reached. The number selects the message text, and the
        // second argument becomes the caption of the box.
        app.Error(20040, "TyxBitmapWindow::SetDIBitmap");
        after = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(after);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "[Abmessungen der Bitmap sind <= 0!]");
    EXPECT_EQ(user.Boxes()[0].caption, "TyxBitmapWindow::SetDIBitmap");
    EXPECT_EQ(user.Boxes()[0].icon, unsigned(quol::kBoxIconError));
}

TEST(Shell, ExceptionsWithoutLocationOrTextHaveTheDefaultTexts)
{
    ScriptedUser user;
    // Box of the first run, restart from idle, box of the second run, close.
    user.Box(quol::kAnswerOk).Menu(103).Box(quol::kAnswerOk).CloseFrame();
    int run = 0;
    const int code = user.Run([&](LessonApplication&) {
        // The first start throws with a text but no location, the second with neither, so each
        // default is seen separately.
        if (run++ == 0)
            throw TyxException("Wert 300 außerhalb", 0);
        throw TyxException();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_EQ(user.Boxes()[0].text, "Wert 300 außerhalb");
    EXPECT_EQ(user.Boxes()[0].caption, "TyxException!");
    EXPECT_EQ(user.Boxes()[1].text, "Unspezifizierte TyxExeception!");
    EXPECT_EQ(user.Boxes()[1].caption, "TyxException!");
}

TEST(Shell, UnknownExceptionShowsBoxAndEndsWithMinusOne)
{
    ScriptedUser user;
    // No CloseFrame follows: after this box the shell ends by itself instead of going idle.
    user.Box(quol::kAnswerOk);
    const int code = user.Run([](LessonApplication&) { throw std::runtime_error("boom"); });
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text,
              "Unbekannte Exception!\n(Bereichsüberschreitung?)\nDie Exception wird weiter an Win32 gegeben!");
    EXPECT_EQ(user.Boxes()[0].caption, "TyxException");
    EXPECT_EQ(user.Boxes()[0].icon, unsigned(quol::kBoxIconError));
}

// One way of waiting during which the frame is closed. The lambdas in the table capture nothing,
// so they convert to the plain function pointer.
struct WaitCase {
    const char* name;
    bool whileRunning; // closed at a poll instead of a blocking wait
    void (*wait)(TyxControl& pad);
};

// Entries with a further SetText allow the end of the program to surface in the wait or in the
// next pad call; the lesson just must not get past both.
const WaitCase kWaits[] = {
    {"Wait(0)", false, [](TyxControl& p) { p.Wait(0); }},
    {"Wait(1)", false, [](TyxControl& p) { p.Wait(1); }},
    {"GetValue(double)", false, [](TyxControl& p) { double v = 0; p.GetValue(v, "Wert?"); p.SetText("x"); }},
    {"GetValue(int, def)", false, [](TyxControl& p) { int v = 0; p.GetValue(v, 155.0, "Wert?"); p.SetText("x"); }},
    {"GetLogical", false, [](TyxControl& p) { p.GetLogical("Ja?"); p.SetText("x"); }},
    {"UpdateValue", false, [](TyxControl& p) { int v = 5; p.UpdateValue(v, 0, 255, 0, 1, 5); p.SetText("x"); }},
    {"UpdateTwoValues", false,
     [](TyxControl& p) { int a = 1, b = 2; p.UpdateTwoValues(a, b, 0, 9, 0, 9, 0, 1, 5); p.SetText("x"); }},
    {"RemoteControl", false, [](TyxControl& p) { p.RemoteControl(); p.SetText("x"); }},
    {"GO-mode Wait(0)", true, [](TyxControl& p) {
         // In GO mode Wait(0) only polls, so it is repeated; the loop can be left only by the
         // exception that ends the lesson.
         TyxControl::noStop = 1;
         for (;;)
             p.Wait(0);
     }},
    {"PumpMsg", true, [](TyxControl&) {
         // PumpMsg does not block either; again only an exception leads out of the loop.
         for (;;)
             TyxApplication::PumpMsg();
     }},
};

TEST(Shell, ClosingTheFrameDuringAnyWaitEndsWithZeroAndNoBox)
{
    for (const WaitCase& c : kWaits) {
        SCOPED_TRACE(c.name);
        bool returned = false;
        // A new script for each case keeps boxes, failures and the run count apart.
        ScriptedUser user;
        user.CloseFrame(c.whileRunning, 2);
        const int code = user.Run([&](LessonApplication& app) {
            c.wait(*app.m_pCtrl);
            // Reached only if the wait returned normally, which would let a lesson keep working
            // without its frame.
            returned = true;
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(returned);
        EXPECT_EQ(user.Runs(), 1);
        EXPECT_TRUE(user.Boxes().empty());
        EXPECT_TRUE(user.Ok()) << user.Report();
        EXPECT_EQ(TyxControl::shouldClose, 0) << "reset for the next run";
    }
}

TEST(Shell, GoModeStopsOnEscapeAndResumesOnSecondEscape)
{
    std::string resumedText;
    // Declared outside the lesson so that the count can be checked after the run; 20 means that no
    // wait ended the lesson early.
    int loops = 0;
    ScriptedUser user;
    // STEP answers the first wait and GO the second, the first Escape halts the running loop and
    // the second resumes it. The last STEP answers the final Wait(1), and the frame is closed when
    // idle.
    user.Step().Go().Escape(3).Escape().Step().CloseFrame();
    const int code = user.Run([&](LessonApplication& app) {
        TyxControl& pad = *app.m_pCtrl;
        pad.SetText("Schritt");
        for (loops = 0; loops < 20; ++loops)
            pad.Wait(0);
        // Read directly after the loop, before SetText replaces the line that GO mode wrote.
        resumedText = ScriptedUser::PadItemText(100);
        pad.SetText("Fertig");
        pad.Wait(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(loops, 20);
    EXPECT_EQ(resumedText, "*GO* - ESC zum warten.");
    // One text for each blocking stop: the waits answered by STEP and GO, the halt by Escape, and
    // the final wait. The loop passes made in GO mode add none.
    EXPECT_EQ(user.PadTexts(),
              (std::vector<std::string>{"Schritt", "Schritt", "TyxMain angehalten.", "Fertig"}));
}

TEST(Shell, MenuItemsAreGreyedWhileTheWaitCursorIsOn)
{
    // Items 401 and 402 have to stay enabled in both states, so they are outside the loop.
    auto expectMenus = [](bool on) {
        for (int id : {101, 301, 302, 303, 304})
            EXPECT_EQ(ScriptedUser::MenuEnabled(id), on) << id;
        EXPECT_TRUE(ScriptedUser::MenuEnabled(401));
        EXPECT_TRUE(ScriptedUser::MenuEnabled(402));
    };
    ScriptedUser user;
    // A Check looks at the wait without answering it; the Step after it lets the lesson go on to
    // the next one.
    user.Check("greyed", [&] { expectMenus(false); }).Step();
    user.Check("enabled", [&] { expectMenus(true); }).Step();
    user.CloseFrame();
    const int code = user.Run([](LessonApplication& app) {
        TyxApplication::SetWaitCursor(1);
        EXPECT_EQ(TyxApplication::IsWaitCursor(), 1);
        app.m_pCtrl->Wait(1);
        TyxApplication::SetWaitCursor(0);
        app.m_pCtrl->Wait(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Shell, ClosingTheFrameWhileTheWaitCursorIsOnStillEnds)
{
    ScriptedUser user;
    // The menu item 101 is greyed in this state, so closing the frame must work independently of
    // it.
    user.CloseFrame();
    const int code = user.Run([](LessonApplication& app) {
        TyxApplication::SetWaitCursor(1);
        app.m_pCtrl->Wait(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Shell, FrameClosedWhileItsOwnedBoxIsOpenEndsInOrder)
{
    ScriptedUser user;
    // Takes effect only at a modal wait, that is while the error box is open. Deleting the frame
    // also destroys the box it owns, although the ErrorMsg call that opened it has not returned
    // yet.
    user.Add({"close the frame under the box",
              [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Modal; },
              [](ScriptedUser&, const ScriptedUser::WaitState&) { delete ScriptedUser::Frame(); }});
    bool returned = false;
    const int code = user.Run([&](LessonApplication& app) {
        app.ErrorMsg(20010, "x.bmp"); // owned by the frame
        app.m_pCtrl->SetText("danach");
        // Must not be reached: the missing frame has to end the lesson in ErrorMsg or at the
        // latest in SetText.
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

TEST(Shell, ScriptThatDoesNotFitEndsTheRunWithAClearFailure)
{
    ScriptedUser user;
    // Queues an answer to a yes/no question that the lesson does not ask.
    user.Yes(); // the program stops for STEP instead
    const int code = user.Run([](LessonApplication& app) {
        app.m_pCtrl->SetText("Halt");
        app.m_pCtrl->Wait(1);
    });
    // A script that does not fit leaves the exit code at 0, so it shows only in Failures(); this
    // is why the other tests also check Ok().
    EXPECT_EQ(code, 0);
    ASSERT_EQ(user.Failures().size(), 1u);
    // The message names both sides, the answer that was due and the wait actually met.
    EXPECT_NE(user.Failures()[0].find("the next answer is 'Ja'"), std::string::npos) << user.Report();
    EXPECT_NE(user.Failures()[0].find("pad wait 'STEP', text line 'Halt'"), std::string::npos) << user.Report();
}

// A window whose handler lets a library error through.
class ThrowingWidget : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        // Only the posted user event raises the error; the events Qt itself sends to the widget
        // are handled as usual.
        if (e->type() == QEvent::User)
            LibraryApplication().Error(20017, "Test::Handler");
        return QWidget::event(e);
    }
};

TEST(Shell, ErrorThrownInAWindowHandlerReachesTheShellNotQt)
{
    // Filled by the lesson. The scripted action reads it only at a blocking wait, which comes
    // after the assignment.
    ThrowingWidget* widget = nullptr;
    bool after = false;
    ScriptedUser user;
    user.Add({"poke the window", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [&](ScriptedUser&, const ScriptedUser::WaitState&) {
                  // The event is delivered later by the event loop, not inside this action. Qt
                  // takes ownership of a posted event, so it has to be created with new.
                  QCoreApplication::postEvent(widget, new QEvent(QEvent::User));
              }});
    user.Box(quol::kAnswerOk).CloseFrame();
    const int code = user.Run([&](LessonApplication& app) {
        // Lives on the lesson's stack, so the exception that leaves Wait also destroys it.
        ThrowingWidget local;
        widget = &local;
        // Qt does not support exceptions passing through its event loop, so the error from the
        // handler has to be carried past it and come out of this call.
        app.m_pCtrl->Wait(1);
        after = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(after);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "Falscher Parameter");
    EXPECT_EQ(user.Boxes()[0].caption, "Test::Handler");
}

} // namespace
