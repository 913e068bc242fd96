// MDI child windows in place of the platform's window classes: a child is a
// content widget inside a QMdiSubWindow whose events reach the procedure of its
// class as WM_PAINT, WM_LBUTTONUP, WM_RBUTTONUP, WM_CLOSE, WM_MOUSEMOVE,
// WM_MOUSELEAVE, WM_MOUSEWHEEL and WM_COMMAND (its own commands). The content
// widget is the child's HWND; "window rectangle" means the sub-window with its
// frame and caption, in client coordinates of the MDI client.
#pragma once

#include "quol_types.h"

class QImage;

namespace quol {

enum : UINT {
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONUP = 0x0205,
    // Wheel turns with Ctrl held, one message per notch: the high word of
    // wParam is the signed delta (+120 away from the user), the low word
    // MK_CONTROL; lParam the client position, as for the buttons.
    WM_MOUSEWHEEL = 0x020A,
    // The pointer left the client area (or the window was hidden under it).
    WM_MOUSELEAVE = 0x02A3,
};
enum : WPARAM { MK_CONTROL = 0x0008 };

enum : int {
    SW_SHOWMINIMIZED = 2,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// False when the class is known already or proc is null.
bool RegisterChildClass(const char* className, WNDPROC proc);
bool IsChildClassRegistered(const char* className);

// A visible child of the MDI client at (x, y) with the outer size cx x cy;
// null if the class is unknown or the client does not exist.
HWND CreateMdiChild(HWND client, const char* className, const char* title, int x, int y, int cx, int cy);
// What a child's procedure passes on: close requests destroy the child,
// WM_QUERYENDSESSION agrees, everything else is ignored.
LRESULT DefMDIChildProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The one pointer-sized value each child carries.
void SetWindowPointer(HWND hWnd, void* value);
QUOL_API void* GetWindowPointer(HWND hWnd);

// Client rectangle (origin 0, 0) and window rectangle; empty for a stale handle.
RECT GetClientRect(HWND hWnd);
RECT GetWindowRect(HWND hWnd);
// Without activating the window.
void MoveWindowTo(HWND hWnd, int x, int y);
void ResizeWindow(HWND hWnd, int cx, int cy);
// Returns whether the window was visible before.
int ShowChild(HWND hWnd, int command);
bool IsChildMinimized(HWND hWnd);
// Schedules a repaint of the whole client area; UpdateWindow paints it now.
void InvalidateWindow(HWND hWnd, bool erase);
void UpdateWindow(HWND hWnd);

// A command of the child: the text of its context-menu entry and its key
// ("Ctrl+C", active while the child or its frame has the focus); both send
// WM_COMMAND with the id to the child's procedure.
void AddChildCommand(HWND hWnd, int id, const char* text, const char* keys);
// Pops the child's commands up as a context menu at client position (x, y)
// and returns at once; the entries are greyed unless `enabled`.
void PopupChildCommands(HWND hWnd, int x, int y, bool enabled);

// The client area as its procedure paints it, scaled down in proportion
// where it would hold more than maxPixels pixels; a null image for a stale handle.
QImage RenderChild(HWND hWnd, long long maxPixels);

// Painting inside WM_PAINT: the device context of the paint in progress
// (null outside it) and the client rectangle.
HDC BeginPaint(HWND hWnd, RECT* client);
void EndPaint(HWND hWnd);

// Draws a bottom-up DIB (8 bits with its colour table, or 24 bits without)
// scaled onto the destination rectangle, nearest neighbour, straight from
// the caller's memory.
void StretchDIBits(HDC hdc, int xDest, int yDest, int cxDest, int cyDest,
                   const BITMAPINFOHEADER* header, const RGBQUAD* colours, const void* bits);

} // namespace quol
