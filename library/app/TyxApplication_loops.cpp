// Start-up measurement and the three message loops: the idle loop Execute,
// the modal waits BeginWait/EndWait and the single-message pump PumpMsg.
#include "TyxApplication.h"

#include "Mdi.h"
#include "MessageLoop.h"
#include "Platform.h"
#include "TyxControl.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <exception>


namespace {
constexpr int kStartCommand = 103;
constexpr int kQuitCommand = 101;
constexpr int kPadText = 100;
} // namespace

TyxApplication::~TyxApplication()
{
    delete m_pCtrl;
    m_pCtrl = nullptr;
}

void TyxApplication::Init(HINSTANCE prev, HINSTANCE inst, char* cmdLine, int show)
{
    hPrevInstance = prev;
    hInstance = inst;
    m_pszCmdLine = cmdLine;
    nCmdShow = show;
    hCursor = quol::LoadStandardCursor(false);
    bWaitCursor = 0;
}

void TyxApplication::GetInfo(HWND hWnd)
{
    hMainWnd = hWnd;
    nPlanes = 1;
    nBitPixel = quol::DisplayBitsPerPixel();
    const SIZE client = quol::ClientSize(TyxWindowMDI::GetClient());
    nPixelHor = client.cx;
    nPixelVer = client.cy;
    if (!m_pCtrl)
        m_pCtrl = new TyxControl;
}

int TyxApplication::InitPalette()
{
    SetColorsOK(1);
    const int depth = GetPlanes() * GetBitPixel();
    if (depth > 8)
        return 1;
    if (depth == 8) {
        const char* text =
            "Augenblicklicher Grafikmodus verfügt nur über 256 Farben, "
            "d.h. es stehen der Anwendung nur 236 Farben zur Verfügung."
            "\nSoll die Palette transformiert werden?"
            " (Falls Nein wird die Palette direkt gemappt und die letzten"
            " 20 Farben (Index 236..255) können falsch belegt sein.)";
        if (quol::ShowMessageBox(nullptr, text, "Quol 1.0", quol::kBoxYesNo) == quol::kAnswerYes)
            SetColorsOK(0);
        return 1;
    }
    quol::ShowMessageBox(nullptr,
                         "Farbtiefe der augenblicklichen Grafikeinstellungen unzureichend."
                         " Anwendung wird geschlossen.",
                         "Quol 1.0", quol::kBoxOk);
    return 0;
}

int TyxApplication::Execute()
{
    quol::Beep();
    bIsRunning = 0;
    quol::EnableMenuItem(TyxWindowMDI::GetMenuSteuerung(), kStartCommand, true);
    // The pad is hidden now: the frame's menu is what the student uses next.
    quol::ActivateForInput(TyxWindowMDI::GetFrame());
    quol::TraceWait("idle", "", quol::WidgetOf(TyxWindowMDI::GetFrame()));
    quol::BeginAnswer(nullptr);
    while (bIsRunning == 0) {
        if (!quol::GetMessage())
            break;
    }
    quol::EndTraceWait();
    // Keys typed while the new run starts are for its first wait.
    quol::NoteAnswer(true);
    quol::EnableMenuItem(TyxWindowMDI::GetMenuSteuerung(), kStartCommand, false);
    return bIsRunning;
}

void TyxApplication::BeginWait(int mode)
{
    bWait = 1;
    // An error kept from a window's handler leaves the wait with the exception.
    struct EndOnUnwind {
        ~EndOnUnwind()
        {
            quol::EndTraceWait();
            if (std::uncaught_exceptions())
                bWait = 0;
        }
    } endOnUnwind;
    if (mode == 0) {
        quol::ClearEscapeKey();
        // The student answers at the pad: it takes the keyboard, whichever
        // window was active before (a closed dialog hands activation to the frame).
        quol::ActivateForInput(TyxControl::hWndControl);
        quol::TraceWait("pad", quol::GetDlgItemText(TyxControl::hWndControl, kPadText, 80),
                        quol::WidgetOf(TyxControl::hWndControl));
        quol::BeginAnswer(quol::WidgetOf(TyxControl::hWndControl));
        while (bWait == 1 && TyxControl::hWndControl && quol::IsWindow(TyxControl::hWndControl)) {
            if (!quol::GetMessage())
                break;
            if (TyxControl::noStop && quol::TakeEscapeKey() && quol::IsWindow(TyxControl::hWndControl)) {
                quol::SetDlgItemText(TyxControl::hWndControl, kPadText, "*GO* - ESC zum warten.");
                bWait = 0;
                quol::SetActiveWindow(TyxWindowMDI::GetFrame());
            }
        }
    } else if (mode == 1) {
        quol::TraceWait("click", "", quol::WidgetOf(TyxWindowMDI::GetFrame()));
        quol::BeginAnswer(nullptr);
        while (bWait == 1) {
            if (!quol::GetMessage())
                break;
        }
    }
}

void TyxApplication::EndWait()
{
    bWait = 0;
    // In GO mode keys typed during the run are not kept for a later stop.
    quol::NoteAnswer(TyxControl::noStop == 0);
}

void TyxApplication::PumpMsg()
{
    if (bReportErr == 0)
        return;
    if (!quol::PeekMessage())
        return;
    // Only a frame that existed can be gone; without one there is nothing to end.
    if (TyxWindowMDI::GetFrame() && !quol::IsWindow(TyxWindowMDI::GetFrame()))
        throw TyxEndMainException();
}

void TyxApplication::SetWaitCursor(int on)
{
    if (bReportErr == 0)
        return;
    bWaitCursor = on;
    EnableDisableMenu(on ? 0 : 1);
    hCursor = quol::LoadStandardCursor(on != 0);
    quol::SetCursor(hCursor);
}

int TyxApplication::IsWaitCursor() { return bWaitCursor; }
HICON TyxApplication::GetCursor() { return hCursor; }
void TyxApplication::SetRunning(int running) { bIsRunning = running; }

void TyxApplication::EnableDisableMenu(int enable)
{
    const bool on = enable == 1;
    for (int id : {301, 302, 303, 304})
        quol::EnableMenuItem(TyxWindowMDI::GetMenuFenster(), id, on);
    quol::EnableMenuItem(TyxWindowMDI::GetMenuSteuerung(), kQuitCommand, on);
}
