/*
 * Shows a 24-bit image in an MDI child window, leaving binding, sizing and clicks to the shared
 * quol templates. SetDIBitmap binds the image and supplies the call that places the window;
 * ChildWndProc finds the object from the window handle and paints through ShowDIBitmap.
 * GetMousePos and ChildWndProc work on the same static wait state, which is how a click reaches
 * the waiting call.
 */
#include "TyxBitmap24Window.h"

#include "ImageWindowCore.h"
#include "TyxDIBitmap24.h"

int TyxBitmap24Window::m_bGetCoord = 0;
int TyxBitmap24Window::m_nXPos = -1;
int TyxBitmap24Window::m_nYPos = -1;
HWND TyxBitmap24Window::m_CmpHWND = nullptr;

namespace {
// Prefix of the error locations.
constexpr const char* kWhere = "TyxBitmap24Window";
// WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
constexpr unsigned long kWindowStyle = 0x00CF0000ul | 0x04000000ul | 0x02000000ul;
// Its own window class; registering it again simply fails.
constexpr const char* kClassName = "QUOLWIN24";
} // namespace

TyxBitmap24Window::TyxBitmap24Window() : m_pDIBitmap(nullptr)
{
    // Uses the same class name as PlaceWindow in SetDIBitmap; the two must stay equal for the
    // window to get this procedure.
    Register(reinterpret_cast<void*>(&ChildWndProc), kClassName);
}

// The default constructor has finished before the image is bound, so if SetDIBitmap throws, the
// destructor still runs and releases the window and image.
TyxBitmap24Window::TyxBitmap24Window(TyxDIBitmap24& image, const char* lpszTitle) : TyxBitmap24Window()
{
    SetDIBitmap(image, lpszTitle);
}

TyxBitmap24Window::TyxBitmap24Window(const TyxBitmap24Window& other) : TyxChildMDI(other), m_pDIBitmap(other.m_pDIBitmap)
{
    // The pointer was copied without BindImage, which would refuse an image already shown in
    // another window.
    quol::NoteWindowImage(m_pDIBitmap, m_hWnd);
}

TyxBitmap24Window& TyxBitmap24Window::operator=(const TyxBitmap24Window& other)
{
    // The base goes first, so that NoteWindowImage below gets the handle as it stands after the
    // assignment.
    TyxChildMDI::operator=(other);
    m_pDIBitmap = other.m_pDIBitmap;
    quol::NoteWindowImage(m_pDIBitmap, m_hWnd);
    return *this;
}

TyxBitmap24Window::~TyxBitmap24Window()
{
    quol::ReleaseImageWindow(m_hWnd, m_pDIBitmap);
}

void TyxBitmap24Window::SetDIBitmap(TyxDIBitmap24* image, const char* lpszTitle)
{
    if (quol::ImageGiven(image, kWhere))
        SetDIBitmap(*image, lpszTitle);
}

void TyxBitmap24Window::SetDIBitmap(TyxDIBitmap24& image, const char* lpszTitle)
{
    // The lambda captures by reference and is valid only until this call returns.
    quol::ShowImage(*this, m_pDIBitmap, m_hWnd, image, lpszTitle, kWhere,
                    [&](int w, int h) { return PlaceWindow(lpszTitle, w, h, kWindowStyle, kClassName); });
}

TyxDIBitmap24* TyxBitmap24Window::UnsetDIBitmap()
{
    // The window stays open and is redrawn; the caller gets the image back, or null if none was
    // bound.
    return quol::UnbindImage(m_hWnd, m_pDIBitmap);
}

TyxDIBitmap24* TyxBitmap24Window::GetDIBitmap() { return m_pDIBitmap; }

void TyxBitmap24Window::BitmapSize(int bUseZoom) { quol::SizeToImage(*this, m_pDIBitmap, bUseZoom); }

void TyxBitmap24Window::GetMousePos(POINT& pt)
{
    quol::WaitForImageClick(quol::ClickWaitOf<TyxBitmap24Window>(), m_hWnd, m_pDIBitmap, kWhere, pt);
}

double TyxBitmap24Window::GetWinBmpXRelation()
{
    // A client area 300 wide over an image 200 wide gives 1.5; without an image the result is
    // -1.0.
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, true, kWhere);
}

double TyxBitmap24Window::GetWinBmpYRelation()
{
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, false, kWhere);
}

void TyxBitmap24Window::ShowDIBitmap(HDC hdc, RECT rc)
{
    // No palette: the colours are the rows' own.
    if (m_pDIBitmap && m_pDIBitmap->GetHandle())
        quol::ShowImageBlock(hdc, rc, m_pDIBitmap->GetHandle(), 24);
}

LRESULT CALLBACK TyxBitmap24Window::ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The object may be going away with its window.
    auto* self = msg == WM_DESTROY ? nullptr : dynamic_cast<TyxBitmap24Window*>(GetWinPointer(hWnd));
    // The paint lambda dereferences self, so it may run only when self is not null.
    return quol::ImageWindowProc(
        quol::ClickWaitOf<TyxBitmap24Window>(), self, self ? self->m_pDIBitmap : nullptr, 24,
        [self](HDC hdc, RECT rc) { self->ShowDIBitmap(hdc, rc); }, hWnd, msg, wParam, lParam);
}
