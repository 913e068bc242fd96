#include "TyxDIBitmap24.h"

#include "DibImage.h"
#include "TyxApplication.h"

namespace {

TyxApplication& app() { return LibraryApplication(); }

constexpr quol::DibClass kColour{"TyxDIBitmap24", 24, 0};

} // namespace

quol::DibImage TyxDIBitmap24::dibImage() { return quol::DibImage{kColour, m_hDIB, m_bOwnHandle, m_cx, m_cy}; }

TyxDIBitmap24::TyxDIBitmap24(int cx, int cy)
    : TyxAbstractImage(cx, cy, 24), m_hDIB(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    quol::CreateDibBlock(dibImage());
}

TyxDIBitmap24::TyxDIBitmap24(TyxDIBitmap24& src)
    : TyxAbstractImage(src.getSize(), 24), m_hDIB(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (quol::CopyDibBlock(dibImage(), src.m_hDIB))
        checkDisplayColours();
}

TyxDIBitmap24::TyxDIBitmap24(void* hDIB) : TyxAbstractImage(0, 0, 24), m_hDIB(hDIB), m_bBound(0), m_bOwnHandle(1)
{
    quol::AdoptDibBlock(dibImage());
    checkDisplayColours();
}

TyxDIBitmap24::~TyxDIBitmap24()
{
    quol::DestroyDibBlock(dibImage(), this, m_bBound);
    m_nBitsPerPixel = 0;
}

// Only a report: the true-colour image keeps no palette. The block is
// released first because a throw out of the constructor skips the destructor.
void TyxDIBitmap24::checkDisplayColours()
{
    if (TyxApplication::bReportErr != 1)
        return;
    TyxApplication& a = app();
    const int depth = a.GetPlanes() * a.GetBitPixel();
    if (depth > 24 || a.GetColorsOK() != 0)
        return;
    const long long colours = (depth < 0 ? 1ll : (1ll << depth)) - 20;
    if (colours >= 2)
        return;
    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
    setSizeFields(0, 0);
    a.Error(20036, "TyxDIBitmap24::TyxDIBitmap24");
}

TyxDIBitmap24& TyxDIBitmap24::operator=(TyxDIBitmap24& src) { return quol::AssignDibImage(*this, src); }

void TyxDIBitmap24::setSize(long cx, long cy) { ReAlloc(static_cast<int>(cx), static_cast<int>(cy)); }

unsigned long TyxDIBitmap24::ReAlloc(int cx, int cy)
{
    bool fresh = false; // a fresh block has nothing to set up beyond its header
    return quol::ReAllocDib(dibImage(), cx, cy, fresh);
}

int TyxDIBitmap24::SameSize(TyxDIBitmap24& other)
{
    const SIZE s = other.getSize();
    return (m_cx == s.cx && m_cy == s.cy) ? 1 : 0;
}

BITMAPINFOHEADER* TyxDIBitmap24::header() const
{
    return reinterpret_cast<BITMAPINFOHEADER*>(quol::MemData(m_hDIB));
}

RGBTRIPLE TyxDIBitmap24::GetPixel(int x, int y)
{
    return quol::PixelReachable(kColour, m_hDIB, m_cx, m_cy, x, y, "GetPixel") ? GetP(x, y) : RGBTRIPLE{0, 0, 0};
}

void TyxDIBitmap24::SetPixel(int x, int y, RGBTRIPLE rgb) const
{
    if (quol::PixelReachable(kColour, m_hDIB, m_cx, m_cy, x, y, "SetPixel"))
        SetP(x, y, rgb);
}
