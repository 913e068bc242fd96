// Base class of the windows inside the frame's MDI client: window class,
// creation through the client, sizing, and the row placement of new image
// windows from the top-left corner of the frame.
#pragma once

#include "quol_types.h"

class QUOL_API TyxChildMDI {
public:
    virtual ~TyxChildMDI();

    // Invalidates the whole client area and repaints it at once.
    virtual void Update(int erase);

    // Return whether the window was visible before.
    int Show(int nCmdShow);
    int Restore();
    int Minimize();
    int Hide();

    // In client coordinates of the MDI client; neither activates the window.
    void Move(int x, int y);
    void Size(int cx, int cy, int bPlace);
    // Sizes the window so that its client area is cx x cy; requests below
    // 16 pixels in either direction are ignored.
    void SizeClientArea(int cx, int cy);

    // The first row starts again at (10, 10).
    static void InitPos();
    void SetTitel(const char* text);

protected:
    TyxChildMDI();
    TyxChildMDI(const TyxChildMDI& other);
    TyxChildMDI& operator=(const TyxChildMDI& other);

    virtual int Register(void* lpfnWndProc, const char* lpszClassName);
    virtual int Create(const char* lpszTitle, int cx, int cy, unsigned long style, const char* lpszClassName);

    // Shows new content of w x h pixels: creates the window in the row layout
    // (advancing the row) or moves the existing one to the current place.
    // Returns 1 if the window was created now.
    int PlaceWindow(const char* lpszTitle, int w, int h, unsigned long style, const char* lpszClassName);

    void SetWinPointer();
    static TyxChildMDI* GetWinPointer(HWND hWnd);

    HWND m_hWnd;

    static char szChildClass[];
    static int bRegistered;
    static int xOrg;
    static int yOrg;
    static int m_nYMax;

private:
    // Outer size for a client area of cx x cy with the window's own frame.
    void SizeForClient(int cx, int cy);
};
