// The list box control of the platform's dialogs: lines with tab stops in
// dialog units, a current selection, a horizontally scrollable width and the
// double-click notification. Texts are CP1252.
#pragma once

#include "quol_types.h"

#include <string>

namespace quol {

// Notification code of a double click (high word of WM_COMMAND's wParam).
enum : WORD { LBN_DBLCLK = 2 };

// Makes the list control `id` of the dialog expand tabs, scroll both ways and
// notify the dialog's procedure of double clicks. Returns the control.
HWND PrepareListBox(HWND dialog, int id);

void ListAddString(HWND list, const char* text);
int ListGetCount(HWND list);
// -1 when no line is selected.
int ListGetCurSel(HWND list);
void ListSetCurSel(HWND list, int index);
// Tab stops in dialog units of the list's dialog; with none, every 32 units.
void ListSetTabStops(HWND list, int count, const int* stops);
void ListSetHorizontalExtent(HWND list, int pixels);
int ListGetHorizontalExtent(HWND list);

// Pixel widths with the list's font: a text, and a line with its tabs
// expanded at the given pixel positions.
int ListTextWidth(HWND list, const char* text, std::size_t length);
int ListTabbedTextWidth(HWND list, const char* text, int tabCount, const int* tabPixels);
int VerticalScrollBarWidth();

// Centres a dialog on its screen, as dialogs with the centre style open.
void CenterDialogOnScreen(HWND dialog);

// The horizontal dialog base unit of the system (average character width).
int SystemDialogBaseUnitX();

} // namespace quol
