// Ctrl + wheel over an image window: the steps, the limits, and what the
// window reports afterwards.
#include "Probes.h"
#include "ScriptedUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kNotch = 120;

// Client widths after each notch (positive: away from the user, zoom in).
template <class Probe, class Image>
std::vector<int> WidthsAfter(int w, int h, double zoom, const std::vector<int>& notches, SIZE* last = nullptr,
                             double* zoomAfter = nullptr)
{
    std::vector<int> widths;
    ScriptedUser user;
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(40000, 40000); // no clamping to the frame
        TyxApplication::SetZoom(zoom);
        Image image(w, h);
        Probe window(image, const_cast<char*>("Bild"));
        for (int delta : notches) {
            ScriptedUser::Wheel(window.Widget(), 5, 5, delta, true);
            widths.push_back(window.Client().cx);
        }
        if (last)
            *last = window.Client();
        if (zoomAfter)
            *zoomAfter = TyxApplication::GetZoom();
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    return widths;
}

TEST(WheelZoom, StepsInAndOutUpToTheLimitsOfTheDisplayZoom)
{
    const int in = kNotch, out = -kNotch;
    struct Case {
        const char* what;
        int w, h;
        double zoom;
        std::vector<int> notches;
        std::vector<int> widths;
    };
    const std::vector<Case> cases = {
        {"in from 1", 100, 50, 1.0, {in, in, in, in}, {150, 200, 300, 400}},
        {"out to the limit 0.5", 100, 50, 1.0, {out, out, out, in}, {75, 50, 50, 75}},
        {"up to the limit 50", 100, 50, 20.0, {in, in, in, in, in, in}, {2500, 3000, 4000, 5000, 5000, 5000}},
        // Created at 2.2 (not a step): the next step either way.
        {"from between two steps", 100, 50, 2.2, {in, out, out}, {300, 200, 150}},
        // A 20-pixel image is shown 90 wide; below 16 pixels a size is not taken.
        {"narrow image", 20, 20, 1.0, {out, out, out, out, out, out, out, in}, {80, 60, 40, 30, 20, 20, 20, 30}},
        // Sides beyond 32767 cannot be clicked in the 16-bit positions.
        {"widest window", 1000, 10, 25.0, {in, in, in}, {30000, 30000, 30000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((WidthsAfter<GreyProbe, TyxDIBitmap>(c.w, c.h, c.zoom, c.notches)), c.widths) << "grey: " << c.what;
        EXPECT_EQ((WidthsAfter<ColourProbe, TyxDIBitmap24>(c.w, c.h, c.zoom, c.notches)), c.widths)
            << "colour: " << c.what;
    }
}

TEST(WheelZoom, KeepsTheAspectLeavesTheDisplayZoomAndNeedsCtrl)
{
    SIZE client{};
    double zoomAfter = 0;
    WidthsAfter<GreyProbe, TyxDIBitmap>(100, 50, 1.0, {kNotch}, &client, &zoomAfter);
    EXPECT_EQ(client.cx, 150);
    EXPECT_EQ(client.cy, 75);
    EXPECT_EQ(zoomAfter, 1.0) << "the zoom for new windows stays as the program set it";

    // Without Ctrl the wheel does nothing; a fine wheel adds up to whole notches.
    std::vector<int> widths;
    ScriptedUser user;
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap image(100, 50);
        GreyProbe window(image, const_cast<char*>("Bild"));
        ScriptedUser::Wheel(window.Widget(), 5, 5, kNotch, false);
        widths.push_back(window.Client().cx);
        ScriptedUser::Wheel(window.Widget(), 5, 5, kNotch / 2, true);
        widths.push_back(window.Client().cx);
        ScriptedUser::Wheel(window.Widget(), 5, 5, kNotch / 2, true);
        widths.push_back(window.Client().cx);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(widths, (std::vector<int>{100, 100, 150}));
}

TEST(WheelZoom, ClicksAndTheReadoutFollowTheNewScale)
{
    POINT clicked{-99, -99};
    std::string readout;
    ScriptedUser user;
    user.Check("readout after the zoom", [&] { readout = ScriptedUser::StatusText(); });
    user.ClickImage(100, 50);
    user.CloseFrame();
    user.Run([&](LessonApplication&) {
        FrameMetrics::Set(2000, 2000);
        TyxDIBitmap image(100, 50);
        image.SetPixel(40, 20, 77);
        GreyProbe window(image, const_cast<char*>("Bild"));
        ScriptedUser::MouseMove(window.Widget(), 60, 30);
        // The pointer stays where it is; the pixel under it changes with the zoom.
        ScriptedUser::Wheel(window.Widget(), 60, 30, kNotch, true);
        ScriptedUser::Wheel(window.Widget(), 60, 30, kNotch, true);
        ScriptedUser::Wheel(window.Widget(), 60, 30, -kNotch, true);
        window.GetMousePos(clicked);
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_EQ(readout, "x 40  y 20  g 77") << "zoom 1.5: (60, 30) shows pixel (40, 20)";
    EXPECT_EQ(clicked.x, 66);
    EXPECT_EQ(clicked.y, 33);
}

} // namespace
