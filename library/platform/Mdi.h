// The multiple-document frame: a main window with a menu bar and an MDI client
// area. The frame's window procedure sees WM_CREATE, WM_COMMAND (menu commands),
// WM_CLOSE and WM_DESTROY; what it passes on goes to DefFrameProc.
//
// MDI children: the HWND of a child is its content widget inside the
// QMdiSubWindow (add it with MdiAddChild); make that widget a MessageTarget to
// receive the commands the frame forwards to the active child.
#pragma once

#include "quol_types.h"

class QIcon;
class QMdiArea;
class QWidget;

namespace quol {

// Created hidden, at (0, 0) with the default size, with a status line at the
// bottom; the menu bar (from BuildMenuBar) becomes the frame's. Null if the
// procedure is null. The icon comes from the caller, which owns the resources.
HWND CreateFrameWindow(const char* title, HMENU menu, WNDPROC proc, const QIcon& icon);
// Called by the frame's procedure on WM_CREATE. Child windows are listed at
// the end of windowMenu with command ids from firstChildId on.
HWND CreateMdiClient(HWND frame, HMENU windowMenu, int firstChildId);
// Default processing: WM_CLOSE destroys the frame (once the current event is
// over), window-list commands activate their child.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);

QMdiArea* MdiAreaOf(HWND client);
// Puts content into a new sub-window of the client, shows and activates it
// and returns the content's handle.
HWND MdiAddChild(HWND client, QWidget* content);
void MdiCascade(HWND client);
void MdiTile(HWND client);
void MdiIconArrange(HWND client);
HWND MdiGetActive(HWND client);
// Destroys the sub-window that holds child.
void MdiDestroy(HWND client, HWND child);
// Size of the client area in pixels.
SIZE ClientSize(HWND window);

// The frame's status line; null or "" clears it.
void SetStatusText(HWND frame, const char* text);

// Opens the help file (an HTML page) in the help window owned by `owner`.
void ShowHelp(HWND owner, const char* file);

} // namespace quol
