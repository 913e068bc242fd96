/*
 * Builds, resizes, copies and releases the 8-bit image's memory block, and gives checked access to
 * its pixels and colours. Constructors and ReAlloc keep the size fields in step with the block,
 * since row addresses and bounds checks are computed from those fields; an image without a block
 * has size 0 x 0. A second block, the logical palette, exists only under certain display settings
 * and gets its colours when RealizePalette is called. Failures go to the application's Error with
 * a number, and size fields are reset before that call because reporting may throw.
 */
#include "TyxDIBitmap.h"

#include "ImageBindings.h"

#include "DibBlock.h"
#include "TyxApplication.h"

#include <cmath>
#include <cstring>

namespace {

TyxApplication& app() { return LibraryApplication(); }

// 1064 + stride * cy, or 0 when the block would exceed the image limit
// (treated like running out of memory).
std::size_t blockBytes(long cx, long cy)
{
    // For 5 x 3 pixels a row of 5 bytes is padded to 8, so the block takes 1064 + 8 * 3 = 1088
    // bytes.
    const unsigned long long bytes = quol::DibBlockBytes(cx, cy, 8, TyxDIBitmap::kPixelOffset);
    return static_cast<std::size_t>(bytes);
}

} // namespace

TyxDIBitmap::TyxDIBitmap(int cx, int cy)
    : TyxAbstractImage(cx, cy, 8), m_hDIB(nullptr), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    // A size of zero or less is no error here: it gives an empty image, which is also what the
    // default arguments produce.
    if (cx <= 0 || cy <= 0) {
        setSizeFields(0, 0);
    } else {
        const std::size_t bytes = blockBytes(cx, cy);
        m_hDIB = quol::AllocDibBlock(bytes, true);
        if (!m_hDIB) {
            setSizeFields(0, 0);
            app().Error(20035, "TyxDIBitmap::TyxDIBitmap");
            return;
        }
        writeHeader();
        SetGreyPalette();
    }
    paletteStepOrRelease();
}

TyxDIBitmap::TyxDIBitmap(TyxDIBitmap& src)
    : TyxAbstractImage(src.getSize(), 8), m_hDIB(nullptr), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (!src.m_hDIB) {
        setSizeFields(0, 0);
    } else {
        // The base constructor has already taken the size from src. The copy covers header, colour
        // table and pixels, so neither writeHeader nor SetGreyPalette is needed.
        const std::size_t bytes = blockBytes(m_cx, m_cy);
        m_hDIB = quol::AllocDibBlock(bytes, false);
        if (!m_hDIB) {
            setSizeFields(0, 0);
            app().Error(20035, "TyxDIBitmap::TyxDIBitmap");
            return;
        }
        quol::CopyDibBlockBytes(m_hDIB, src.m_hDIB, bytes);
    }
    paletteStepOrRelease();
}

// Adopts an existing block instead of copying it, and the destructor will release it unless
// DoNotDiscardHandle is called. The block must already have the 8-bit layout with 256 colour
// entries, because the accessors use fixed offsets.
TyxDIBitmap::TyxDIBitmap(void* hDIB)
    : TyxAbstractImage(0, 0, 8), m_hDIB(hDIB), m_hPalette(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (m_hDIB) {
        const BITMAPINFOHEADER* h = header();
        setSizeFields(h->biWidth, h->biHeight);
    }
    paletteStepOrRelease();
}

TyxDIBitmap::~TyxDIBitmap()
{
    // The window has to be told while the block still exists, so this comes before the release.
    if (m_bBound)
        quol::ImageDestroyed(this); // the window showing it lets go
    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
    if (m_hPalette)
        quol::MemFree(m_hPalette);
    m_hPalette = nullptr;
    setSizeFields(0, 0);
    m_nBitsPerPixel = 0;
}

// ReAlloc makes the room, then the whole source block replaces header, colours and pixels. An
// empty source has size 0 x 0, so ReAlloc reports 20037 and this image keeps its old contents. The
// logical palette is not refreshed.
TyxDIBitmap& TyxDIBitmap::operator=(TyxDIBitmap& src)
{
    if (&src == this)
        return *this;
    const SIZE size = src.getSize();
    const unsigned long needed = ReAlloc(size.cx, size.cy);
    if (needed == 0 || !src.m_hDIB)
        return *this;
    quol::CopyDibBlockBytes(m_hDIB, src.m_hDIB, needed);
    return *this;
}

