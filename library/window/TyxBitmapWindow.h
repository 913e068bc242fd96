// An MDI child window that shows one 8-bit image at the display zoom, straight
// from the image's own memory at every paint, and waits for a mouse click on it.
#pragma once

#include "quol_types.h"

#include "TyxChildMDI.h"

class TyxDIBitmap;

class QUOL_API TyxBitmapWindow : public TyxChildMDI {
public:
    TyxBitmapWindow();
    TyxBitmapWindow(TyxDIBitmap& image, const char* lpszTitle);
    TyxBitmapWindow(const TyxBitmapWindow& other);
    TyxBitmapWindow& operator=(const TyxBitmapWindow& other);
    virtual ~TyxBitmapWindow();

    // Binds the image (an image is shown in at most one window) and shows it:
    // on first use the window is created in the row layout, sized to the
    // image times the zoom, at least 90 pixels wide.
    void SetDIBitmap(TyxDIBitmap& image, const char* lpszTitle);
    void SetDIBitmap(TyxDIBitmap* image, const char* lpszTitle);
    TyxDIBitmap* UnsetDIBitmap();
    TyxDIBitmap* GetDIBitmap();

    void BitmapSize(int bUseZoom);
    // Waits for a left click in this window and returns it in image
    // coordinates; (-1, -1) after a right click or a close request.
    void GetMousePos(POINT& pt);
    double GetWinBmpXRelation();
    double GetWinBmpYRelation();

protected:
    void ShowDIBitmap(HDC hdc, RECT rc);
    static LRESULT CALLBACK ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    TyxDIBitmap* m_pDIBitmap;

    static int m_bGetCoord;
    static int m_nXPos;
    static int m_nYPos;
    static HWND m_CmpHWND;

};
