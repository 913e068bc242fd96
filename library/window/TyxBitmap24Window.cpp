#include "TyxBitmap24Window.h"

#include "ChildWindow.h"
#include "ImageWindowCore.h"
#include "ImageWindowRules.h"
#include "TyxApplication.h"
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
quol::ClickWait ColourWait();
} // namespace

TyxBitmap24Window::TyxBitmap24Window() : m_pDIBitmap(nullptr)
{
    Register(reinterpret_cast<void*>(&ChildWndProc), kClassName);
}

TyxBitmap24Window::TyxBitmap24Window(TyxDIBitmap24& image, const char* lpszTitle) : TyxBitmap24Window()
{
    SetDIBitmap(image, lpszTitle);
}

TyxBitmap24Window::TyxBitmap24Window(const TyxBitmap24Window& other) : TyxChildMDI(other), m_pDIBitmap(other.m_pDIBitmap)
{
    quol::NoteWindowImage(m_pDIBitmap, m_hWnd);
}

TyxBitmap24Window& TyxBitmap24Window::operator=(const TyxBitmap24Window& other)
{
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
    if (!image) {
        LibraryApplication().Error(20040, "TyxBitmap24Window::SetDIBitmap");
        return;
    }
    SetDIBitmap(*image, lpszTitle);
}

void TyxBitmap24Window::SetDIBitmap(TyxDIBitmap24& image, const char* lpszTitle)
{
    switch (quol::BindImage(m_pDIBitmap, m_hWnd, image, kWhere)) {
    case quol::ImageBinding::Refused:
        return;
    case quol::ImageBinding::Same:
        Update(0);
        SetTitel(lpszTitle);
        return;
    case quol::ImageBinding::New:
        break;
    }
    const SIZE content = quol::ZoomedContentSize(image.getSize(), TyxApplication::GetZoom());
    if (PlaceWindow(lpszTitle, content.cx, content.cy, kWindowStyle, kClassName))
        quol::AddImageCommands(m_hWnd);
}

TyxDIBitmap24* TyxBitmap24Window::UnsetDIBitmap()
{
    return quol::UnbindImage(m_hWnd, m_pDIBitmap);
}

TyxDIBitmap24* TyxBitmap24Window::GetDIBitmap() { return m_pDIBitmap; }

void TyxBitmap24Window::BitmapSize(int bUseZoom)
{
    if (!m_pDIBitmap)
        return;
    const SIZE client = quol::BitmapClientSize(m_pDIBitmap->getSize(), bUseZoom, TyxApplication::GetZoom());
    SizeClientArea(client.cx, client.cy);
}

void TyxBitmap24Window::GetMousePos(POINT& pt)
{
    quol::WaitForImageClick(ColourWait(), m_hWnd, m_pDIBitmap, kWhere, pt);
}

double TyxBitmap24Window::GetWinBmpXRelation()
{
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
    void* block = quol::BlockFor(msg, self ? self->m_pDIBitmap : nullptr);
    if (msg == WM_PAINT) {
        if (self && self->m_pDIBitmap) {
            RECT rc;
            HDC hdc = quol::BeginPaint(hWnd, &rc);
            self->ShowDIBitmap(hdc, rc);
            quol::EndPaint(hWnd);
        }
        quol::RefreshReadout(hWnd, block, 24);
        return 1;
    }
    return quol::ImageWindowMessage(ColourWait(), self, block, 24, hWnd, msg, wParam, lParam);
}

namespace {
quol::ClickWait ColourWait()
{
    struct Access : TyxBitmap24Window {
        static quol::ClickWait Get() { return quol::ClickWait{m_bGetCoord, m_nXPos, m_nYPos, m_CmpHWND}; }
    };
    return Access::Get();
}
} // namespace
