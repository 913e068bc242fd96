// The 24-bit true-colour image: a packed DIB block (40-byte header, no colour
// table, bottom-up rows of blue, green, red padded to 4 bytes) in a movable
// memory block. Callers address (x, y) with y = 0 the top row.
#pragma once

#include "quol_types.h"

#include "DibLayout.h"
#include "MemBlock.h"
#include "TyxAbstractImage.h"

namespace quol {
struct DibImage;
}

class QUOL_API TyxDIBitmap24 : public TyxAbstractImage {
public:
    enum : unsigned { kHeaderBytes = 40, kPixelOffset = 40 };

    TyxDIBitmap24(int cx = 0, int cy = 0);
    TyxDIBitmap24(TyxDIBitmap24& src);
    TyxDIBitmap24(void* hDIB);
    virtual ~TyxDIBitmap24();
    TyxDIBitmap24& operator=(TyxDIBitmap24& src);
    // Lets a program assign an image returned by value (the robot's channel images).
    TyxDIBitmap24& operator=(TyxDIBitmap24&& src) { return *this = static_cast<TyxDIBitmap24&>(src); }

    unsigned long ReAlloc(int cx, int cy);
    virtual SIZE getSize() override { return TyxAbstractImage::getSize(); }
    virtual void setSize(SIZE size) override { setSize(size.cx, size.cy); }
    virtual void setSize(long cx, long cy) override;
    using TyxAbstractImage::getBitsPerPixel;

    void* GetHandle() { return m_hDIB; }
    void DoNotDiscardHandle() { m_bOwnHandle = 0; }
    int SameSize(TyxDIBitmap24& other);

    RGBTRIPLE GetPixel(int x, int y);
    void SetPixel(int x, int y, RGBTRIPLE rgb) const;
    RGBTRIPLE GetP(int x, int y)
    {
        const BYTE* p = pixelAddress(x, y);
        return RGBTRIPLE{p[0], p[1], p[2]};
    }
    void SetP(int x, int y, RGBTRIPLE rgb) const
    {
        BYTE* p = pixelAddress(x, y);
        p[0] = rgb.rgbtBlue;
        p[1] = rgb.rgbtGreen;
        p[2] = rgb.rgbtRed;
    }

    int ReadBmp(const char* name);
    int WriteBmp(const char* name);

    // Row access for inner loops, as in TyxDIBitmap: no checks.
    static int Stride(int cx) { return static_cast<int>(quol::DibStride(cx, 24)); }
    int GetStride() const { return Stride(m_cx); }
    BYTE* Row(int y) const
    {
        return quol::MemData(m_hDIB) + kPixelOffset + static_cast<long>(m_cy - 1 - y) * GetStride();
    }
    int Width() const { return m_cx; }
    int Height() const { return m_cy; }

protected:
    BITMAPINFOHEADER* header() const;
    BYTE* pixelAddress(int x, int y) const { return Row(y) + 3 * x; }
    // The fields the steps shared with the other depth work on.
    quol::DibImage dibImage();
    void checkDisplayColours();
    void setSizeFields(long cx, long cy) { TyxAbstractImage::setSize(cx, cy); }

    void* m_hDIB;

public:
    int m_bBound;     // 1 while an image window shows this image
    int m_bOwnHandle; // 1: the destructor frees the DIB block
};
