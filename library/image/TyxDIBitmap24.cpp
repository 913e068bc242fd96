/*
 * Manages the block of a 24-bit image along the same path as the 8-bit class, but with pixels
 * directly after the header and no colour table or logical palette. Constructors and ReAlloc set
 * the size fields together with the block, and pixel access relies on both agreeing. Copying and
 * adopting a block also run a display check that can empty the image again.
 */
#include "TyxDIBitmap24.h"

#include "ImageBindings.h"

#include "DibBlock.h"
#include "TyxApplication.h"

#include <cstring>

namespace {

TyxApplication& app() { return LibraryApplication(); }

std::size_t blockBytes(long cx, long cy)
{
    // For 5 x 3 pixels a row of 15 bytes is padded to 16, giving 40 + 16 * 3 = 88 bytes.
    return static_cast<std::size_t>(quol::DibBlockBytes(cx, cy, 24, TyxDIBitmap24::kPixelOffset));
}

} // namespace

TyxDIBitmap24::TyxDIBitmap24(int cx, int cy)
    : TyxAbstractImage(cx, cy, 24), m_hDIB(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (cx <= 0 || cy <= 0) {
        setSizeFields(0, 0);
        return;
    }
    const std::size_t bytes = blockBytes(cx, cy);
    m_hDIB = quol::AllocDibBlock(bytes, true);
    if (!m_hDIB) {
        setSizeFields(0, 0);
        // Size fields are already zero here, so the object is consistently empty if Error returns.
        app().Error(20035, "TyxDIBitmap24::TyxDIBitmap24");
        return;
    }
    writeHeader();
}

TyxDIBitmap24::TyxDIBitmap24(TyxDIBitmap24& src)
    : TyxAbstractImage(src.getSize(), 24), m_hDIB(nullptr), m_bBound(0), m_bOwnHandle(1)
{
    if (!src.m_hDIB) {
        setSizeFields(0, 0);
    } else {
        const std::size_t bytes = blockBytes(m_cx, m_cy);
        m_hDIB = quol::AllocDibBlock(bytes, false);
        if (!m_hDIB) {
            setSizeFields(0, 0);
            app().Error(20035, "TyxDIBitmap24::TyxDIBitmap24");
            return;
        }
        quol::CopyDibBlockBytes(m_hDIB, src.m_hDIB, bytes);
    }
    checkDisplayColours();
}

// Takes over the block, which must hold a 40-byte header followed by 24-bit rows; the destructor
// releases it unless DoNotDiscardHandle was called.
TyxDIBitmap24::TyxDIBitmap24(void* hDIB) : TyxAbstractImage(0, 0, 24), m_hDIB(hDIB), m_bBound(0), m_bOwnHandle(1)
{
    if (m_hDIB)
        setSizeFields(header()->biWidth, header()->biHeight);
    checkDisplayColours();
}

TyxDIBitmap24::~TyxDIBitmap24()
{
    if (m_bBound)
        quol::ImageDestroyed(this); // the window showing it lets go
    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
    setSizeFields(0, 0);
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
    // Applies the same reserve of 20 colours as the 8-bit palette step. Depth 4 gives 16 - 20 = -4
    // and fails, depth 5 gives 12 and passes.
    const long long colours = (depth < 0 ? 1ll : (1ll << depth)) - 20;
    if (colours >= 2)
        return;
    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
    setSizeFields(0, 0);
    a.Error(20036, "TyxDIBitmap24::TyxDIBitmap24");
}

// Assigning an empty image makes ReAlloc report 20037 and return 0, so the target keeps its old
// picture.
TyxDIBitmap24& TyxDIBitmap24::operator=(TyxDIBitmap24& src)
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

void TyxDIBitmap24::setSize(long cx, long cy) { ReAlloc(static_cast<int>(cx), static_cast<int>(cy)); }

// Returns the block size in bytes or 0. A size of zero or less changes nothing; a failed
// allocation leaves the size at 0 x 0.
unsigned long TyxDIBitmap24::ReAlloc(int cx, int cy)
{
    if (cx <= 0 || cy <= 0) {
        app().Error(20037, "TyxDIBitmap24::ReAlloc");
        return 0;
    }
    const std::size_t needed = blockBytes(cx, cy);
    // Stored before the block is fitted because writeHeader reads these fields.
    setSizeFields(cx, cy);
    bool fresh = false;
    if (!quol::FitDibBlock(m_hDIB, m_bOwnHandle, needed, fresh)) {
        setSizeFields(0, 0);
        app().Error(20035, "TyxDIBitmap24::ReAlloc");
        return 0;
    }
    if (fresh) {
        writeHeader();
    } else {
        quol::FitDibHeader(*header(), cx, cy, Stride(cx));
    }
    return static_cast<unsigned long>(needed);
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

void TyxDIBitmap24::writeHeader()
{
    BITMAPINFOHEADER* h = header();
    std::memset(h, 0, sizeof *h);
    h->biSize = kHeaderBytes;
    h->biWidth = m_cx;
    h->biHeight = m_cy;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biCompression = BI_RGB;
    // Counts the padded rows without the header, so 16 * 3 = 48 for 5 x 3 pixels.
    h->biSizeImage = static_cast<DWORD>(GetStride()) * static_cast<DWORD>(m_cy);
}

RGBTRIPLE TyxDIBitmap24::GetPixel(int x, int y)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap24::GetPixel");
        return RGBTRIPLE{0, 0, 0};
    }
    // Checked here because GetP does no checks. Outside the image the result is black unless
    // reporting is on, which throws instead.
    if (x < 0 || x >= m_cx || y < 0 || y >= m_cy) {
        if (TyxApplication::bReportErr == 1)
            quol::ThrowOutsideImage("TyxDIBitmap24::GetPixel(%d, %d) liegt außerhalb des Bildes!", x, y);
        return RGBTRIPLE{0, 0, 0};
    }
    return GetP(x, y);
}

void TyxDIBitmap24::SetPixel(int x, int y, RGBTRIPLE rgb) const
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap24::SetPixel");
        return;
    }
    if (x < 0 || x >= m_cx || y < 0 || y >= m_cy) {
        if (TyxApplication::bReportErr == 1)
            quol::ThrowOutsideImage("TyxDIBitmap24::SetPixel(%d, %d) liegt außerhalb des Bildes!", x, y);
        return;
    }
    // Stores blue, green, red in that order. In a 5 x 3 image pixel (2, 0) starts at byte 40 + 2 *
    // 16 + 3 * 2 = 78.
    SetP(x, y, rgb);
}
