// The application object: zoom, the colour-depth check, the loops' edge rules.
#include "ScriptedUser.h"
#include "Window.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reaches the class-wide display state the way the start-up measurement sets it.
struct Display : TyxApplication {
    // These fields are static and outlive a test, so a test that calls Set puts 1 and 32 back once
    // it has its results.
    static void Set(int planes, int bits)
    {
        nPlanes = planes;
        nBitPixel = bits;
    }
};

// Switches error reporting for one scope. The destructor writes the saved value back, so the flag
// is also restored when a failed ASSERT leaves the test early.
struct ReportScope {
    explicit ReportScope(int on) : saved(TyxApplication::bReportErr) { SetReportErr(on); }
    ~ReportScope() { TyxApplication::bReportErr = saved; }
    int saved;
};

TEST(Application, ZoomIsClampedToHalfAndFifty)
{
    // Values inside 0.5 to 50 must come back exactly, the others as the nearer limit: 80 gives 50
    // and -3 gives 0.5. NAN compares false with everything, so it needs a defined result too, the
    // lower limit.
    const std::pair<double, double> cases[] = {{0.2, 0.5}, {0.5, 0.5}, {1.7, 1.7},  {50.0, 50.0},
                                               {80, 50.0}, {-3, 0.5},  {NAN, 0.5}};
    for (auto [in, out] : cases) {
        TyxApplication::SetZoom(in);
        EXPECT_EQ(TyxApplication::GetZoom(), out) << in;
    }
    // The zoom is class-wide, so later tests need the neutral factor back.
    TyxApplication::SetZoom(1.0);
}

TEST(Application, ReportingStartsOff)
{
    // Nothing in this test program has switched it on.
    EXPECT_EQ(TyxApplication::bReportErr, 0);
}

TEST(Application, PaletteCheckByDepth)
{
    // The depth is planes times bits: 4 * 1 = 4 is too few and yields result 0, while 8 leads to a
    // question. Only Yes clears colorsOK. The No row follows the Yes row, so InitPalette must also
    // set the value back to 1. Where asked is false, answer is unused.
    const struct {
        int planes, bits, answer;
        int result, colorsOK;
        bool asked;
    } cases[] = {
        {1, 32, 0, 1, 1, false}, {1, 24, 0, 1, 1, false}, {1, 16, 0, 1, 1, false},
        {1, 8, quol::kAnswerYes, 1, 0, true}, {1, 8, quol::kAnswerNo, 1, 1, true},
        {4, 1, quol::kAnswerOk, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits * c.planes);
        ScriptedUser user;
        // The answer is queued beforehand because the box opens and closes within InitPalette.
        if (c.asked)
            user.Box(c.answer);
        Display::Set(c.planes, c.bits);
        EXPECT_EQ(LibraryApplication().InitPalette(), c.result);
        EXPECT_EQ(LibraryApplication().GetColorsOK(), c.colorsOK);
        ASSERT_EQ(user.Boxes().size(), c.asked ? 1u : 0u);
        if (!c.asked)
            continue;
        EXPECT_EQ(user.Boxes()[0].caption, "Quol 1.0");
        // Only the 8-bit case is a question; the 4-bit case just informs.
        EXPECT_EQ(user.Boxes()[0].yesNo, c.bits == 8);
    }
    Display::Set(1, 32);
}

TEST(Application, PaletteQuestionTextIsTheFullSentence)
{
    ScriptedUser user;
    user.Box(quol::kAnswerNo);
    Display::Set(1, 8);
    LibraryApplication().InitPalette();
    // Restored ahead of the ASSERT, which would leave the test on failure.
    Display::Set(1, 32);
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text,
              "Augenblicklicher Grafikmodus verfügt nur über 256 Farben, d.h. es stehen der Anwendung nur "
              "236 Farben zur Verfügung.\nSoll die Palette transformiert werden? (Falls Nein wird die Palette "
              "direkt gemappt und die letzten 20 Farben (Index 236..255) können falsch belegt sein.)");
}

