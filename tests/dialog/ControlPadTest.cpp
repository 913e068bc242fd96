// The control pad under the real shell: every kind of wait, its buttons,
// texts and focus, and the value rules.
#include "ScriptedUser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs body as a lesson; the script must end at the idle loop, where the frame is closed.
void RunLesson(ScriptedUser& user, std::function<void(TyxControl&)> body)
{
    // Closing the frame is queued behind the answers the caller has already scripted, so it comes
    // last. A test must therefore finish its script before it calls RunLesson.
    user.CloseFrame();
    const int code = user.Run([&](LessonApplication& app) { body(*app.m_pCtrl); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

// The queued check does not run where it is written but while the lesson stands in Wait(1). The
// body first sees the pad hidden, the wait brings it up, the check reads it there, and Step lets
// the lesson go on.
TEST(ControlPad, HasItsCaptionAndControlsWithTemplateStates)
{
    ScriptedUser user;
    user.Check("pad", [] {
        QWidget* pad = ScriptedUser::Pad();
        // An ASSERT inside a lambda leaves just the lambda. It keeps the next lines off a null
        // pad, but the script and the lesson still run on.
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->windowTitle(), QStringLiteral("ControlPad"));
        EXPECT_TRUE(pad->isVisible());
        for (int id : {6, 7, 100, 104, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008})
            EXPECT_NE(ScriptedUser::PadItem(id), nullptr) << id;
        const std::pair<int, const char*> labels[] = {{1003, "<<"}, {1002, "<"}, {1000, ">"}, {1001, ">>"},
                                                      {1004, ">"},  {1005, ">>"}, {1007, "<<"}, {1006, "<"},
                                                      {1008, "[][]"}};
        for (auto [id, text] : labels) {
            EXPECT_EQ(ScriptedUser::PadItemText(id), text) << id;
            EXPECT_FALSE(ScriptedUser::PadItemEnabled(id)) << id;
        }
        EXPECT_FALSE(ScriptedUser::PadItem(1008)->isVisible());
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(104));
    });
    user.Step();
    RunLesson(user, [](TyxControl& pad) {
        EXPECT_FALSE(ScriptedUser::Pad()->isVisible()) << "hidden until its first use";
        pad.Wait(1);
    });
}

TEST(ControlPad, StepModeStopShowsStepAndGoWithFocusOnStepAndEnterSteps)
{
    ScriptedUser user;
    user.Check("stop", [] {
        EXPECT_EQ(ScriptedUser::PadItemText(6), "STEP");
        EXPECT_EQ(ScriptedUser::PadItemText(7), "GO");
        EXPECT_TRUE(ScriptedUser::PadItemEnabled(6));
        EXPECT_TRUE(ScriptedUser::PadItemEnabled(7));
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(1008));
        EXPECT_EQ(ScriptedUser::PadFocusId(), 6);
    });
    // Enter carries no button of its own: it answers the stop as STEP because the focus is on
    // button 6, which the check before it has established.
    user.Enter();
    int after = 0;
    RunLesson(user, [&](TyxControl& pad) {
        pad.Wait(0);
        ++after;
        // Stopped and running are mirror images. At the stop 6 and 7 are enabled and 1008 is not;
        // once Wait(0) has returned it is the other way round.
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(6));
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(7));
        EXPECT_TRUE(ScriptedUser::PadItemEnabled(1008));
        EXPECT_EQ(TyxControl::noStop, 0);
    });
    // The checks in the body count for nothing if the body is left early, so the counter proves
    // that Wait(0) returned and the lines behind it ran.
    EXPECT_EQ(after, 1);
}

TEST(ControlPad, GoRunsOnButWaitOneStillStops)
{
    ScriptedUser user;
    // Two answers for seven waits. Go is used up by the first Wait(0) and Step is meant for
    // Wait(1); if one of the five waits in the loop stopped, it would take the Step and Wait(1)
    // would be left without it.
    user.Go().Step();
    std::string runningText;
    RunLesson(user, [&](TyxControl& pad) {
        pad.Wait(0);
        runningText = ScriptedUser::PadItemText(100);
        EXPECT_EQ(TyxControl::noStop, 1);
        for (int i = 0; i < 5; ++i)
            pad.Wait(0); // no stop in GO mode
        // This stop happens although noStop is 1. Answering it with Step also ends GO mode, so
        // noStop is back at 0 afterwards.
        pad.Wait(1);
        EXPECT_EQ(TyxControl::noStop, 0);
    });
    EXPECT_EQ(runningText, "TyxMain läuft. Stop mit ESC-Taste.");
}

