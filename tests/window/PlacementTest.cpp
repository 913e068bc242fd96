// Row placement of new child windows and their sizes at the display zoom.
#include "Probes.h"
#include "ScriptedUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every call is a program run of its own whose only queued answer closes the frame, so the body
// must not wait for further input.
void RunBody(std::function<void(LessonApplication&)> body)
{
    ScriptedUser user;
    user.CloseFrame();
    EXPECT_EQ(user.Run(std::move(body)), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
}

// Neighbours are 28 apart: 10 + 300 + 28 = 338, then 666. The fourth window would start at 994 and
// pass the 1000-wide frame, so it opens a row under the tallest one, which is 140 high: y = 10 +
// 140 + 55 = 205.
TEST(Placement, ThreeWindowsInARowThenANewRowBelowTheTallest)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(1000, 700);
        TyxChildMDI::InitPos();
        TyxDIBitmap a(300, 100), b(300, 140), c(300, 120), d(300, 50);
        GreyProbe wa, wb, wc, wd;
        wa.SetDIBitmap(a, const_cast<char*>("A"));
        wb.SetDIBitmap(b, const_cast<char*>("B"));
        wc.SetDIBitmap(c, const_cast<char*>("C"));
        wd.SetDIBitmap(d, const_cast<char*>("D"));
        EXPECT_EQ(wa.Place().x, 10);
        EXPECT_EQ(wb.Place().x, 338);
        EXPECT_EQ(wc.Place().x, 666);
        for (GreyProbe* w : {&wa, &wb, &wc})
            EXPECT_EQ(w->Place().y, 10);
        EXPECT_EQ(wd.Place().x, 10);
        EXPECT_EQ(wd.Place().y, 10 + 140 + 55);
        EXPECT_EQ(wa.Client().cx, 300);
        EXPECT_EQ(wa.Client().cy, 100);
        EXPECT_EQ(wb.Client().cy, 140);
        // The outer size is the client area plus the frame and caption of the platform.
        const RECT outer = wa.Outer();
        EXPECT_GT(outer.right - outer.left, 300);
        EXPECT_GT(outer.bottom - outer.top, 100);

        // Puts the next window back at (10, 10) although the four earlier ones are still open.
        TyxChildMDI::InitPos();
        TyxDIBitmap e(100, 100);
        GreyProbe we;
        we.SetDIBitmap(e, nullptr);
        EXPECT_EQ(we.Place().x, 10);
        EXPECT_EQ(we.Place().y, 10);
    });
}

// Clamping leaves 28 of the width and 55 of the height: 1000 - 28 = 972, 700 - 55 = 645. The wide
// window leaves the first row even though that row is empty, hence y = 10 + 0 + 55 = 65. At the
// clamped height 65 + 645 = 710 passes 700, so that window goes back to 10.
TEST(Placement, TooWideWindowIsClampedAndStartsANewRow)
{
    struct Case {
        int height;
        POINT place;
        SIZE client;
    };
    // Frame client 1000 x 700: 2000 wide becomes 972; a height that fits
    // is placed at y = 65, one that does not is clamped to 645 at y = 10.
    for (const Case& c : {Case{200, {10, 65}, {972, 200}}, Case{700, {10, 10}, {972, 645}}}) {
        RunBody([&](LessonApplication&) {
            FrameMetrics::Set(1000, 700);
            TyxChildMDI::InitPos();
            TyxDIBitmap image(2000, c.height);
            GreyProbe w;
            w.SetDIBitmap(image, nullptr);
            EXPECT_EQ(w.Place().x, c.place.x) << "height " << c.height;
            EXPECT_EQ(w.Place().y, c.place.y) << "height " << c.height;
            EXPECT_EQ(w.Client().cx, c.client.cx) << "height " << c.height;
            EXPECT_EQ(w.Client().cy, c.client.cy) << "height " << c.height;
        });
    }
}

// Two windows 300 wide do not fit side by side in 400, so each one needs a new row. From y = 215
// the window itself would end at 365, within the frame; it is the further 55 that makes 420 and
// sends it back to the top.
TEST(Placement, RowsStartAgainAtTheTopWhenTheFrameIsFull)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(400, 400);
        TyxChildMDI::InitPos();
        // The unique_ptrs keep each image and window at its address while the vectors grow. The
        // images are declared first, so they are destroyed after the windows.
        std::vector<std::unique_ptr<TyxDIBitmap>> images;
        std::vector<std::unique_ptr<GreyProbe>> windows;
        std::vector<POINT> places;
        for (int i = 0; i < 3; ++i) {
            images.push_back(std::make_unique<TyxDIBitmap>(300, 150));
            windows.push_back(std::make_unique<GreyProbe>());
            windows.back()->SetDIBitmap(*images.back(), nullptr);
            places.push_back(windows.back()->Place());
        }
        // (10, 10); new row at 10 + 150 + 55 = 215, which no longer fits: back to 10.
        EXPECT_EQ(places[0].y, 10);
        EXPECT_EQ(places[1].y, 10);
        EXPECT_EQ(places[1].x, 10);
        EXPECT_EQ(places[2].y, 10);
    });
}

