// The photo readers: any bytes under a photo's name, read into both image
// classes (grey values and colours take different paths out of a decoder).
#pragma once

#include "FuzzCommon.h"
#include "ImageCheck.h"

namespace fuzz {

inline int ReadPhoto(const std::uint8_t* data, std::size_t size, const char* name)
{
    const std::string path = WriteInput(data, size, name);
    TyxDIBitmap grey(3, 3);
    try {
        grey.ReadBmp(path.c_str());
    } catch (TyxException&) {
    }
    CheckImage(grey, TyxDIBitmap::kPixelOffset);
    TyxDIBitmap24 rgb(3, 3);
    try {
        rgb.ReadBmp(path.c_str());
    } catch (TyxException&) {
    }
    CheckImage(rgb, TyxDIBitmap24::kPixelOffset);
    return 0;
}

} // namespace fuzz