// Bypasses the override below, which would call ReAlloc and so recurse when ReAlloc itself records
// the size.
void TyxDIBitmap::setSizeFields(long cx, long cy) { TyxAbstractImage::setSize(cx, cy); }

void TyxDIBitmap::setSize(long cx, long cy) { ReAlloc(static_cast<int>(cx), static_cast<int>(cy)); }

// Returns the byte size of the block, or 0 on failure. A bad size leaves the image as it was,
// whereas a failed allocation sets the size to 0 x 0.
unsigned long TyxDIBitmap::ReAlloc(int cx, int cy)
{
    if (cx <= 0 || cy <= 0) {
        app().Error(20037, "TyxDIBitmap::ReAlloc");
        return 0;
    }
    const std::size_t needed = blockBytes(cx, cy);
    // Must precede writeHeader, which takes width, height and stride from these fields.
    setSizeFields(cx, cy);
    bool fresh = false;
    if (!quol::FitDibBlock(m_hDIB, m_bOwnHandle, needed, fresh)) {
        setSizeFields(0, 0);
        app().Error(20035, "TyxDIBitmap::ReAlloc");
        return 0;
    }
    // A fresh block has no valid header or colours yet. A reused one only has its header adjusted
    // here, with no reset to grey.
    if (fresh) {
        writeHeader();
        SetGreyPalette();
    } else {
        quol::FitDibHeader(*header(), cx, cy, Stride(cx));
    }
    return static_cast<unsigned long>(needed);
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

void TyxDIBitmap::writeHeader()
{
    BITMAPINFOHEADER* h = header();
    std::memset(h, 0, sizeof *h);
    h->biSize = kHeaderBytes;
    h->biWidth = m_cx;
    h->biHeight = m_cy;
    h->biPlanes = 1;
    h->biBitCount = 8;
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(GetStride()) * static_cast<DWORD>(m_cy);
}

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

// Allocates the logical palette only with reporting on and a display depth of at most 8 bits;
// otherwise the handle stays null. When GetColorsOK gives 0, 20 entries are held back: depth 8
// leaves 256 - 20 = 236, while depth 4 gives 16 - 20 = -4 and error 20036.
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
    // 0x300 is the version number Windows expects in a LOGPALETTE. The entries get their colours
    // later, in RealizePalette.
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

// Copies just the colour table inside the block; pixel indices stay, so they now show the source's
// colours. RealizePalette must run again to carry the change into the logical palette.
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
        // With 236 entries the 256 table colours are sampled evenly: entry 118 takes colour 128
        // and entry 235 takes 255. The modulo keeps the index inside the table.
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
    // Pixels store indices, so this recolours every pixel holding this index without touching the
    // rows.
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
    // Compares dimensions only, so two empty images count as equal.
    return (m_cx == s.cx && m_cy == s.cy) ? 1 : 0;
}

BYTE TyxDIBitmap::GetPixel(int x, int y) const
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::GetPixel");
        return 0;
    }
    // With reporting off, a read outside the image quietly gives 0, which a caller cannot tell
    // from a real index 0.
    if (x < 0 || x >= m_cx || y < 0 || y >= m_cy) {
        if (TyxApplication::bReportErr == 1)
            quol::ThrowOutsideImage("TyxDIBitmap::GetPixel(%d, %d) liegt außerhalb des Bildes!", x, y);
        return 0;
    }
    // Rows are stored bottom-up, so in a 5 x 3 image pixel (2, 0) lies in the last stored row, at
    // byte 1064 + 2 * 8 + 2 = 1082.
    return GetP(x, y);
}

// Can be const because it changes the block behind the handle, not the object's own fields.
void TyxDIBitmap::SetPixel(int x, int y, BYTE value) const
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::SetPixel");
        return;
    }
    if (x < 0 || x >= m_cx || y < 0 || y >= m_cy) {
        if (TyxApplication::bReportErr == 1)
            quol::ThrowOutsideImage("TyxDIBitmap::SetPixel(%d, %d) liegt außerhalb des Bildes!", x, y);
        return;
    }
    SetP(x, y, value);
}
