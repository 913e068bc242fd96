#include "TyxDIBitmap.h"

#include "DibImage.h"
#include "TyxApplication.h"

#include <cmath>
#include <cstring>

namespace {

TyxApplication& app() { return LibraryApplication(); }

constexpr quol::DibClass kGrey{"TyxDIBitmap", 8, 256};

} // namespace

quol::DibImage TyxDIBitmap::dibImage() { return quol::DibImage{kGrey, m_hDIB, m_bOwnHandle, m_cx, m_cy}; }

TyxDIBitmap::TyxDIBitmap(int cx, int cy)
    : TyxAbstractImage(cx, cy, 8), m_hDIB(nullptr), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (!quol::CreateDibBlock(dibImage()))
        return;
    if (m_hDIB)
        SetGreyPalette();
    paletteStepOrRelease();
}

TyxDIBitmap::TyxDIBitmap(TyxDIBitmap& src)
    : TyxAbstractImage(src.getSize(), 8), m_hDIB(nullptr), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (quol::CopyDibBlock(dibImage(), src.m_hDIB))
        paletteStepOrRelease();
}

TyxDIBitmap::TyxDIBitmap(void* hDIB)
    : TyxAbstractImage(0, 0, 8), m_hDIB(hDIB), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    quol::AdoptDibBlock(dibImage());
    paletteStepOrRelease();
}

TyxDIBitmap::~TyxDIBitmap()
{
    quol::DestroyDibBlock(dibImage(), this, m_bBound);
    if (m_hPalette)
        quol::MemFree(m_hPalette);
    m_hPalette = nullptr;
    m_nBitsPerPixel = 0;
}

TyxDIBitmap& TyxDIBitmap::operator=(TyxDIBitmap& src) { return quol::AssignDibImage(*this, src); }

void TyxDIBitmap::setSizeFields(long cx, long cy) { TyxAbstractImage::setSize(cx, cy); }

void TyxDIBitmap::setSize(long cx, long cy) { ReAlloc(static_cast<int>(cx), static_cast<int>(cy)); }

unsigned long TyxDIBitmap::ReAlloc(int cx, int cy)
{
    bool fresh = false;
    const unsigned long needed = quol::ReAllocDib(dibImage(), cx, cy, fresh);
    if (fresh)
        SetGreyPalette();
    return needed;
}

BITMAPINFOHEADER* TyxDIBitmap::header() const
{
    return reinterpret_cast<BITMAPINFOHEADER*>(quol::MemData(m_hDIB));
}

RGBQUAD* TyxDIBitmap::colourTable() const
{
    return reinterpret_cast<RGBQUAD*>(quol::MemData(m_hDIB) + kHeaderBytes);
}

BYTE* TyxDIBitmap::pixels() const { return quol::MemData(m_hDIB) + kPixelOffset; }

// With reporting on, the palette step may throw out of a constructor: the
// destructor will not run then, so the DIB block is released here.
void TyxDIBitmap::paletteStepOrRelease()
{
    try {
        makePaletteBlock();
    } catch (...) {
        quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
        setSizeFields(0, 0);
        throw;
    }
}

void TyxDIBitmap::makePaletteBlock()
{
    m_hPalette = nullptr;
    if (TyxApplication::bReportErr != 1)
        return;
    TyxApplication& a = app();
    const int depth = a.GetPlanes() * a.GetBitPixel();
    if (depth > 8)
        return;
    int n = 1 << (depth < 0 ? 0 : depth);
    if (a.GetColorsOK() == 0) {
        n -= 20;
        if (n < 2) {
            a.Error(20036, "TyxDIBitmap::TyxDIBitmap");
            return;
        }
    }
    m_hPalette = quol::MemAlloc(static_cast<std::size_t>(n) * 4 + 12, true);
    if (!m_hPalette) {
        a.Error(20035, "TyxDIBitmap::TyxDIBitmap");
        return;
    }
    auto* pal = reinterpret_cast<LOGPALETTE*>(quol::MemData(m_hPalette));
    pal->palVersion = 0x300;
    pal->palNumEntries = static_cast<WORD>(n);
}

void TyxDIBitmap::SetGreyPalette()
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::SetGreyPalette");
        return;
    }
    RGBQUAD* t = colourTable();
    for (int i = 0; i < 256; ++i)
        t[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

void TyxDIBitmap::CopyPalette(TyxDIBitmap& src)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::CopyPalette");
        return;
    }
    if (!src.m_hDIB || &src == this)
        return;
    std::memcpy(colourTable(), src.colourTable(), kColourBytes);
}

void TyxDIBitmap::RealizePalette()
{
    if (!m_hDIB || !m_hPalette) {
        app().Error(20023, "TyxDIBitmap::RealizePalette");
        return;
    }
    auto* pal = reinterpret_cast<LOGPALETTE*>(quol::MemData(m_hPalette));
    const RGBQUAD* t = colourTable();
    const bool direct = app().GetColorsOK() != 0;
    for (int i = 0; i < pal->palNumEntries; ++i) {
        const int k = direct ? i : static_cast<int>(std::trunc(i / 236.0 * 256.0 + 0.5)) % 256;
        PALETTEENTRY& e = pal->palPalEntry[i];
        e.peRed = t[k].rgbRed;
        e.peGreen = t[k].rgbGreen;
        e.peBlue = t[k].rgbBlue;
        e.peFlags = 0;
    }
}

int TyxDIBitmap::SetPalIndexRGB(int index, BYTE r, BYTE g, BYTE b)
{
    if (index < 0 || index > 255) {
        app().Error(20021, "TyxDIBitmap::SetPalIndexRGB");
        return 0;
    }
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::SetPalIndexRGB");
        return 0;
    }
    RGBQUAD& e = colourTable()[index];
    e.rgbRed = r;
    e.rgbGreen = g;
    e.rgbBlue = b;
    return 1;
}

int TyxDIBitmap::GetPalIndexRGB(int index, BYTE& r, BYTE& g, BYTE& b)
{
    if (index < 0 || index > 255) {
        app().Error(20021, "TyxDIBitmap::GetPalIndexRGB");
        return 0;
    }
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::GetPalIndexRGB");
        return 0;
    }
    const RGBQUAD& e = colourTable()[index];
    r = e.rgbRed;
    g = e.rgbGreen;
    b = e.rgbBlue;
    return 1;
}

int TyxDIBitmap::SameSize(TyxDIBitmap& other)
{
    const SIZE s = other.getSize();
    return (m_cx == s.cx && m_cy == s.cy) ? 1 : 0;
}

BYTE TyxDIBitmap::GetPixel(int x, int y) const
{
    return quol::PixelReachable(kGrey, m_hDIB, m_cx, m_cy, x, y, "GetPixel") ? GetP(x, y) : 0;
}

void TyxDIBitmap::SetPixel(int x, int y, BYTE value) const
{
    if (quol::PixelReachable(kGrey, m_hDIB, m_cx, m_cy, x, y, "SetPixel"))
        SetP(x, y, value);
}
