// The program's main window: the MDI frame with the menu bar "&Steuerung",
// "&Fenster", "&Hilfe", the client area of the image windows and the about box.
#pragma once

#include "quol_types.h"

class QUOL_API TyxWindowMDI {
public:
    TyxWindowMDI();
    TyxWindowMDI(const TyxWindowMDI& other);
    TyxWindowMDI& operator=(const TyxWindowMDI& other);
    // Destroys the menu; the frame window itself lives until it is closed.
    virtual ~TyxWindowMDI();

    void Show(int nCmdShow);

    static HWND GetFrame();
    static HWND GetClient();
    // The whole menu bar; items are addressed by command id.
    static HMENU GetMenuSteuerung();
    static HMENU GetMenuFenster();

protected:
    static LRESULT CALLBACK FrameWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static BOOL CALLBACK AboutDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

    static char szFrameClass[];
    static int bRegistered;
    static HWND hWndFrame;
    static HWND hWndClient;
    static HMENU hMenu;
    static HMENU hMenuFenster;

private:
    static HBITMAP hAboutBitmap;
};
