/*
 * Creates, sizes and places the child windows of the frame's MDI client. A window procedure is
 * registered first; PlaceWindow then creates the window at the current row position or moves the
 * existing one there. That position and the row height are static, so windows of different derived
 * classes fill the same rows until InitPos restarts them. The object's address is stored with its
 * window, which lets a procedure get from the handle back to the object.
 */
#include "TyxChildMDI.h"

#include "ChildWindow.h"
#include "Mdi.h"
#include "TyxApplication.h"
#include "TyxWindowMDI.h"
#include "Window.h"

char TyxChildMDI::szChildClass[] = "MDI-Child";
int TyxChildMDI::bRegistered = 0;
int TyxChildMDI::xOrg = 10;
int TyxChildMDI::yOrg = 10;
int TyxChildMDI::m_nYMax = 0;

namespace {
// Margin of the first row and column; allowance for frame, caption and gap.
constexpr int kMargin = 10;
constexpr int kAllowanceX = 28;
constexpr int kAllowanceY = 55;
constexpr int kMinClient = 16;
} // namespace

TyxChildMDI::TyxChildMDI() : m_hWnd(nullptr) {}
TyxChildMDI::TyxChildMDI(const TyxChildMDI& other) : m_hWnd(other.m_hWnd) {}

TyxChildMDI& TyxChildMDI::operator=(const TyxChildMDI& other)
{
    m_hWnd = other.m_hWnd;
    return *this;
}

TyxChildMDI::~TyxChildMDI()
{
    // The window is asked first and is destroyed only if it answers WM_QUERYENDSESSION with a
    // nonzero value.
    if (m_hWnd && quol::SendMessage(m_hWnd, WM_QUERYENDSESSION, 0, 0))
        quol::MdiDestroy(TyxWindowMDI::GetClient(), m_hWnd);
    m_hWnd = nullptr;
}

int TyxChildMDI::Register(void* lpfnWndProc, const char* lpszClassName)
{
    // The shared class is registered once; later calls without a class name return 0. Named
    // classes pass this test each time and leave bRegistered alone.
    if ((bRegistered && !lpszClassName) || !lpfnWndProc)
        return 0;
    const bool ok = quol::RegisterChildClass(lpszClassName ? lpszClassName : szChildClass,
                                             reinterpret_cast<WNDPROC>(lpfnWndProc));
    if (!lpszClassName && ok)
        bRegistered = 1;
    m_hWnd = nullptr;
    return bRegistered;
}

int TyxChildMDI::Create(const char* lpszTitle, int cx, int cy, unsigned long, const char* lpszClassName)
{
    // PlaceWindow relies on this 0 to tell an existing window, which it moves, from one to be
    // created.
    if (m_hWnd)
        return 0;
    // A failed creation leaves the handle null, so the next call tries again.
    m_hWnd = quol::CreateMdiChild(TyxWindowMDI::GetClient(), lpszClassName ? lpszClassName : szChildClass,
                                  lpszTitle, xOrg, yOrg, cx, cy);
    SetWinPointer();
    return 1;
}

int TyxChildMDI::PlaceWindow(const char* lpszTitle, int w, int h, unsigned long style, const char* lpszClassName)
{
    TyxApplication& app = LibraryApplication();
    const int pixelX = app.GetPixelX();
    const int pixelY = app.GetPixelY();
    // Starts a new row when the window would cross the right edge. With pixelX 800, xOrg 610 and w
    // 200 the sum is 838, so xOrg returns to 10; with yOrg 10 and a row height of 150 the new yOrg
    // is 10 + 150 + 55 = 215.
    if (xOrg + w + kAllowanceX > pixelX) {
        xOrg = kMargin;
        yOrg = yOrg + m_nYMax + kAllowanceY;
        m_nYMax = h;
    } else if (h > m_nYMax) {
        m_nYMax = h;
    }
    // Past the bottom edge placement continues at the top, over earlier windows; xOrg is kept.
    if (yOrg + h + kAllowanceY > pixelY)
        yOrg = kMargin;
    if (w + kAllowanceX > pixelX)
        w = pixelX - kAllowanceX;
    if (h + kAllowanceY > pixelY)
        h = pixelY - kAllowanceY;

    if (Create(lpszTitle, w, h, style, lpszClassName)) {
        SizeForClient(w, h);
        // Only a creation advances the row: a window 200 wide at 10 puts the next one at 238.
        xOrg = xOrg + w + kAllowanceX;
        return 1;
    }
    quol::MoveWindowTo(m_hWnd, xOrg, yOrg);
    SizeForClient(w, h);
    quol::InvalidateWindow(m_hWnd, true);
    return 0;
}

void TyxChildMDI::SizeForClient(int cx, int cy)
{
    const RECT client = quol::GetClientRect(m_hWnd);
    const RECT window = quol::GetWindowRect(m_hWnd);
    // The difference between outer and client width is the frame's share. An outer width of 216
    // with a client width of 200 gives 16, so cx = 300 needs 316.
    const int frameX = (window.right - window.left) - client.right;
    const int frameY = (window.bottom - window.top) - client.bottom;
    quol::ResizeWindow(m_hWnd, cx + frameX, cy + frameY);
}

void TyxChildMDI::Update(int erase)
{
    quol::InvalidateWindow(m_hWnd, erase != 0);
    quol::UpdateWindow(m_hWnd);
}

int TyxChildMDI::Show(int nCmdShow) { return quol::ShowChild(m_hWnd, nCmdShow); }
int TyxChildMDI::Restore() { return Show(quol::SW_RESTORE); }
int TyxChildMDI::Minimize() { return Show(quol::SW_MINIMIZE); }
int TyxChildMDI::Hide() { return Show(quol::SW_HIDE); }

void TyxChildMDI::Move(int x, int y) { quol::MoveWindowTo(m_hWnd, x, y); }

void TyxChildMDI::Size(int cx, int cy, int bPlace)
{
    quol::ResizeWindow(m_hWnd, cx, cy);
    if (bPlace)
        quol::MoveWindowTo(m_hWnd, xOrg, yOrg);
}

void TyxChildMDI::SizeClientArea(int cx, int cy)
{
    if (cx < kMinClient || cy < kMinClient)
        return;
    const RECT client = quol::GetClientRect(m_hWnd);
    const RECT window = quol::GetWindowRect(m_hWnd);
    Size((window.right - window.left) + cx - client.right, (window.bottom - window.top) + cy - client.bottom, 0);
}

void TyxChildMDI::InitPos()
{
    xOrg = kMargin;
    yOrg = kMargin;
    m_nYMax = 0;
}

void TyxChildMDI::SetTitel(const char* text)
{
    if (text && quol::IsWindow(m_hWnd))
        quol::SetWindowText(m_hWnd, text);
}

// Create calls this after CreateMdiChild has returned, so a window procedure must not count on
// GetWinPointer for messages that arrive during creation.
void TyxChildMDI::SetWinPointer() { quol::SetWindowPointer(m_hWnd, this); }

TyxChildMDI* TyxChildMDI::GetWinPointer(HWND hWnd)
{
    // The cast from void* is unchecked: what is stored must be a TyxChildMDI*, as SetWinPointer
    // stores it, and not a pointer to a derived type.
    return static_cast<TyxChildMDI*>(quol::GetWindowPointer(hWnd));
}
