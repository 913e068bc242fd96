// Placeholder loops until the frame and the control pad exist.
#include "TyxApplication.h"

TyxApplication::~TyxApplication() {}
void TyxApplication::Init(HINSTANCE prev, HINSTANCE inst, char* cmdLine, int show)
{
    hPrevInstance = prev;
    hInstance = inst;
    m_pszCmdLine = cmdLine;
    nCmdShow = show;
    bWaitCursor = 0;
}
void TyxApplication::GetInfo(HWND hWnd) { hMainWnd = hWnd; }
int TyxApplication::InitPalette()
{
    SetColorsOK(1);
    return 1;
}
int TyxApplication::Execute() { return 0; }
void TyxApplication::BeginWait(int) {}
void TyxApplication::EndWait() { bWait = 0; }
void TyxApplication::PumpMsg() {}
void TyxApplication::SetWaitCursor(int on)
{
    if (bReportErr == 0)
        return;
    bWaitCursor = on;
}
int TyxApplication::IsWaitCursor() { return bWaitCursor; }
HICON TyxApplication::GetCursor() { return hCursor; }
void TyxApplication::SetRunning(int running) { bIsRunning = running; }
void TyxApplication::EnableDisableMenu(int) {}
