// The pixel readout in the frame's status line, and that the click waits give
// the same points whether or not the pointer moved over the windows first.
#include "Probes.h"
#include "ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Values that tell the positions apart.
BYTE GreyAt(int x, int y) { return BYTE((x * 7 + y * 13) % 256); }
// RGBTRIPLE lists its members as blue, green, red, so blue holds x, green y and red 200 - x: pixel
// (50, 25) has R 150, G 25, B 50. The largest x used here is 199, which keeps red above 0.
RGBTRIPLE ColourAt(int x, int y) { return RGBTRIPLE{BYTE(x), BYTE(y), BYTE(200 - x)}; }

// Both loops take their bounds from the grey image, so the colour image must be at least as large.
void Fill(TyxDIBitmap& grey, TyxDIBitmap24& colour)
{
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x) {
            grey.SetPixel(x, y, GreyAt(x, y));
            colour.SetPixel(x, y, ColourAt(x, y));
        }
}

std::string GreyText(POINT p)
{
    char text[64];
    std::snprintf(text, sizeof text, "x %ld  y %ld  g %d", long(p.x), long(p.y), GreyAt(p.x, p.y));
    return text;
}

std::string ColourText(POINT p)
{
    const RGBTRIPLE c = ColourAt(p.x, p.y);
    char text[64];
    std::snprintf(text, sizeof text, "x %ld  y %ld  R %d  G %d  B %d", long(p.x), long(p.y), c.rgbtRed, c.rgbtGreen,
                  c.rgbtBlue);
    return text;
}

// Each case queues its script before the program starts. The answers are played while the body
// sits in Wait(1), and each lambda stores the status text at its own step, because the next
// pointer move replaces it. The comparisons follow once Run has returned.
TEST(PixelReadout, ShowsCoordinatesAndValueUnderThePointerAtEachZoom)
{
    struct Case {
        const char* what;
        double zoom;
        int w, h;
        int x, y;       // client position
        POINT expected; // image pixel
    };
    // The pixel is the client position divided by the scale, fraction dropped: 101 / 2 = 50.5
    // gives 50, and 149 / 1.5 = 99.3 gives 99. The 64-pixel image is stretched to 90, so its scale
    // is 90 / 64 and not the zoom: 89 * 64 / 90 = 63.3 gives 63.
    const Case cases[] = {
        {"zoom 1, top left", 1.0, 100, 50, 0, 0, {0, 0}},
        {"zoom 1, bottom right", 1.0, 100, 50, 99, 49, {99, 49}},
        {"zoom 2", 2.0, 100, 50, 101, 51, {50, 25}},
        {"zoom 1.5, last pixel", 1.5, 100, 50, 149, 74, {99, 49}},
        {"zoom 0.5", 0.5, 200, 100, 99, 49, {198, 98}},
        {"narrow image enlarged to 90", 1.0, 64, 64, 89, 89, {63, 63}},
        {"zoom 20", 20.0, 8, 4, 159, 61, {7, 3}},
    };
    for (const Case& c : cases) {
        std::string grey, colour, left, otherWindow;
        ScriptedUser user;
        user.MoveOverImage(c.x, c.y, "grau").Check("grey", [&] { grey = ScriptedUser::StatusText(); });
        user.MoveOverImage(c.x, c.y, "farbig").Check("colour", [&] { colour = ScriptedUser::StatusText(); });
        user.LeaveImage("farbig").Check("left", [&] { left = ScriptedUser::StatusText(); });
        // Leaving a window the readout no longer stands for clears nothing.
        user.MoveOverImage(0, 0, "grau").LeaveImage("farbig").Check("other", [&] {
            otherWindow = ScriptedUser::StatusText();
        });
        user.Step().CloseFrame();
        user.Run([&](LessonApplication& app) {
            // Large enough for the content of every case, so clamping cannot change the scale.
            FrameMetrics::Set(2000, 2000);
            // Set before the windows are built, since a window takes its content size from the
            // zoom when its image is bound.
            TyxApplication::SetZoom(c.zoom);
            // The images are declared before the windows and so destroyed after them: no window
            // outlives its image.
            TyxDIBitmap g(c.w, c.h);
            TyxDIBitmap24 rgb(c.w, c.h);
            Fill(g, rgb);
            GreyProbe gw(g, const_cast<char*>("grau"));
            ColourProbe cw(rgb, const_cast<char*>("farbig"));
            app.m_pCtrl->Wait(1);
        });
        EXPECT_TRUE(user.Ok()) << c.what << "\n" << user.Report();
        EXPECT_EQ(grey, GreyText(c.expected)) << c.what;
        EXPECT_EQ(colour, ColourText(c.expected)) << c.what;
        EXPECT_EQ(left, "") << c.what << ": nothing is shown outside the image";
        EXPECT_EQ(otherWindow, GreyText({0, 0})) << c.what;
    }
}