TEST(ControlPad, EscapeStopThenStepAndGoChooseTheMode)
{
    ScriptedUser user;
    // The answers meet five waits: Go the first, Escape and Step the second, Go the third.
    // Escape(1) lets one wait run through, so it strikes at the fifth, where the last Go resumes.
    // The modes noted after the second, third and fifth wait are therefore 0, 1, 1.
    user.Go().Escape().Step().Go().Escape(1).Go();
    std::vector<int> modes;
    RunLesson(user, [&](TyxControl& pad) {
        pad.Wait(0); // GO
        pad.Wait(0); // Escape -> stop, STEP
        modes.push_back(TyxControl::noStop);
        pad.Wait(0); // stop, GO
        modes.push_back(TyxControl::noStop);
        pad.Wait(0); // runs on
        pad.Wait(0); // Escape -> stop, GO
        modes.push_back(TyxControl::noStop);
    });
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 1}));
}

TEST(ControlPad, SetTextCutsAtFortyAndSetNumberUsesGcvt)
{
    ScriptedUser user;
    user.Step().Step();
    RunLesson(user, [](TyxControl& pad) {
        pad.SetText("123456789012345678901234567890123456789012345678901234567890");
        pad.Wait(1);
        pad.SetNumber(155);
        pad.Wait(1);
        // A null text empties the line instead of leaving "155." there. It is set after the last
        // stop, so it does not show up in PadTexts, which has one entry for each of the two stops.
        pad.SetText(nullptr);
        EXPECT_EQ(ScriptedUser::PadItemText(100), "");
    });
    EXPECT_EQ(user.PadTexts(), (std::vector<std::string>{"1234567890123456789012345678901234567890", "155."}));
}

TEST(ControlPad, GetValueFormsAndTheirAnswers)
{
    ScriptedUser user;
    // The answers pair up with the eight GetValue calls below strictly by order, and the check
    // belongs to the first of them. Adding or moving a call means changing the script at the same
    // place, or the later values meet the wrong call. TypeValue sends no closing key of its own:
    // "42 " ends with its space, and "5" needs the Enter behind it.
    user.Check("proposal", [] {
            EXPECT_EQ(ScriptedUser::PadItemText(104), "155.");
            EXPECT_EQ(ScriptedUser::PadItemText(6), "OK");
            EXPECT_EQ(ScriptedUser::PadItemText(7), "Abbr.");
            EXPECT_EQ(ScriptedUser::PadFocusId(), 104);
            EXPECT_EQ(ScriptedUser::PadItemText(100), "Schwelle?");
        })
        .EnterValue("12.9")      // int with proposal: truncated
        .CancelValue()           // cancelled: unchanged
        .TypeValue("42 ")        // a space accepts
        .EnterValue("  -3.5e2xyz") // double: atof rules
        .EnterValue("abc")       // no number: 0
        .EnterValue("-7.9")      // int toward zero
        .EnterValue("123456789012345678") // only 14 characters count
        .TypeValue("5")
        .Enter();                          // Enter in the field is OK
    RunLesson(user, [](TyxControl& pad) {
        int i = 1;
        EXPECT_EQ(pad.GetValue(i, 155.0, "Schwelle?"), 1);
        EXPECT_EQ(i, 12);
        EXPECT_EQ(ScriptedUser::PadItemText(104), "") << "field cleared";
        EXPECT_EQ(ScriptedUser::PadItemText(7), "<>");
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(104));
        // Cancelling is told apart by the return value 0, and i keeps its 12; the proposal 3.0 is
        // not stored either.
        EXPECT_EQ(pad.GetValue(i, 3.0, nullptr), 0);
        EXPECT_EQ(i, 12);
        EXPECT_EQ(pad.GetValue(i, nullptr), 1);
        EXPECT_EQ(i, 42);
        double d = 1;
        EXPECT_EQ(pad.GetValue(d, "x"), 1);
        EXPECT_EQ(d, -350.0);
        EXPECT_EQ(pad.GetValue(d, 2.5, "x"), 1);
        // Text without a number is still an accepted entry: the call returns 1 and overwrites d
        // with 0, unlike a cancelled call.
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(pad.GetValue(i, "x"), 1);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(pad.GetValue(d, "x"), 1);
        // Eighteen digits are typed and the last four are lost, which leaves 12345678901234. A
        // double holds that exactly, so comparing with EXPECT_EQ is sound.
        EXPECT_EQ(d, 12345678901234.0);
        EXPECT_EQ(pad.GetValue(i, 9.0, "x"), 1);
        // The field opens with the proposal 9, and the typed 5 replaces it; the result is neither
        // 95 nor 59.
        EXPECT_EQ(i, 5);
    });
}

