// Window handles. An HWND names one of our windows through a table instead of
// pointing at it, so a handle whose window was closed is harmless and can be
// tested ("the frame no longer exists"). Menus get handles from the same table.
#pragma once

#include "quol_types.h"

#include <string>

class QObject;
class QWidget;

namespace quol {

// A window that answers SendMessage (frame, MDI children, template dialogs).
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// The handle of a window or menu, registered on first use; handles are never
// reused, so a stale one never names a newer window. Null for null.
QUOL_API HWND HandleOf(QObject* object);
HMENU MenuHandleOf(QObject* menu);
// The object behind a handle; null once it is destroyed, for null or unknown handles.
QObject* ObjectOf(HWND handle);
QUOL_API QWidget* WidgetOf(HWND handle);
QObject* MenuOf(HMENU menu);

QUOL_API bool IsWindow(HWND handle);
// Destroy the window at once (with its children) or the menu; nothing for a
// stale handle, nor once the QApplication has ended (Qt took them down).
QUOL_API void DestroyWindow(HWND handle);
void DestroyMenu(HMENU menu);

enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
};
void ShowWindow(HWND handle, int command);
bool IsWindowVisible(HWND handle);
bool IsWindowEnabled(HWND handle);
void SetActiveWindow(HWND handle);
void SetWindowText(HWND handle, const char* text);
// Makes a top-level window the one that takes the keyboard, as a wait for the
// user needs it: brought back if minimised, shown, raised and activated. Its
// focus control stays where the caller put it.
void ActivateForInput(HWND handle);
// Gives a control the keyboard focus within its window.
void SetFocus(HWND control);
// The width a window needs for its caption (CP1252) to be read whole beside
// the window manager's buttons and icon.
int MinimumCaptionWidth(const char* caption);

// Delivers a message to the window's MessageTarget; 0 when it has none.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

// Controls of a dialog, found by their numeric id (the widget's objectName).
HWND GetDlgItem(HWND dialog, int id);
void SetDlgItemText(HWND dialog, int id, const char* text);
// At most maxChars characters of the control's text (CP1252, letters outside
// it carried as PathToCp1252 does, so a path shown in a field comes back whole).
QUOL_API std::string GetDlgItemText(HWND dialog, int id, std::size_t maxChars);
void EnableDlgItem(HWND dialog, int id, bool enable);
// Check boxes and radio buttons.
bool IsDlgButtonChecked(HWND dialog, int id);
void CheckDlgButton(HWND dialog, int id, bool checked);
void ShowDlgItem(HWND dialog, int id, bool show);
void SetDlgItemFocus(HWND dialog, int id);
void SelectDlgItemText(HWND dialog, int id);

// Menu items by command id, searched in every popup of the menu.
void EnableMenuItem(HMENU menu, int id, bool enable);
QUOL_API bool IsMenuItemEnabled(HMENU menu, int id);

// Bits per pixel of the display. A program run under a display other than
// the one it is meant for (headless tests) may set the depth to report; 0
// measures the screen again.
int DisplayBitsPerPixel();
void OverrideDisplayBitsPerPixel(int bits);

// Standard cursors and the one current application cursor.
QUOL_API HCURSOR LoadStandardCursor(bool wait);
QUOL_API void SetCursor(HCURSOR cursor);

} // namespace quol
