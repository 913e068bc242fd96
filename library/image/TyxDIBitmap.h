// The 8-bit palettised image: one packed DIB block (40-byte header, 256
// colour entries, rows bottom-up padded to 4 bytes, pixels from byte 1064)
// in a movable memory block. Callers address (x, y) with y = 0 the top row.
#pragma once

#include "quol_types.h"

#include "DibLayout.h"
#include "MemBlock.h"
#include "TyxAbstractImage.h"

namespace quol {
struct DibImage;
}

class QUOL_API TyxDIBitmap : public TyxAbstractImage {
public:
    enum : unsigned { kHeaderBytes = 40, kColourBytes = 1024, kPixelOffset = 1064 };

    TyxDIBitmap(int cx = 0, int cy = 0);
    TyxDIBitmap(TyxDIBitmap& src);
    TyxDIBitmap(void* hDIB);
    virtual ~TyxDIBitmap();
    TyxDIBitmap& operator=(TyxDIBitmap& src);
    // Lets a program assign an image returned by value (the robot's channel images).
    TyxDIBitmap& operator=(TyxDIBitmap&& src) { return *this = static_cast<TyxDIBitmap&>(src); }

    unsigned long ReAlloc(int cx, int cy);
    virtual SIZE getSize() override { return TyxAbstractImage::getSize(); }
    virtual void setSize(SIZE size) override { setSize(size.cx, size.cy); }
    virtual void setSize(long cx, long cy) override;
    using TyxAbstractImage::getBitsPerPixel;

    void* GetHandle() { return m_hDIB; }
    void DoNotDiscardHandle() { m_bOwnHandle = 0; }
    void* GetPalette() { return m_hPalette; }

    void SetGreyPalette();
    void CopyPalette(TyxDIBitmap& src);
    void RealizePalette();
    int SetPalIndexRGB(int index, BYTE r, BYTE g, BYTE b);
    int GetPalIndexRGB(int index, BYTE& r, BYTE& g, BYTE& b);
    int SameSize(TyxDIBitmap& other);

    BYTE GetPixel(int x, int y) const;
    void SetPixel(int x, int y, BYTE value) const;
    BYTE GetP(int x, int y) const { return *pixelAddress(x, y); }
    void SetP(int x, int y, BYTE value) const { *pixelAddress(x, y) = value; }
    BYTE GetBitPixel() { return 8; }

    // File formats.
    int ReadBmp(const char* name);
    int WriteBmp(const char* name);
    int ReadPic(const char* name);
    int WritePic(const char* name);
    int ReadAsc(const char* name);
    int WriteAsc(const char* name);
    int WriteAscWindow(const char* name, int w, int h, int x0, int y0);
    int ReadPal(const char* name);
    int WritePal(const char* name);

    // Drawing and regions.
    void OneCol_Pic(BYTE value);
    void Linie(int x0, int y0, int x1, int y1, BYTE colour);
    void Rahmen(int x, int y, int w, int h, BYTE colour);
    void Gerade(double a, double b, double c, BYTE colour);
    void Gerade(int phi, double r, int rad, BYTE colour);
    void CopyWindow(TyxDIBitmap& src, int w, int h, int x0, int y0);
    void InsertPic(TyxDIBitmap& base, TyxDIBitmap& ins, int x0, int y0);

    // Row access for inner loops: bytes per stored row, and the address of
    // image row y (y = 0 the top row). Same contract as GetP/SetP: no checks.
    static int Stride(int cx) { return static_cast<int>(quol::DibStride(cx, 8)); }
    int GetStride() const { return Stride(m_cx); }
    BYTE* Row(int y) const
    {
        return quol::MemData(m_hDIB) + kPixelOffset + static_cast<long>(m_cy - 1 - y) * GetStride();
    }
    int Width() const { return m_cx; }
    int Height() const { return m_cy; }

protected:
    BITMAPINFOHEADER* header() const;
    RGBQUAD* colourTable() const;
    BYTE* pixels() const;
    BYTE* pixelAddress(int x, int y) const { return Row(y) + x; }
    // The fields the steps shared with the other depth work on.
    quol::DibImage dibImage();
    void makePaletteBlock();
    void paletteStepOrRelease();
    // Stores the size fields without touching the block.
    void setSizeFields(long cx, long cy);

    void* m_hDIB;
    void* m_hPalette;

public:
    int m_bBound;     // 1 while an image window shows this image
    int m_bOwnHandle; // 1: the destructor frees the DIB block
};
