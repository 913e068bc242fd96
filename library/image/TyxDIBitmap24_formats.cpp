// 24-bit BMP files of the true-colour image.
#include "FormatIo.h"
#include "TyxApplication.h"
#include "TyxDIBitmap24.h"

#include <string>

using namespace quol::fmt;

namespace {
constexpr unsigned kBmpPixelOffset = kFileHeaderBytes + TyxDIBitmap24::kPixelOffset; // 54
}

int TyxDIBitmap24::ReadBmp(const char* name)
{
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_BMP, "rb", true))
        return 0;

    // From here on every failure leaves the image without pixel memory.
    if (m_hDIB && m_bOwnHandle == 1)
        quol::MemFree(m_hDIB);
    m_hDIB = nullptr;
    m_bOwnHandle = 1;
    setSizeFields(0, 0);

    unsigned long offBits = 0, rest = 0;
    BITMAPINFOHEADER h;
    void* block = ReadBmpBlock(file, offBits, rest, h);
    if (!block)
        return 0;
    const unsigned long long needed = quol::DibBlockBytes(h.biWidth, h.biHeight, 24, kPixelOffset);
    const bool accepted = h.biCompression == BI_RGB && h.biBitCount == 24 && h.biSize == kHeaderBytes &&
                          offBits == kBmpPixelOffset && h.biWidth > 0 && h.biHeight > 0 && needed != 0 &&
                          rest >= needed;
    if (!accepted) {
        quol::MemFree(block);
        RejectBmp("Es sind nur unkomprimierte 24 Bit Bitmaps erlaubt!");
        return 0;
    }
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
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_BMP, target))
        return 0;
    BITMAPINFOHEADER* h = header();
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(GetStride()) * static_cast<DWORD>(m_cy);
    const unsigned long dibBytes = kHeaderBytes + h->biSizeImage;
    unsigned char fh[kFileHeaderBytes];
    MakeFileHeader(fh, kFileHeaderBytes + dibBytes, kBmpPixelOffset);
    if (quol::MemSize(m_hDIB) < dibBytes || !file.Open(target.c_str(), "wb"))
        return 0;
    if (file.Write(fh, kFileHeaderBytes) != kFileHeaderBytes) {
        file.Close();
        return 0;
    }
    return WriteAndClose(file, quol::MemData(m_hDIB), dibBytes);
}
