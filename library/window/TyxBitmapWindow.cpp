#include "TyxBitmapWindow.h"

#include "ChildWindow.h"
#include "ImageWindowRules.h"
#include "Mdi.h"
#include "MemBlock.h"
#include "TyxApplication.h"
#include "TyxDIBitmap.h"
#include "TyxWindowMDI.h"
#include "Window.h"

int TyxBitmapWindow::m_bGetCoord = 0;
int TyxBitmapWindow::m_nXPos = -1;
int TyxBitmapWindow::m_nYPos = -1;
HWND TyxBitmapWindow::m_CmpHWND = nullptr;

namespace {
quol::ClickWait GreyWait();
}

TyxBitmapWindow::TyxBitmapWindow() : m_pDIBitmap(nullptr)
{
    Register(reinterpret_cast<void*>(&ChildWndProc), nullptr);
}

TyxBitmapWindow::TyxBitmapWindow(TyxDIBitmap& image, const char* lpszTitle) : TyxBitmapWindow()
{
    SetDIBitmap(image, lpszTitle);
}

TyxBitmapWindow::TyxBitmapWindow(const TyxBitmapWindow& other) : TyxChildMDI(other), m_pDIBitmap(other.m_pDIBitmap) {}

TyxBitmapWindow& TyxBitmapWindow::operator=(const TyxBitmapWindow& other)
{
    TyxChildMDI::operator=(other);
    m_pDIBitmap = other.m_pDIBitmap;
    return *this;
}

TyxBitmapWindow::~TyxBitmapWindow()
{
    if (m_hWnd && quol::SendMessage(m_hWnd, WM_QUERYENDSESSION, 0, 0))
        quol::MdiDestroy(TyxWindowMDI::GetClient(), m_hWnd);
    if (m_pDIBitmap)
        m_pDIBitmap->m_bBound = 0;
    m_pDIBitmap = nullptr;
    m_hWnd = nullptr;
}

void TyxBitmapWindow::SetDIBitmap(TyxDIBitmap* image, const char* lpszTitle)
{
    if (!image) {
        LibraryApplication().Error(20040, "TyxBitmapWindow::SetDIBitmap");
        return;
    }
    SetDIBitmap(*image, lpszTitle);
}

void TyxBitmapWindow::SetDIBitmap(TyxDIBitmap& image, const char* lpszTitle)
{
    const SIZE size = image.getSize();
    if (size.cx <= 0 || size.cy <= 0) {
        LibraryApplication().Error(20040, "TyxBitmapWindow::SetDIBitmap");
        return;
    }
    if (&image == m_pDIBitmap) {
        Update(0);
        SetTitel(lpszTitle);
        return;
    }
    if (image.m_bBound == 1) {
        LibraryApplication().Error(20041, "TyxBitmapWindow::SetDIBitmap");
        return;
    }
    if (m_pDIBitmap)
        m_pDIBitmap->m_bBound = 0;
    m_pDIBitmap = &image;
    image.m_bBound = 1;

    const SIZE content = quol::ZoomedContentSize(size, TyxApplication::GetZoom());
    PlaceWindow(lpszTitle, content.cx, content.cy, 0, nullptr);
}

TyxDIBitmap* TyxBitmapWindow::UnsetDIBitmap()
{
    TyxDIBitmap* image = m_pDIBitmap;
    if (!image)
        return nullptr;
    image->m_bBound = 0;
    m_pDIBitmap = nullptr;
    quol::InvalidateWindow(m_hWnd, true);
    return image;
}

TyxDIBitmap* TyxBitmapWindow::GetDIBitmap() { return m_pDIBitmap; }

void TyxBitmapWindow::BitmapSize(int bUseZoom)
{
    if (!m_pDIBitmap)
        return;
    const SIZE client = quol::BitmapClientSize(m_pDIBitmap->getSize(), bUseZoom, TyxApplication::GetZoom());
    SizeClientArea(client.cx, client.cy);
}

void TyxBitmapWindow::GetMousePos(POINT& pt)
{
    if (!m_pDIBitmap || !quol::IsWindow(m_hWnd)) {
        pt = POINT{-1, -1};
        LibraryApplication().Error(20042, "TyxBitmapWindow::GetMousePos");
        return;
    }
    quol::RunClickWait(GreyWait(), m_hWnd);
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

double TyxBitmapWindow::GetWinBmpXRelation()
{
    if (!m_pDIBitmap) {
        LibraryApplication().Error(20042, "TyxBitmapWindow::GetWinBmpRelation");
        return -1.0;
    }
    return double(quol::GetClientRect(m_hWnd).right) / m_pDIBitmap->getSize().cx;
}

double TyxBitmapWindow::GetWinBmpYRelation()
{
    if (!m_pDIBitmap) {
        LibraryApplication().Error(20042, "TyxBitmapWindow::GetWinBmpRelation");
        return -1.0;
    }
    return double(quol::GetClientRect(m_hWnd).bottom) / m_pDIBitmap->getSize().cy;
}

void TyxBitmapWindow::ShowDIBitmap(HDC hdc, RECT rc)
{
    if (!m_pDIBitmap || !m_pDIBitmap->GetHandle())
        return;
    void* handle = m_pDIBitmap->GetHandle();
    const auto* block = static_cast<const BYTE*>(quol::MemLock(handle));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    const std::size_t colourBytes = header->biBitCount == 8 ? 4u * 256u : 0u;
    const unsigned long long needed =
        quol::DibBlockBytes(header->biWidth, header->biHeight, header->biBitCount, 40 + colourBytes);
    // A block that does not hold what its header says is not drawn.
    if (colourBytes && needed && needed <= quol::MemSize(handle)) {
        if (m_pDIBitmap->GetPalette())
            m_pDIBitmap->RealizePalette();
        quol::StretchDIBits(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, header,
                            reinterpret_cast<const RGBQUAD*>(block + 40), block + 40 + colourBytes);
    }
    quol::MemUnlock(handle);
}

LRESULT CALLBACK TyxBitmapWindow::ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        auto* self = dynamic_cast<TyxBitmapWindow*>(GetWinPointer(hWnd));
        if (self && self->m_pDIBitmap) {
            RECT rc;
            HDC hdc = quol::BeginPaint(hWnd, &rc);
            self->ShowDIBitmap(hdc, rc);
            quol::EndPaint(hWnd);
        }
        return 1;
    }
    if (quol::HandleClickMessage(GreyWait(), hWnd, msg, lParam))
        return 1;
    return quol::DefMDIChildProc(hWnd, msg, wParam, lParam);
}

namespace {
quol::ClickWait GreyWait()
{
    struct Access : TyxBitmapWindow {
        static quol::ClickWait Get() { return quol::ClickWait{m_bGetCoord, m_nXPos, m_nYPos, m_CmpHWND}; }
    };
    return Access::Get();
}
} // namespace