TEST(PixelReadout, WindowWithoutImageShowsNothingAndAClosedWindowClearsTheLine)
{
    std::string unbound, beforeClose, afterClose;
    ScriptedUser user;
    user.MoveOverImage(10, 10, "leer").Check("unbound", [&] { unbound = ScriptedUser::StatusText(); });
    user.MoveOverImage(10, 10, "weg").Check("shown", [&] { beforeClose = ScriptedUser::StatusText(); });
    user.Menu(304).Check("closed", [&] { afterClose = ScriptedUser::StatusText(); });
    user.Step().CloseFrame();
    user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        GreyProbe empty(a, const_cast<char*>("leer"));
        empty.UnsetDIBitmap();
        GreyProbe gone(b, const_cast<char*>("weg")); // the active window: "&Schließen" closes it
        app.m_pCtrl->Wait(1);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(unbound, "");
    // This test sets no zoom; the text relies on zoom 1, where client (10, 10) is pixel (10, 10).
    // Nothing writes to the image, so the expected value is 0.
    EXPECT_EQ(beforeClose, "x 10  y 10  g 0");
    EXPECT_EQ(afterClose, "");
    EXPECT_EQ(ScriptedUser::ImageWindow("weg"), nullptr) << "'&Schließen' closed the active window";
}

TEST(PixelReadout, FollowsThePixelUnderARestingPointerWhenTheProgramRedraws)
{
    std::vector<std::string> seen;
    ScriptedUser user;
    // The body drives the windows directly and never waits, so closing the frame is the only
    // answer it needs.
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxApplication::SetZoom(2.0);
        TyxDIBitmap image(50, 40);
        TyxDIBitmap24 colour(50, 40);
        GreyProbe w(image, const_cast<char*>("grau"));
        ColourProbe c(colour, const_cast<char*>("farbig"));
        ScriptedUser::MouseMove(w.Widget(), 21, 11);
        seen.push_back(ScriptedUser::StatusText());
        // The pointer stays at client (21, 11), which is pixel (10, 5) at zoom 2, so the new value
        // has to reach the line through the redraw, without a mouse event.
        image.SetPixel(10, 5, 99);
        w.Update(0);
        seen.push_back(ScriptedUser::StatusText());
        c.Update(0); // another window's paint leaves the line alone
        seen.push_back(ScriptedUser::StatusText());
        w.UnsetDIBitmap();
        w.Update(0);
        seen.push_back(ScriptedUser::StatusText());
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(seen, (std::vector<std::string>{"x 10  y 5  g 0", "x 10  y 5  g 99", "x 10  y 5  g 99", ""}));
}

