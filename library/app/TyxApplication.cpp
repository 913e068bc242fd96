/*
 * Holds the state shared by the application objects and the small accessors over it. Handles,
 * display metrics, colour flag and zoom are static, so a value set through one instance is also
 * seen through LibraryApplication(); only the command line pointer belongs to an instance. Error
 * and ErrorMsg depend on a static switch that starts at 0, so both return silently until it is set
 * to 1.
 */
#include "TyxApplication.h"

#include "Platform.h"
#include "StringTable.h"
#include "TyxWindowMDI.h"

#include <cmath>

int TyxApplication::bReportErr = 0;
TyxControl* TyxApplication::m_pCtrl = nullptr;
HINSTANCE TyxApplication::hInstance = nullptr;
HINSTANCE TyxApplication::hPrevInstance = nullptr;
int TyxApplication::nCmdShow = 0;
HWND TyxApplication::hMainWnd = nullptr;
HICON TyxApplication::hCursor = nullptr;
int TyxApplication::bWaitCursor = 0;
int TyxApplication::bWait = 0;
int TyxApplication::bIsRunning = 0;
// A true-colour display until GetInfo measures the real one.
int TyxApplication::nPlanes = 1;
int TyxApplication::nBitPixel = 32;
int TyxApplication::nPixelHor = 0;
int TyxApplication::nPixelVer = 0;
int TyxApplication::bColorsOK = 1;
double TyxApplication::nZoom = 1.0;

TyxApplication::TyxApplication() : m_pszCmdLine(nullptr) {}
TyxApplication::TyxApplication(const TyxApplication& other) : m_pszCmdLine(other.m_pszCmdLine) {}
TyxApplication& TyxApplication::operator=(const TyxApplication& other)
{
    m_pszCmdLine = other.m_pszCmdLine;
    return *this;
}

// Constructed on the first call. Its destructor, like that of other instances, deletes the shared
// m_pCtrl and sets it to null, so whichever runs second deletes nothing.
TyxApplication& LibraryApplication()
{
    static TyxApplication app;
    return app;
}

void SetReportErr(int report) { TyxApplication::bReportErr = report; }

HINSTANCE TyxApplication::GetInstance() { return hInstance; }
int TyxApplication::GetCmdShow() { return nCmdShow; }
int TyxApplication::GetPlanes() { return nPlanes; }
int TyxApplication::GetBitPixel() { return nBitPixel; }
int TyxApplication::GetPixelX() { return nPixelHor; }
int TyxApplication::GetPixelY() { return nPixelVer; }
int TyxApplication::GetColorsOK() { return bColorsOK; }
void TyxApplication::SetColorsOK(int ok) { bColorsOK = ok; }
double TyxApplication::GetZoom() { return nZoom; }

// Clamps to 0.5..50: 0.2 becomes 0.5, 80 becomes 50 and 3 stays 3.
void TyxApplication::SetZoom(double zoom)
{
    if (!(zoom >= 0.5)) // also catches NaN
        nZoom = 0.5;
    else if (zoom > 50.0)
        nZoom = 50.0;
    else
        nZoom = zoom;
}

void TyxApplication::Error(int id, const char* where)
{
    // Only the value 1 enables the throw, while PumpMsg and SetWaitCursor just test for 0.
    if (bReportErr != 1)
        return;
    throw TyxException(quol::LoadResourceString(id), where);
}

void TyxApplication::ErrorMsg(int id, const char* caption)
{
    if (bReportErr != 1)
        return;
    quol::ShowMessageBox(TyxWindowMDI::GetFrame(), quol::LoadResourceString(id), caption, quol::kBoxOk);
}