TEST(ControlPad, GetLogicalAnswersAndRestoresTheText)
{
    ScriptedUser user;
    user.Check("question", [] {
            EXPECT_EQ(ScriptedUser::PadItemText(6), "Ja");
            EXPECT_EQ(ScriptedUser::PadItemText(7), "Nein");
            EXPECT_EQ(ScriptedUser::PadItemText(100), "Weiter?");
        })
        .Yes()
        .No();
    RunLesson(user, [](TyxControl& pad) {
        pad.SetText("Vorher");
        EXPECT_EQ(pad.GetLogical("Weiter?"), 1);
        EXPECT_EQ(ScriptedUser::PadItemText(100), "Vorher");
        // A null question still asks and still needs an answer from the script, here No, which
        // gives 0.
        EXPECT_EQ(pad.GetLogical(nullptr), 0);
        EXPECT_FALSE(ScriptedUser::PadItemEnabled(6));
        EXPECT_TRUE(ScriptedUser::PadItemEnabled(1008));
    });
}

// One press on an arrow: value is the start, min and max are both allowed results, wrap chooses
// between running round and stopping at the limit, and expected is the value afterwards. The steps
// are 1 and 5 throughout.
struct StepCase {
    int value, min, max, wrap, button, expected;
};

TEST(ControlPad, UpdateValueStepsClampsAndWraps)
{
    // With wrap the value moves by the size of the range, max - min + 1. So 253 + 5 = 258 becomes
    // 258 - 256 = 2, 1 - 5 = -4 becomes 252, and in 10 to 20, which has 11 values, 19 + 5 = 24
    // becomes 13. Without wrap 258 is held at 255 and -4 at 0. Buttons 1000 and 1002 take the
    // small step up and down, 1001 and 1003 the large one.
    const StepCase cases[] = {
        {253, 0, 255, 0, 1001, 255}, {253, 0, 255, 1, 1001, 2},  {1, 0, 255, 1, 1003, 252},
        {1, 0, 255, 0, 1003, 0},     {19, 10, 20, 1, 1001, 13},  {11, 10, 20, 1, 1003, 17},
        {100, 0, 255, 0, 1000, 101}, {100, 0, 255, 0, 1002, 99}, {255, 0, 255, 1, 1000, 0},
    };
    ScriptedUser user;
    for (const StepCase& c : cases)
        user.Arrow(c.button);
    user.End();
    std::vector<int> results;
    RunLesson(user, [&](TyxControl& pad) {
        pad.SetText("Schwelle = ");
        for (const StepCase& c : cases) {
            int v = c.value;
            EXPECT_EQ(pad.UpdateValue(v, c.min, c.max, c.wrap, 1, 5), 1);
            results.push_back(v);
        }
        int v = 7;
        // The tenth call meets End: it returns 0 and leaves v alone, which is what lets callers
        // use UpdateValue as a loop condition.
        EXPECT_EQ(pad.UpdateValue(v, 0, 9, 0, 1, 5), 0);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(ScriptedUser::PadItemText(100), "Schwelle = ") << "text back after Ende";
    });
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(results[i], cases[i].expected) << "case " << i;
    // The line shows the value before the press, 253, not the 255 that the first case ends with.
    // The number follows the text directly, so the blank comes from the text itself.
    EXPECT_EQ(user.PadTexts().front(), "Schwelle = 253");
}

