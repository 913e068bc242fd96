// The true-colour twin of TyxBitmapWindow: shows one 24-bit image without any
// palette, with its own click-wait state.
#pragma once

#include "quol_types.h"

#include "TyxChildMDI.h"

// Shows one bound 24-bit image in an MDI child window; the click wait and the scale queries need
// an image bound first.
class TyxDIBitmap24;

class QUOL_API TyxBitmap24Window : public TyxChildMDI {
public:
    TyxBitmap24Window();
    TyxBitmap24Window(TyxDIBitmap24& image, const char* lpszTitle);
    TyxBitmap24Window(const TyxBitmap24Window& other);
    TyxBitmap24Window& operator=(const TyxBitmap24Window& other);
    virtual ~TyxBitmap24Window();

    void SetDIBitmap(TyxDIBitmap24& image, const char* lpszTitle);
    void SetDIBitmap(TyxDIBitmap24* image, const char* lpszTitle);
    TyxDIBitmap24* UnsetDIBitmap();
    TyxDIBitmap24* GetDIBitmap();

    void BitmapSize(int bUseZoom);
    // Client position divided by the window's scale, truncated: at scale 2.0, x 101 gives 50.
    void GetMousePos(POINT& pt);
    double GetWinBmpXRelation();
    double GetWinBmpYRelation();

protected:
    void ShowDIBitmap(HDC hdc, RECT rc);
    static LRESULT CALLBACK ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Not owned; null while nothing is bound, also after the image is destroyed first.
    TyxDIBitmap24* m_pDIBitmap;

    // Static, so all windows of this class share one click wait.
    static int m_bGetCoord;
    static int m_nXPos;
    static int m_nYPos;
    static HWND m_CmpHWND;

};