// The zoom is applied first. A width still below 90 is then raised to 90 and the height grows in
// the same ratio, fraction dropped: 80 x 60 gives 60 * 90 / 80 = 67.5, so 67. 200 at zoom 0.5 is
// 100 and stays.
TEST(Placement, ContentSizeFollowsZoomWithAMinimumWidthOf90)
{
    struct Case {
        int cx, cy;
        double zoom;
        bool colour;
        int w, h;
    };
    const Case cases[] = {
        {64, 64, 1.0, false, 90, 90},   {64, 64, 2.0, false, 128, 128}, {300, 200, 1.5, false, 450, 300},
        {80, 60, 1.0, true, 90, 67},    {200, 100, 0.5, false, 100, 50}, {40, 100, 1.0, false, 90, 225},
        {300, 200, 1.5, true, 450, 300},
    };
    RunBody([&](LessonApplication&) {
        FrameMetrics::Set(3000, 3000);
        for (const Case& c : cases) {
            TyxChildMDI::InitPos();
            TyxApplication::SetZoom(c.zoom);
            // Kept outside the branches because each window is destroyed at the end of its own.
            SIZE client;
            if (c.colour) {
                TyxDIBitmap24 image(c.cx, c.cy);
                ColourProbe w;
                w.SetDIBitmap(image, nullptr);
                client = w.Client();
            } else {
                TyxDIBitmap image(c.cx, c.cy);
                GreyProbe w;
                w.SetDIBitmap(image, nullptr);
                client = w.Client();
            }
            EXPECT_EQ(client.cx, c.w) << c.cx << "x" << c.cy << " at " << c.zoom;
            EXPECT_EQ(client.cy, c.h) << c.cx << "x" << c.cy << " at " << c.zoom;
        }
    });
}

TEST(Placement, SizeClientAreaIgnoresTinyRequestsAndBitmapSizeUsesTheZoom)
{
    RunBody([](LessonApplication&) {
        FrameMetrics::Set(3000, 3000);
        TyxChildMDI::InitPos();
        TyxDIBitmap image(120, 80);
        GreyProbe w;
        w.SetDIBitmap(image, nullptr);
        // One side below 16 voids the whole request, so the height of 200 is not applied either.
        w.SizeClientArea(15, 200);
        EXPECT_EQ(w.Client().cx, 120);
        EXPECT_EQ(w.Client().cy, 80);
        // 16 is the smallest side accepted, and the minimum width of 90 does not apply to a direct
        // request.
        w.SizeClientArea(16, 16);
        EXPECT_EQ(w.Client().cx, 16);
        EXPECT_EQ(w.Client().cy, 16);
        TyxApplication::SetZoom(2.0);
        // With 1 the image size is multiplied by the zoom; with 0, further down, it is taken as it
        // is, although the zoom is still 2.
        w.BitmapSize(1);
        EXPECT_EQ(w.Client().cx, 240);
        EXPECT_EQ(w.Client().cy, 160);
        w.BitmapSize(0);
        EXPECT_EQ(w.Client().cx, 120);
        EXPECT_EQ(w.Client().cy, 80);
        w.Move(300, 40);
        EXPECT_EQ(w.Place().x, 300);
        EXPECT_EQ(w.Place().y, 40);
        const RECT outer = w.Outer();
        // The outer size was measured at client 120 x 80. Frame and caption stay the same, so the
        // extra 10 and 20 go to the client area. The last argument 0 keeps the place, while 1
        // moves the window to the origin.
        w.Size(outer.right - outer.left + 10, outer.bottom - outer.top + 20, 0);
        EXPECT_EQ(w.Client().cx, 130);
        EXPECT_EQ(w.Client().cy, 100);
        EXPECT_EQ(w.Place().x, 300);
        w.Size(outer.right - outer.left, outer.bottom - outer.top, 1);
        EXPECT_EQ(w.Place().x, GreyProbe::Origin().x);
        EXPECT_EQ(w.Place().y, GreyProbe::Origin().y);
        EXPECT_EQ(w.Client().cx, 120);
        w.SetTitel("Größe");
        EXPECT_EQ(w.Title(), "Größe");
        // A null title leaves the previous caption in place.
        w.SetTitel(nullptr);
        EXPECT_EQ(w.Title(), "Größe");
    });
}

} // namespace
