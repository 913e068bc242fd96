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
    void* block = ReadImageFile(name, kBmpKind, "Es sind nur unkomprimierte 24 Bit Bitmaps erlaubt!",
                                "TyxDIBitmap24::ReadBmp", [this] {
                                    quol::ReleaseDibBlock(m_hDIB, m_bOwnHandle);
                                    m_bOwnHandle = 1;
                                    setSizeFields(0, 0);
                                });
    if (!block)
        return 0;
    m_hDIB = block;
    setSizeFields(header()->biWidth, header()->biHeight);
    m_bOwnHandle = 1;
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