TEST(ControlPad, UpdateValueLineKeepsThirtyTwoCharactersOfTheText)
{
    ScriptedUser user;
    user.End();
    RunLesson(user, [](TyxControl& pad) {
        pad.SetText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        int v = 5;
        pad.UpdateValue(v, 0, 9, 0, 1, 2);
    });
    // The text has 36 characters. The first 32 reach up to the digit 5, and the value 5 comes
    // right behind them, hence the double 5 at the end.
    EXPECT_EQ(user.PadTexts(), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123455"}));
}

TEST(ControlPad, FocusStartsOnTheArrowPressedLastAcrossCalls)
{
    ScriptedUser user;
    // Before an arrow has been pressed the focus is on button 6. Each later check looks at a new
    // UpdateValue call, so the remembered arrow has to outlive the call in which it was pressed.
    // The value goes 50 - 10 = 40, then 40 + 1 = 41.
    user.Check("first", [] { EXPECT_EQ(ScriptedUser::PadFocusId(), 6); })
        .Arrow(1003)
        .Check("second", [] { EXPECT_EQ(ScriptedUser::PadFocusId(), 1003); })
        .Arrow(1000)
        .Check("third", [] { EXPECT_EQ(ScriptedUser::PadFocusId(), 1000); })
        .End();
    RunLesson(user, [](TyxControl& pad) {
        int v = 50;
        while (pad.UpdateValue(v, 0, 100, 0, 1, 10)) {
        }
        EXPECT_EQ(v, 41);
    });
}

TEST(ControlPad, UpdateTwoValuesLinkedKeepsTheOrder)
{
    ScriptedUser user;
    // Six arrows starting from 100 and 108: a goes to 105, then 110 is held at b's 108; b would
    // fall to 103 twice but is held at a's 108; a falls to 103, and b rises to 113. End makes the
    // loop condition 0, so it adds no pair.
    user.Arrow(1001).Arrow(1001).Arrow(1007).Arrow(1007).Arrow(1003).Arrow(1005).End();
    std::vector<std::pair<int, int>> seen;
    RunLesson(user, [&](TyxControl& pad) {
        pad.SetText("Fenster");
        int a = 100, b = 108;
        // The bounds 0, 0, 255, 255 give a linked pair, in which each value limits the other. The
        // bounds 0, 9, 40, 60 of the next test give two separate ranges.
        while (pad.UpdateTwoValues(a, b, 0, 0, 255, 255, 1, 1, 5))
            seen.emplace_back(a, b);
    });
    // a rises to b but not beyond; b falls to a but not below; no wrapping.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{105, 108}, {108, 108}, {108, 108}, {108, 108}, {103, 108}, {103, 113}}));
    EXPECT_EQ(user.PadTexts().front(), "Fenster 100, 108 ");
}

TEST(ControlPad, UpdateTwoValuesUnlinkedUsesBothRanges)
{
    const struct {
        int button, a, b;
    } cases[] = {{1000, 6, 50}, {1002, 4, 50}, {1004, 5, 51}, {1006, 5, 49}, {1005, 5, 50 + 5}, {1007, 5, 45}};
    ScriptedUser user;
    for (const auto& c : cases)
        user.Arrow(c.button);
    user.Arrow(1001).Arrow(1007).End();
    std::vector<std::pair<int, int>> seen;
    RunLesson(user, [&](TyxControl& pad) {
        // The arrows are already queued, so the loop merely makes one call per case and starts
        // each from 5 and 50 again.
        for (const auto& c : cases) {
            (void)c;
            int a = 5, b = 50;
            pad.UpdateTwoValues(a, b, 0, 9, 40, 60, 0, 1, 5);
            seen.emplace_back(a, b);
        }
        // The ranges have different sizes, 10 values for a and 21 for b, so wrapping one value by
        // the other's range would show. Both presses work on the same pair, and b has to stay at
        // 42 while a wraps.
        int a = 8, b = 42;
        pad.UpdateTwoValues(a, b, 0, 9, 40, 60, 1, 1, 5); // wraps: 8 + 5 - 10
        pad.UpdateTwoValues(a, b, 0, 9, 40, 60, 1, 1, 5); // wraps: 42 - 5 + 21
        seen.emplace_back(a, b);
        EXPECT_EQ(pad.UpdateTwoValues(a, b, 0, 9, 40, 60, 1, 1, 5), 0);
    });
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[i], std::make_pair(cases[i].a, cases[i].b)) << "case " << i;
    EXPECT_EQ(seen.back(), std::make_pair(3, 58));
}

