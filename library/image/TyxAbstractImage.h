// Size and bits per pixel, the common base of every image class.
#pragma once

#include "quol_types.h"

// Keeps an image's dimensions and depth in three fields that the constructors fill through _init.
// Construction is protected, so only derived classes can create one, and the virtual accessors let
// them tie a size change to their own storage.
class QUOL_API TyxAbstractImage {
protected:
    TyxAbstractImage(long cx, long cy, BYTE bpp) { _init(cx, cy, bpp); }
    TyxAbstractImage(SIZE size, BYTE bpp) { _init(size.cx, size.cy, bpp); }
    TyxAbstractImage(const TyxAbstractImage&) = default;
    TyxAbstractImage& operator=(const TyxAbstractImage&) = default;

    virtual SIZE getSize() { return SIZE{m_cx, m_cy}; }
    // Dispatches virtually to the two-argument overload, so overriding that one covers both forms.
    virtual void setSize(SIZE size) { setSize(size.cx, size.cy); }
    virtual void setSize(long cx, long cy)
    {
        // Stores the values unchecked, zero and negative included.
        m_cx = static_cast<LONG>(cx);
        m_cy = static_cast<LONG>(cy);
    }
    virtual BYTE getBitsPerPixel() { return m_nBitsPerPixel; }

    LONG m_cx;
    LONG m_cy;
    BYTE m_nBitsPerPixel;

private:
    void _init(long cx, long cy, BYTE bpp)
    {
        m_cx = static_cast<LONG>(cx);
        m_cy = static_cast<LONG>(cy);
        m_nBitsPerPixel = bpp;
    }
};
