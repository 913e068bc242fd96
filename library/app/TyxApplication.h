// The process-wide application object: instance handles, display metrics,
// zoom, wait cursor, the control pad pointer, error reporting and the three
// message loops (idle, modal wait, single-message pump).
#pragma once

#include "TyxException.h"
#include "quol_types.h"

class TyxControl;

class QUOL_API TyxApplication {
public:
    TyxApplication();
    TyxApplication(const TyxApplication& other);
    TyxApplication& operator=(const TyxApplication& other);
    ~TyxApplication();

    void Init(HINSTANCE hPrevInstance, HINSTANCE hInstance, char* lpszCmdLine, int nCmdShow);
    void GetInfo(HWND hWnd);
    int InitPalette();
    int Execute();

    static void BeginWait(int mode);
    static void EndWait();
    static void PumpMsg();
    static void SetWaitCursor(int on);
    static int IsWaitCursor();
    static HICON GetCursor();
    static void SetRunning(int running);
    static void EnableDisableMenu(int enable);

    HINSTANCE GetInstance();
    int GetCmdShow();
    int GetPlanes();
    int GetBitPixel();
    int GetPixelX();
    int GetPixelY();
    int GetColorsOK();
    void SetColorsOK(int ok);
    static double GetZoom();
    static void SetZoom(double zoom);

    // With reporting on: throws TyxException(text of id, where). Otherwise returns.
    void Error(int id, const char* where);
    // With reporting on: shows text of id in a box owned by the frame. Never throws.
    void ErrorMsg(int id, const char* caption);

    static int bReportErr;
    static TyxControl* m_pCtrl;

protected:
    static HINSTANCE hInstance;
    static HINSTANCE hPrevInstance;
    static int nCmdShow;
    static HWND hMainWnd;
    static HICON hCursor;
    static int bWaitCursor;
    static int bWait;
    static int bIsRunning;
    static int nPlanes;
    static int nBitPixel;
    static int nPixelHor;
    static int nPixelVer;
    static int bColorsOK;
    static double nZoom;

    char* m_pszCmdLine;
};

QUOL_API void SetReportErr(int report);

// The library's own application object, through which its classes report errors.
QUOL_API TyxApplication& LibraryApplication();