TEST(ControlPad, RemoteControlGivesDirectionsAndEndRestoresTheText)
{
    ScriptedUser user;
    // Four of the arrow buttons become a cross with labels of their own, and the rest are
    // disabled. The label of 1000 is not checked because ">" is what it shows anyway.
    user.Check("cross", [] {
            EXPECT_EQ(ScriptedUser::PadItemText(100), "Remote Control");
            EXPECT_EQ(ScriptedUser::PadItemText(6), "Ende");
            EXPECT_EQ(ScriptedUser::PadItemText(1003), "<");
            EXPECT_EQ(ScriptedUser::PadItemText(1004), "/\\");
            EXPECT_EQ(ScriptedUser::PadItemText(1007), "\\/");
            for (int id : {1003, 1000, 1004, 1007})
                EXPECT_TRUE(ScriptedUser::PadItemEnabled(id)) << id;
            for (int id : {1002, 1001, 1005, 1006, 1008})
                EXPECT_FALSE(ScriptedUser::PadItemEnabled(id)) << id;
        })
        .Arrow(1003)
        .Arrow(1000)
        .Arrow(1004)
        .Check("focus on the last arrow", [] { EXPECT_EQ(ScriptedUser::PadFocusId(), 1004); })
        .Arrow(1007)
        .End();
    std::vector<DIRECTION> directions;
    RunLesson(user, [&](TyxControl& pad) {
        pad.SetText("Fahren");
        for (int i = 0; i < 5; ++i)
            directions.push_back(pad.RemoteControl());
        // These labels are shared with the value calls, so after End they must read as in the
        // template again; otherwise a later UpdateValue would show the cross.
        EXPECT_EQ(ScriptedUser::PadItemText(100), "Fahren");
        EXPECT_EQ(ScriptedUser::PadItemText(1003), "<<");
        EXPECT_EQ(ScriptedUser::PadItemText(1004), ">");
        EXPECT_EQ(ScriptedUser::PadItemText(1007), "<<");
    });
    EXPECT_EQ(directions, (std::vector<DIRECTION>{DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN, DIR_NONE}));
}

TEST(ControlPad, SecondPadIsAnErrorAndTheFirstKeepsWorking)
{
    ScriptedUser user;
    user.Step();
    RunLesson(user, [](TyxControl& pad) {
        try {
            // With error reporting on the constructor throws, so the failure behind it is reached
            // only if a second pad was accepted.
            TyxControl second;
            ADD_FAILURE() << "no error 20034";
        } catch (TyxException& e) {
            EXPECT_STREQ(e.GetMsgString(), "[Es darf nur ein TyxControl instanziiert sein!]");
            EXPECT_STREQ(e.GetWhere(), "TyxControl::TyxControl");
        }
        // With reporting off the same construction passes without an exception. The inner block
        // ends the object's life before reporting goes back on, and the checks after it show that
        // the first pad still exists and still stops.
        SetReportErr(0);
        {
            TyxControl silent; // owns no window; destroying it leaves the pad alone
        }
        SetReportErr(1);
        EXPECT_NE(ScriptedUser::Pad(), nullptr);
        pad.Wait(1);
    });
}

TEST(ControlPad, GetInfoTwiceKeepsTheOnePad)
{
    ScriptedUser user;
    RunLesson(user, [](TyxControl& pad) {
        LibraryApplication().GetInfo(TyxWindowMDI::GetFrame());
        // m_pCtrl is static, so GetInfo on another application object could replace the pointer
        // through which lessons reach their pad.
        EXPECT_EQ(TyxApplication::m_pCtrl, &pad);
    });
}