// The click waits of ClickWait.*, once as they are and once with the pointer
// moving over every window (and out again) before each click.
TEST(PixelReadout, EveryClickWaitGivesTheSamePointsWithThePointerMoving)
{
    struct Scenario {
        const char* what;
        std::function<void(ScriptedUser&, const std::function<void()>&)> answers;
        POINT expected[2]; // the grey wait, then the colour wait
    };
    // At zoom 2 a click position is halved: (100, 50) gives (50, 25), and (89, 59) gives (44, 29),
    // the last pixel of the 45 x 30 image. A cancelled wait yields (-1, -1). A right click on
    // "andere" ends the grey wait, whereas one on "grau-zwei", also grey, leaves the colour wait
    // running.
    const Scenario scenarios[] = {
        {"left clicks",
         [](ScriptedUser& u, const std::function<void()>& moves) {
             moves();
             u.ClickImage(100, 50, false, "wartet");
             moves();
             u.ClickImage(30, 12, false, "farbig");
         },
         {{50, 25}, {15, 6}}},
        {"right click and close request cancel",
         [](ScriptedUser& u, const std::function<void()>& moves) {
             moves();
             u.ClickImage(7, 8, true, "andere");
             moves();
             u.CloseImage("farbig");
         },
         {{-1, -1}, {-1, -1}}},
        {"clicks elsewhere do not end the wait",
         [](ScriptedUser& u, const std::function<void()>& moves) {
             u.ClickImage(5, 5, false, "andere");
             moves();
             u.ClickImage(5, 5, false, "farbig");
             moves();
             u.ClickImage(41, 21, false, "wartet");
             u.ClickImage(5, 5, false, "wartet");
             moves();
             u.ClickImage(5, 5, true, "grau-zwei");
             moves();
             u.ClickImage(89, 59, false, "farbig");
         },
         {{20, 10}, {44, 29}}},
    };
    for (const Scenario& s : scenarios) {
        POINT results[2][2];
        std::string seen;
        for (int withMoves = 0; withMoves < 2; ++withMoves) {
            ScriptedUser user;
            // Called while the script is being built, so the moves are queued between the clicks
            // around the call. It holds a reference to this pass's user and must not be kept
            // beyond it.
            const std::function<void()> moves = [&user, &seen, withMoves] {
                if (!withMoves)
                    return;
                for (const char* title : {"wartet", "andere", "farbig", "grau-zwei"})
                    user.MoveOverImage(33, 17, title).LeaveImage(title);
                user.MoveOverImage(60, 20, "farbig").Check("readout", [&seen] { seen = ScriptedUser::StatusText(); });
            };
            s.answers(user, moves);
            user.CloseFrame();
            user.Run([&](LessonApplication&) {
                FrameMetrics::Set(2000, 2000);
                TyxApplication::SetZoom(2.0);
                TyxDIBitmap a(100, 50), b(100, 50), d(100, 50);
                // At zoom 2 this is exactly 90 wide, so the minimum width does not stretch it and
                // its clicks are halved like those in the other windows.
                TyxDIBitmap24 c(45, 30);
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 45; ++x)
                        c.SetPixel(x, y, ColourAt(x, y));
                GreyProbe waits(a, const_cast<char*>("wartet"));
                GreyProbe other(b, const_cast<char*>("andere"));
                ColourProbe colour(c, const_cast<char*>("farbig"));
                GreyProbe second(d, const_cast<char*>("grau-zwei"));
                // (-99, -99) differs from the cancel result (-1, -1), so a wait that stores
                // nothing can be told from a cancelled one.
                results[withMoves][0] = POINT{-99, -99};
                results[withMoves][1] = POINT{-99, -99};
                // Each call blocks until its own answer arrives, so the order must match the
                // scripts: grey first, then colour.
                waits.GetMousePos(results[withMoves][0]);
                colour.GetMousePos(results[withMoves][1]);
            });
            EXPECT_TRUE(user.Ok()) << s.what << (withMoves ? " with moves\n" : "\n") << user.Report();
        }
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(results[0][k].x, s.expected[k].x) << s.what << ", wait " << k;
            EXPECT_EQ(results[0][k].y, s.expected[k].y) << s.what << ", wait " << k;
            EXPECT_EQ(results[1][k].x, results[0][k].x) << s.what << ", wait " << k;
            EXPECT_EQ(results[1][k].y, results[0][k].y) << s.what << ", wait " << k;
        }
        // Only the pass with moves writes this text, and its last write falls in the colour wait.
        // Client (60, 20) is pixel (30, 10), shown as R 170, G 10, B 30.
        EXPECT_EQ(seen, ColourText({30, 10})) << s.what << ": the readout works during the wait";
    }
}

} // namespace
