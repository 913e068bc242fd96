/*
 * Shows an 8-bit image in an MDI child window through the same quol templates as the 24-bit class,
 * with a palette step added before drawing. The image pointer and the inherited window handle are
 * the state the methods share: SetDIBitmap sets up the binding, UnsetDIBitmap and the destructor
 * undo it, and painting does nothing without an image.
 */
#include "TyxBitmapWindow.h"

#include "ImageWindowCore.h"
#include "TyxDIBitmap.h"

// Static, so one wait state serves the windows of this class; the 24-bit class has its own, and a
// click there does not end a wait here.
int TyxBitmapWindow::m_bGetCoord = 0;
int TyxBitmapWindow::m_nXPos = -1;
int TyxBitmapWindow::m_nYPos = -1;
HWND TyxBitmapWindow::m_CmpHWND = nullptr;

namespace {
// Prefix of the error locations.
constexpr const char* kWhere = "TyxBitmapWindow";
}

TyxBitmapWindow::TyxBitmapWindow() : m_pDIBitmap(nullptr)
{
    Register(reinterpret_cast<void*>(&ChildWndProc), nullptr);
}

TyxBitmapWindow::TyxBitmapWindow(TyxDIBitmap& image, const char* lpszTitle) : TyxBitmapWindow()
{
    // Needs the null pointer set by the delegated constructor, since binding looks at the image
    // held before.
    SetDIBitmap(image, lpszTitle);
}

TyxBitmapWindow::TyxBitmapWindow(const TyxBitmapWindow& other) : TyxChildMDI(other), m_pDIBitmap(other.m_pDIBitmap)
{
    quol::NoteWindowImage(m_pDIBitmap, m_hWnd);
}

TyxBitmapWindow& TyxBitmapWindow::operator=(const TyxBitmapWindow& other)
{
    TyxChildMDI::operator=(other);
    m_pDIBitmap = other.m_pDIBitmap;
    quol::NoteWindowImage(m_pDIBitmap, m_hWnd);
    return *this;
}

TyxBitmapWindow::~TyxBitmapWindow()
{
    // Runs before the base destructor, which therefore finds m_hWnd already null. The image object
    // itself is left alive.
    quol::ReleaseImageWindow(m_hWnd, m_pDIBitmap);
}

void TyxBitmapWindow::SetDIBitmap(TyxDIBitmap* image, const char* lpszTitle)
{
    // The pointer is dereferenced only after ImageGiven has accepted it.
    if (quol::ImageGiven(image, kWhere))
        SetDIBitmap(*image, lpszTitle);
}

void TyxBitmapWindow::SetDIBitmap(TyxDIBitmap& image, const char* lpszTitle)
{
    quol::ShowImage(*this, m_pDIBitmap, m_hWnd, image, lpszTitle, kWhere,
                    [&](int w, int h) { return PlaceWindow(lpszTitle, w, h, 0, nullptr); });
}

TyxDIBitmap* TyxBitmapWindow::UnsetDIBitmap()
{
    return quol::UnbindImage(m_hWnd, m_pDIBitmap);
}

TyxDIBitmap* TyxBitmapWindow::GetDIBitmap() { return m_pDIBitmap; }

void TyxBitmapWindow::BitmapSize(int bUseZoom) { quol::SizeToImage(*this, m_pDIBitmap, bUseZoom); }

void TyxBitmapWindow::GetMousePos(POINT& pt)
{
    // Returns only when the wait has ended. With no image or no window it does not wait, but
    // reports the error and sets pt to (-1, -1).
    quol::WaitForImageClick(quol::ClickWaitOf<TyxBitmapWindow>(), m_hWnd, m_pDIBitmap, kWhere, pt);
}

double TyxBitmapWindow::GetWinBmpXRelation()
{
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, true, kWhere);
}

double TyxBitmapWindow::GetWinBmpYRelation()
{
    // Independent of the horizontal scale: a 200x100 image in a 400x100 client area gives 2.0
    // across and 1.0 down, so clicks need both.
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, false, kWhere);
}

void TyxBitmapWindow::ShowDIBitmap(HDC hdc, RECT rc)
{
    if (!m_pDIBitmap || !m_pDIBitmap->GetHandle())
        return;
    // The palette has to be realized before the pixels are drawn; an image without one is still
    // drawn.
    if (m_pDIBitmap->GetPalette())
        m_pDIBitmap->RealizePalette();
    quol::ShowImageBlock(hdc, rc, m_pDIBitmap->GetHandle(), 8);
}

LRESULT CALLBACK TyxBitmapWindow::ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The object may be going away with its window.
    auto* self = msg == WM_DESTROY ? nullptr : dynamic_cast<TyxBitmapWindow*>(GetWinPointer(hWnd));
    // With self null, as for WM_DESTROY, no image is passed on, but hWnd still lets the click
    // logic cancel a wait for that window.
    return quol::ImageWindowProc(
        quol::ClickWaitOf<TyxBitmapWindow>(), self, self ? self->m_pDIBitmap : nullptr, 8,
        [self](HDC hdc, RECT rc) { self->ShowDIBitmap(hdc, rc); }, hWnd, msg, wParam, lParam);
}