TEST(PadNumbers, GcvtFormatting)
{
    // Ten significant digits, with the point kept even when nothing follows it. Exponents have at
    // least three digits and start below 0.1 (0.05) and beyond ten places before the point
    // (12345678901). Rounding comes first: 9999999999.5 becomes 10000000000, which has eleven
    // places and so turns into 1.e+010.
    const std::pair<double, const char*> cases[] = {
        {155, "155."},         {0, "0."},           {12.5, "12.5"},         {-3.25, "-3.25"},
        {0.5, "0.5"},          {0.05, "5.e-002"},   {1234567890, "1234567890."},
        {12345678901.0, "1.23456789e+010"},         {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"}, {1.5e20, "1.5e+020"}, {9999999999.5, "1.e+010"},
    };
    for (auto [value, text] : cases) {
        char buffer[32];
        quol::FormatGcvt(value, 10, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, text) << value;
    }
}

TEST(PadNumbers, AtofParsing)
{
    // The longest readable beginning counts and the rest is ignored: "1e" gives 1, and "1,5" stops
    // at the comma. Hexadecimal is not read, so "0x1A" yields the 0 before the x, where a C99 atof
    // would give 26. Too large a number gives HUGE_VAL.
    const std::pair<const char*, double> cases[] = {
        {"12.9", 12.9}, {"  42 ", 42}, {"-3.5e2xyz", -350}, {"abc", 0}, {"", 0},   {"+.5", 0.5},
        {"1e", 1},      {"7.", 7},     {"0x1A", 0},         {"1e999", HUGE_VAL}, {"1,5", 1}, {"- 3", 0},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(quol::ParseAtof(text), value) << text;
}

} // namespace

// A pad the student minimised (or that was hidden by another window's
// activation) is shown normally and active at the next stop, with the focus
// where the stop puts it.
TEST(ControlPad, AMinimisedPadComesBackActiveAtTheNextStop)
{
    ScriptedUser user;
    // Both flags start with the value that fails, so a check that never runs cannot pass
    // unnoticed.
    bool minimised = true;
    bool active = false;
    QString focus;
    user.Check("at the stop", [&] {
        QWidget* pad = ScriptedUser::Pad();
        ASSERT_NE(pad, nullptr);
        // Read before events are processed, so the pad must have left the minimised state through
        // the stop itself; just the activation is allowed to arrive later.
        minimised = pad->isMinimized();
        QCoreApplication::processEvents(); // the activation is delivered by the platform
        active = pad->isActiveWindow();
        focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    });
    user.Step();
    RunLesson(user, [](TyxControl& pad) {
        pad.SetText("vor dem Halt");
        ScriptedUser::Pad()->showMinimized();
        pad.Wait(1);
    });
    EXPECT_FALSE(minimised);
    EXPECT_TRUE(active);
    EXPECT_EQ(focus.toStdString(), "6") << "STEP has the focus";
}

// Keys typed faster than the program answers arrive together: each is taken
// by a wait of its own, as the platform's queue hands them out, so quick
// presses of ">" are as many steps. A press taken by a later wait may be let
// go only then; held-down keys (auto-repeat) are not kept for later waits.
TEST(ControlPad, KeysTypedAheadAnswerOneWaitEach)
{
    ScriptedUser user;
    // 'P' press, 'R' release, 'A' auto-repeated press, of Return on ">".
    auto keys = [](const char* events) {
        QWidget* right = ScriptedUser::PadItem(1000);
        ASSERT_NE(right, nullptr);
        right->setFocus();
        // Posting puts the events into Qt's queue and returns at once, so the whole string is
        // waiting before the first key is handled; sending them directly would not type ahead. Qt
        // owns and deletes posted events.
        for (const char* e = events; *e; ++e)
            QCoreApplication::postEvent(right, new QKeyEvent(*e == 'R' ? QEvent::KeyRelease : QEvent::KeyPress,
                                                             Qt::Key_Return, Qt::NoModifier, QString(), *e == 'A'));
    };
    // From 50, the two presses of "PRP" give 51 and 52 in two waits. "RPR" brings the missing
    // release, which must not count, and a press for 53. "PAAAR" counts once, 54, because its
    // repeats are dropped. End then stops the loop.
    user.Check("two presses, the second let go later", [&] { keys("PRP"); })
        .Check("the release, then one more press", [&] { keys("RPR"); })
        .Check("one key held down", [&] { keys("PAAAR"); })
        .End();
    RunLesson(user, [](TyxControl& pad) {
        int v = 50;
        while (pad.UpdateValue(v, 0, 100, 0, 1, 10)) {
        }
        EXPECT_EQ(v, 54) << "a step for each of 3 presses, 1 for the held-down key";
    });
}
