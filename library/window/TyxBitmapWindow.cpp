#include "TyxBitmapWindow.h"

#include "ChildWindow.h"
#include "ImageWindowCore.h"
#include "ImageWindowRules.h"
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
    if (PlaceWindow(lpszTitle, content.cx, content.cy, 0, nullptr))
        quol::AddImageCommands(m_hWnd);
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
    if (m_pDIBitmap->GetPalette())
        m_pDIBitmap->RealizePalette();
    quol::ShowImageBlock(hdc, rc, m_pDIBitmap->GetHandle(), 8);
}

LRESULT CALLBACK TyxBitmapWindow::ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The object may be going away with its window.
    auto* self = msg == WM_DESTROY ? nullptr : dynamic_cast<TyxBitmapWindow*>(GetWinPointer(hWnd));
    void* block = quol::BlockFor(msg, self ? self->m_pDIBitmap : nullptr);
    if (msg == WM_PAINT) {
        if (self && self->m_pDIBitmap) {
            RECT rc;
            HDC hdc = quol::BeginPaint(hWnd, &rc);
            self->ShowDIBitmap(hdc, rc);
            quol::EndPaint(hWnd);
        }
        quol::RefreshReadout(hWnd, block, 8);
        return 1;
    }
    return quol::ImageWindowMessage(GreyWait(), self, block, 8, hWnd, msg, wParam, lParam);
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
