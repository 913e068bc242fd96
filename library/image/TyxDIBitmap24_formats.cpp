// 24-bit BMP files of the true-colour image.
#include "DibBlock.h"
#include "FormatIo.h"
#include "TyxApplication.h"
#include "TyxDIBitmap24.h"

using namespace quol::fmt;

namespace {
constexpr DibKind kBmpKind{24, 0};
}

int TyxDIBitmap24::ReadBmp(const char* name)
{
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_BMP, "rb", true))
        return 0;

    // From here on every failure leaves the image without pixel memory.
    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
    m_bOwnHandle = 1;
    setSizeFields(0, 0);

    BITMAPINFOHEADER h;
    void* block = ReadDibOfKind(file, kBmpKind, "Es sind nur unkomprimierte 24 Bit Bitmaps erlaubt!", h);
    if (!block)
        return 0;
    m_hDIB = block;
    setSizeFields(h.biWidth, h.biHeight);
    header()->biSizeImage = static_cast<DWORD>(GetStride()) * static_cast<DWORD>(m_cy);
    m_bOwnHandle = 1;
    file.Close();
    return 1;
}

int TyxDIBitmap24::WriteBmp(const char* name)
{
    if (!m_hDIB) {
        LibraryApplication().Error(20023, "TyxDIBitmap24::WriteBmp");
        return 0;
    }
    return WriteDibAsBmp(name, m_hDIB, kBmpKind, static_cast<DWORD>(GetStride()) * static_cast<DWORD>(m_cy));
}
