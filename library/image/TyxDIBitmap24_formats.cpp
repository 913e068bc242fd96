// 24-bit BMP files of the true-colour image.
#include "FormatIo.h"
#include "TyxDIBitmap24.h"

using namespace quol::fmt;

int TyxDIBitmap24::ReadBmp(const char* name)
{
    return ReadBmpImage(dibImage(), name, "Es sind nur unkomprimierte 24 Bit Bitmaps erlaubt!");
}

int TyxDIBitmap24::WriteBmp(const char* name) { return WriteBmpImage(dibImage(), name); }
