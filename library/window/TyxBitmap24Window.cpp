#include "TyxBitmap24Window.h"

#include "ChildWindow.h"
#include "ImageWindowRules.h"
#include "Mdi.h"
#include "MemBlock.h"
#include "TyxApplication.h"
#include "TyxDIBitmap24.h"
#include "TyxWindowMDI.h"
#include "Window.h"

int TyxBitmap24Window::m_bGetCoord = 0;
int TyxBitmap24Window::m_nXPos = -1;
int TyxBitmap24Window::m_nYPos = -1;
HWND TyxBitmap24Window::m_CmpHWND = nullptr;

namespace {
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

TyxBitmap24Window::TyxBitmap24Window(const TyxBitmap24Window& other) : TyxChildMDI(other), m_pDIBitmap(other.m_pDIBitmap) {}

TyxBitmap24Window& TyxBitmap24Window::operator=(const TyxBitmap24Window& other)
{
    TyxChildMDI::operator=(other);
    m_pDIBitmap = other.m_pDIBitmap;
    return *this;
}

TyxBitmap24Window::~TyxBitmap24Window()
{
    if (m_hWnd && quol::SendMessage(m_hWnd, WM_QUERYENDSESSION, 0, 0))
        quol::MdiDestroy(TyxWindowMDI::GetClient(), m_hWnd);
    if (m_pDIBitmap)
        m_pDIBitmap->m_bBound = 0;
    m_pDIBitmap = nullptr;
    m_hWnd = nullptr;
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
    const SIZE size = image.getSize();
    if (size.cx <= 0 || size.cy <= 0) {
        LibraryApplication().Error(20040, "TyxBitmap24Window::SetDIBitmap");
        return;
    }
    if (&image == m_pDIBitmap) {
        Update(0);
        SetTitel(lpszTitle);
        return;
    }
    if (image.m_bBound == 1) {
        LibraryApplication().Error(20041, "TyxBitmap24Window::SetDIBitmap");
        return;
    }
    if (m_pDIBitmap)
        m_pDIBitmap->m_bBound = 0;
    m_pDIBitmap = &image;
    image.m_bBound = 1;

    const SIZE content = quol::ZoomedContentSize(size, TyxApplication::GetZoom());
    PlaceWindow(lpszTitle, content.cx, content.cy, kWindowStyle, kClassName);
}

TyxDIBitmap24* TyxBitmap24Window::UnsetDIBitmap()
{
    TyxDIBitmap24* image = m_pDIBitmap;
    if (!image)
        return nullptr;
    image->m_bBound = 0;
    m_pDIBitmap = nullptr;
    quol::InvalidateWindow(m_hWnd, true);
    return image;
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
    if (!m_pDIBitmap || !quol::IsWindow(m_hWnd)) {
        pt = POINT{-1, -1};
        LibraryApplication().Error(20042, "TyxBitmap24Window::GetMousePos");
        return;
    }
    quol::RunClickWait(ColourWait(), m_hWnd);
    if (m_nXPos < 0 || m_nYPos < 0) {
        pt = POINT{m_nXPos, m_nYPos};
        return;
    }
    // The image may have been unbound while the program waited.
    if (!m_pDIBitmap) {
        pt = POINT{-1, -1};
        return;
    }
    pt = quol::ClickToImage(m_nXPos, m_nYPos, GetWinBmpXRelation(), GetWinBmpYRelation());
}

double TyxBitmap24Window::GetWinBmpXRelation()
{
    if (!m_pDIBitmap) {
        LibraryApplication().Error(20042, "TyxBitmap24Window::GetWinBmpRelation");
        return -1.0;
    }
    return double(quol::GetClientRect(m_hWnd).right) / m_pDIBitmap->getSize().cx;
}

double TyxBitmap24Window::GetWinBmpYRelation()
{
    if (!m_pDIBitmap) {
        LibraryApplication().Error(20042, "TyxBitmap24Window::GetWinBmpRelation");
        return -1.0;
    }
    return double(quol::GetClientRect(m_hWnd).bottom) / m_pDIBitmap->getSize().cy;
}

void TyxBitmap24Window::ShowDIBitmap(HDC hdc, RECT rc)
{
    if (!m_pDIBitmap || !m_pDIBitmap->GetHandle())
        return;
    void* handle = m_pDIBitmap->GetHandle();
    const auto* block = static_cast<const BYTE*>(quol::MemLock(handle));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    const unsigned long long needed = quol::DibBlockBytes(header->biWidth, header->biHeight, 24, 40);
    // No palette: the colours are the rows' own.
    if (header->biBitCount == 24 && needed && needed <= quol::MemSize(handle))
        quol::StretchDIBits(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, header, nullptr, block + 40);
    quol::MemUnlock(handle);
}

LRESULT CALLBACK TyxBitmap24Window::ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        auto* self = dynamic_cast<TyxBitmap24Window*>(GetWinPointer(hWnd));
        if (self && self->m_pDIBitmap) {
            RECT rc;
            HDC hdc = quol::BeginPaint(hWnd, &rc);
            self->ShowDIBitmap(hdc, rc);
            quol::EndPaint(hWnd);
        }
        return 1;
    }
    if (quol::HandleClickMessage(ColourWait(), hWnd, msg, lParam))
        return 1;
    return quol::DefMDIChildProc(hWnd, msg, wParam, lParam);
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
