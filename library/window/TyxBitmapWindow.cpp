#include "TyxBitmapWindow.h"

#include "ChildWindow.h"
#include "ImageWindowCore.h"
#include "ImageWindowRules.h"
#include "MemBlock.h"
#include "TyxApplication.h"
#include "TyxDIBitmap.h"

int TyxBitmapWindow::m_bGetCoord = 0;
int TyxBitmapWindow::m_nXPos = -1;
int TyxBitmapWindow::m_nYPos = -1;
HWND TyxBitmapWindow::m_CmpHWND = nullptr;

namespace {
// Prefix of the error locations.
constexpr const char* kWhere = "TyxBitmapWindow";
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
    quol::ReleaseImageWindow(m_hWnd, m_pDIBitmap);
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
    switch (quol::BindImage(m_pDIBitmap, image, kWhere)) {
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
    PlaceWindow(lpszTitle, content.cx, content.cy, 0, nullptr);
}

TyxDIBitmap* TyxBitmapWindow::UnsetDIBitmap()
{
    return quol::UnbindImage(m_hWnd, m_pDIBitmap);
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
    quol::WaitForImageClick(GreyWait(), m_hWnd, m_pDIBitmap, kWhere, pt);
}

double TyxBitmapWindow::GetWinBmpXRelation()
{
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, true, kWhere);
}

double TyxBitmapWindow::GetWinBmpYRelation()
{
    return quol::WinBmpRelation(m_hWnd, m_pDIBitmap, false, kWhere);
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