TEST(Application, TooFewColoursEndTheProgramBeforeTheLesson)
{
    // Run takes the depth from the display itself, so the override is used here rather than
    // Display::Set.
    quol::OverrideDisplayBitsPerPixel(4);
    ScriptedUser user;
    user.Box(quol::kAnswerOk);
    const int code = user.Run([](LessonApplication&) {});
    quol::OverrideDisplayBitsPerPixel(0);
    EXPECT_EQ(code, 0);
    // The exit code is 0 here as well, so only the run count shows that the lesson never started.
    EXPECT_EQ(user.Runs(), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text,
              "Farbtiefe der augenblicklichen Grafikeinstellungen unzureichend. Anwendung wird geschlossen.");
}

TEST(Application, EightBitDisplayIsAskedOnceBeforeTheFirstRun)
{
    quol::OverrideDisplayBitsPerPixel(8);
    std::vector<int> colorsOK;
    ScriptedUser user;
    // Menu command 103 leads to a second run, hence two entries in colorsOK but only one box.
    user.Box(quol::kAnswerYes).Menu(103).CloseFrame();
    const int code = user.Run([&](LessonApplication& app) { colorsOK.push_back(app.GetColorsOK()); });
    quol::OverrideDisplayBitsPerPixel(0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(colorsOK, (std::vector<int>{0, 0}));
    EXPECT_EQ(user.Boxes().size(), 1u);
}

TEST(Application, ExecuteBeepsEvenWhenTheQuitIsPending)
{
    // The counter runs on through the whole program, so only the difference counts.
    const int before = quol::BeepCount();
    // Posted before Execute, so its loop finds the quit at once and returns the posted 0.
    quol::PostQuitMessage(0);
    EXPECT_EQ(LibraryApplication().Execute(), 0);
    EXPECT_EQ(quol::BeepCount(), before + 1);
}

TEST(Application, WithoutReportingPumpAndWaitCursorDoNothing)
{
    ReportScope off(0);
    TyxApplication::SetWaitCursor(1);
    EXPECT_EQ(TyxApplication::IsWaitCursor(), 0);
    // No frame and no reporting: never throws, whatever is pending.
    QTimer::singleShot(0, [] {});
    for (int i = 0; i < 100; ++i)
        EXPECT_NO_THROW(TyxApplication::PumpMsg());
}

TEST(Application, BeginWaitWithoutPadReturnsAtOnceAndClickWaitEndsAtEndWait)
{
    // BeginWait(0) returns at once only without a pad window, so the test stops here if one is
    // left over.
    ASSERT_EQ(TyxControl::hWndControl, nullptr);
    TyxApplication::BeginWait(0); // no pad window: returns

    ScriptedUser user;
    int ended = 0;
    // The step runs inside BeginWait(1), when the loop is about to block. Without its EndWait the
    // call would not return.
    user.Add({"end the click wait", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [&](ScriptedUser&, const ScriptedUser::WaitState&) {
                  ++ended;
                  TyxApplication::EndWait();
              }});
    TyxApplication::BeginWait(1);
    EXPECT_EQ(ended, 1);

    // The end of the queue ends it as well.
    quol::PostQuitMessage(0);
    TyxApplication::BeginWait(1);
    // Clears the quit state so that it cannot end a loop in a later test.
    quol::ResetMessageQueue();
}

TEST(Application, WindowsThatDeleteThemselvesAreGoneAfterTheNextWait)
{
    QPointer<QWidget> w = new QWidget;
    // The widget has no parent, so this deferred deletion alone frees it, and it takes effect only
    // when events are processed. QPointer turns null at that moment.
    w->deleteLater();
    ScriptedUser user;
    int checks = 0;
    user.Add({"look", [](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking; },
              [&](ScriptedUser&, const ScriptedUser::WaitState&) {
                  ++checks;
                  TyxApplication::EndWait();
              }});
    TyxApplication::BeginWait(1);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(w.isNull());
}

} // namespace
