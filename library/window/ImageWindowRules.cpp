/*
 * Works out window sizes from an image and a zoom, and runs the wait for a mouse click.
 * RunClickWait arms the state behind the ClickWait references and stays in BeginWait;
 * HandleClickMessage, given the same state, stores the position and ends the wait. ClickToImage
 * turns that position into image coordinates.
 */
#include "ImageWindowRules.h"

#include "ChildWindow.h"
#include "MessageLoop.h"
#include "TyxApplication.h"

#include <cmath>

namespace quol {

namespace {
constexpr int kMinContentWidth = 90;
// Click waits in progress, of either window class.
int g_clickWaits = 0;
}

SIZE ZoomedContentSize(SIZE image, double zoom)
{
    int w = static_cast<int>(image.cx * zoom);
    int h = static_cast<int>(image.cy * zoom);
    if (w < kMinContentWidth) {
        // The height grows from its truncated value: 90x60 at zoom 0.5 gives 45x30, the factor is
        // 2 and the result 90x60. A width truncated to 0 counts as 1, so the division stays
        // defined.
        const double f = double(kMinContentWidth) / (w > 0 ? w : 1);
        w = kMinContentWidth;
        h = static_cast<int>(h * f);
    }
    return SIZE{w, h};
}

SIZE BitmapClientSize(SIZE image, int bUseZoom, double zoom)
{
    if (bUseZoom != 1)
        return image;
    if (zoom < 0.01)
        zoom = 1.0;
    return SIZE{static_cast<LONG>(image.cx * zoom), static_cast<LONG>(image.cy * zoom)};
}

namespace {
void Cancel(ClickWait wait)
{
    wait.xPos = -1;
    wait.yPos = -1;
    TyxApplication::EndWait();
    // Tells RunClickWait that the wait was finished here and not by the end of the queue.
    wait.getCoord = 0;
}
} // namespace

bool HandleClickMessage(ClickWait wait, HWND hWnd, UINT msg, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
    case WM_RBUTTONUP:
        if (wait.getCoord == 1)
            Cancel(wait);
        return true;
    case WM_LBUTTONUP:
        if (wait.getCoord == 1) {
            // A click in another window of the class is stored too, but getCoord stays 1 and the
            // wait goes on.
            wait.xPos = LOWORD(lParam);
            wait.yPos = HIWORD(lParam);
            if (hWnd == wait.cmpWnd) {
                TyxApplication::EndWait();
                wait.getCoord = 0;
            }
        }
        return true;
    case WM_DESTROY:
        // Nobody could click a window that is gone.
        if (wait.getCoord == 1 && hWnd == wait.cmpWnd)
            Cancel(wait);
        return true;
    default:
        return false;
    }
}

void RunClickWait(ClickWait wait, HWND hWnd)
{
    ShowChild(hWnd, SW_RESTORE);
    wait.cmpWnd = hWnd;
    wait.xPos = -1;
    wait.yPos = -1;
    wait.getCoord = 1;
    struct Running {
        Running() { ++g_clickWaits; }
        // Lowers the count even when BeginWait throws.
        ~Running() { --g_clickWaits; }
    };
    {
        Running running;
        TyxApplication::BeginWait(1);
    }
    if (wait.getCoord == 1) {
        // The queue ended (the frame is gone): no click to report, and the
        // quit message this wait took is left for the loops further out.
        wait.getCoord = 0;
        // Overwrites a position that a click in another window may have left.
        wait.xPos = -1;
        wait.yPos = -1;
        PostQuitMessage(0);
    }
}

bool AnyClickWaitRunning() { return g_clickWaits > 0; }

POINT ClickToImage(int xPos, int yPos, double xRelation, double yRelation)
{
    if (xPos < 0 || yPos < 0)
        return POINT{xPos, yPos};
    const double x = xPos / xRelation;
    const double y = yPos / yRelation;
    // A client area of width 0 gives scale 0; an infinite quotient must not reach the cast to
    // LONG, which would be undefined. At scale 2.0, position 75 becomes 37.
    if (!(xRelation > 0) || !(yRelation > 0) || !std::isfinite(x) || !std::isfinite(y))
        return POINT{-1, -1};
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

} // namespace quol
