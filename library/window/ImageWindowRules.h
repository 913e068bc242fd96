// Rules shared by the grey-value and the true-colour image window: the content
// size of a new binding and the click wait, each window class with its own
// wait state.
#pragma once

#include "quol_types.h"

namespace quol {

// Image size times the zoom, truncated; narrower than 90 pixels it is
// enlarged in proportion to a width of 90.
SIZE ZoomedContentSize(SIZE image, double zoom);
// BitmapSize: the image size, times the zoom (below 0.01 counted as 1.0)
// when bUseZoom is exactly 1.
SIZE BitmapClientSize(SIZE image, int bUseZoom, double zoom);

// The class-wide click-wait state of one window class.
struct ClickWait {
    int& getCoord;
    int& xPos;
    int& yPos;
    HWND& cmpWnd;
};

// Handles the click messages of the class's procedure; false for any other
// message. A left click ends the wait only in the waiting window; a right
// click or close request in any window of the class cancels it, as does the
// destruction of the waiting window.
bool HandleClickMessage(ClickWait wait, HWND hWnd, UINT msg, LPARAM lParam);

// Runs the wait for hWnd; afterwards xPos/yPos hold the client position of
// the click, or -1, -1 when the wait was cancelled or the program is ending.
void RunClickWait(ClickWait wait, HWND hWnd);

// Whether a click wait of any image window class is in progress (the right
// button then cancels instead of opening the context menu).
bool AnyClickWaitRunning();

// The click in image coordinates: client position divided by the scale,
// truncated; (-1, -1) for a cancel or an unusable scale.
POINT ClickToImage(int xPos, int yPos, double xRelation, double yRelation);

} // namespace quol
