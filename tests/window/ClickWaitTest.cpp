// GetMousePos: the modal wait for a click in an image window, its cancels and
// the separate wait state of the grey-value and the true-colour windows.
#include "Probes.h"
#include "ScriptedUser.h"

#include <gtest/gtest.h>

namespace {

// The start value -99 is neither an image coordinate nor the -1 of a cancelled wait, so a point
// that was not written stands out.
struct Clicked {
    POINT pt{-99, -99};
};

TEST(ClickWait, LeftClickGivesImageCoordinatesThroughTheScale)
{
    // x and y are client coordinates, expected holds image coordinates, rounded down. At zoom 1.5
    // the client area is 150 x 75, and its last pixel gives 149 / 1.5 = 99.3 and 74 / 1.5 = 49.3,
    // so (99, 49), the last pixel of the image.
    struct Case {
        const char* what;
        double zoom;
        int x, y;
        POINT expected;
    };
    // 100 x 50 image; at zoom 2 the client area is twice the image size.
    const Case cases[] = {
        {"zoom 2", 2.0, 100, 50, {50, 25}},
        {"zoom 1", 1.0, 99, 49, {99, 49}},
        {"zoom 1.5", 1.5, 149, 74, {99, 49}},
        {"top left", 2.0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.ClickImage(c.x, c.y);
        user.CloseFrame();
        Clicked got;
        user.Run([&](LessonApplication&) {
            FrameMetrics::Set(2000, 2000);
            TyxApplication::SetZoom(c.zoom);
            TyxDIBitmap image(100, 50);
            GreyProbe w;
            w.SetDIBitmap(image, const_cast<char*>("Bild"));
            w.GetMousePos(got.pt);
        });
        EXPECT_TRUE(user.Ok()) << c.what << "\n" << user.Report();
        EXPECT_EQ(got.pt.x, c.expected.x) << c.what;
        EXPECT_EQ(got.pt.y, c.expected.y) << c.what;
    }
}

TEST(ClickWait, RightClickOrCloseRequestCancelsAndTheWindowStaysOpen)
{
    // Both ways of cancelling must look the same to the caller: the point becomes (-1, -1) and the
    // lesson goes on with its window.
    for (bool closeRequest : {false, true}) {
        ScriptedUser user;
        if (closeRequest)
            user.CloseImage();
        else
            user.ClickImage(10, 10, true);
        user.CloseFrame();
        Clicked got;
        bool open = false;
        user.Run([&](LessonApplication&) {
            FrameMetrics::Set(2000, 2000);
            TyxDIBitmap image(100, 50);
            GreyProbe w;
            w.SetDIBitmap(image, nullptr);
            w.GetMousePos(got.pt);
            // Has to be read inside the body, because the window ends together with it.
            open = w.Exists() && ScriptedUser::ImageWindow("") != nullptr;
        });
        EXPECT_TRUE(user.Ok()) << user.Report();
        EXPECT_EQ(got.pt.x, -1) << (closeRequest ? "close request" : "right click");
        EXPECT_EQ(got.pt.y, -1);
        EXPECT_TRUE(open) << "an image window never closes on a close request";
    }
}

TEST(ClickWait, OnlyTheWaitingWindowEndsTheWait)
{
    ScriptedUser user;
    user.ClickImage(5, 5, false, "andere");   // stored, the wait goes on
    user.ClickImage(20, 30, false, "farbig"); // another class: ignored
    user.ClickImage(40, 20, false, "wartet");
    user.CloseFrame();
    Clicked got;
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        TyxDIBitmap24 c(100, 100);
        GreyProbe waits, other;
        ColourProbe colour;
        waits.SetDIBitmap(a, const_cast<char*>("wartet"));
        other.SetDIBitmap(b, const_cast<char*>("andere"));
        colour.SetDIBitmap(c, const_cast<char*>("farbig"));
        waits.GetMousePos(got.pt);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    // The client area has the image's size here, so the third click comes back unchanged. A result
    // of 5 or 20 would mean that a click in one of the other windows had ended the wait.
    EXPECT_EQ(got.pt.x, 40);
    EXPECT_EQ(got.pt.y, 20);
}

TEST(ClickWait, ColourWindowWaitIgnoresGreyWindowsAndIsCancelledByItsOwnRightClick)
{
    ScriptedUser user;
    user.ClickImage(5, 5, false, "grau");
    user.ClickImage(5, 5, true, "grau"); // a grey right click cancels only grey waits
    user.ClickImage(7, 8, true, "farbig");
    user.ClickImage(30, 12, false, "farbig");
    user.CloseFrame();
    Clicked first, second;
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap g(100, 100);
        TyxDIBitmap24 c(45, 30); // shown 90 x 60: scale 2
        GreyProbe grey;
        ColourProbe colour;
        grey.SetDIBitmap(g, const_cast<char*>("grau"));
        colour.SetDIBitmap(c, const_cast<char*>("farbig"));
        // Four clicks serve two waits. The two grey ones pass without effect, the colour right
        // click at (7, 8) cancels the first wait, and the left click at (30, 12) ends the second
        // with 30 / 2 = 15 and 12 / 2 = 6.
        colour.GetMousePos(first.pt);
        colour.GetMousePos(second.pt);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(first.pt.x, -1);
    EXPECT_EQ(first.pt.y, -1);
    EXPECT_EQ(second.pt.x, 15);
    EXPECT_EQ(second.pt.y, 6);
}

TEST(ClickWait, WithoutImageOrWindowItReportsInsteadOfWaiting)
{
    ScriptedUser user;
    user.CloseFrame();
    std::pair<std::string, std::string> grey, colour;
    // Starts at (0, 0), a valid pixel, so the -1 checked below must have been written by the call
    // itself.
    POINT silent{0, 0};
    user.Run([&](LessonApplication&) {
        GreyProbe g;
        ColourProbe c;
        POINT pt;
        // None of these calls may block: the script holds no click, only the closing of the frame.
        grey = Thrown([&] { g.GetMousePos(pt); });
        colour = Thrown([&] { c.GetMousePos(pt); });
        TyxApplication::bReportErr = 0;
        g.GetMousePos(silent);
        TyxApplication::bReportErr = 1;
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(grey.first, "[Dem TyxBitmapWindow wurde noch keine Bitmap zugeordnet.]");
    EXPECT_EQ(grey.second, "TyxBitmapWindow::GetMousePos");
    EXPECT_EQ(colour.second, "TyxBitmap24Window::GetMousePos");
    EXPECT_EQ(silent.x, -1);
    EXPECT_EQ(silent.y, -1);
}

TEST(ClickWait, ClosingTheFrameDuringTheWaitEndsItWithoutAPoint)
{
    ScriptedUser user;
    user.ClickImage(5, 5, false, "andere"); // a stored position must not leak out
    user.CloseFrame();
    Clicked got;
    bool ended = false;
    const int code = user.Run([&](LessonApplication& app) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100), b(100, 100);
        GreyProbe waits, other;
        waits.SetDIBitmap(a, const_cast<char*>("wartet"));
        other.SetDIBitmap(b, const_cast<char*>("andere"));
        waits.GetMousePos(got.pt);
        // Reached although the frame is already closed: GetMousePos returns normally with (-1,
        // -1), and the lesson's code runs on until its next pad operation. Lessons therefore have
        // to expect this point after a wait.
        ended = true;
        app.m_pCtrl->Wait(1); // the next pad operation ends the program
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(ended);
    EXPECT_EQ(got.pt.x, -1);
    EXPECT_EQ(got.pt.y, -1);
}

TEST(ClickWait, ClosingTheFrameDuringTheLastWaitOfALessonEndsTheProgram)
{
    ScriptedUser user;
    user.CloseFrame();
    Clicked got;
    const int code = user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap a(100, 100);
        GreyProbe w;
        w.SetDIBitmap(a, const_cast<char*>("wartet"));
        // No pad operation follows, so the program has to end once the body returns. The count of
        // runs makes sure that the lesson is not started a second time after the frame was closed.
        w.GetMousePos(got.pt);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(user.Runs(), 1);
    EXPECT_EQ(got.pt.x, -1);
}

} // namespace
