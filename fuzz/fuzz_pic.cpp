// PIC files (two 16-bit sizes, then the rows): TyxDIBitmap::ReadPic on any bytes.
#include "FuzzCommon.h"
#include "ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input.pic");
    TyxDIBitmap img(3, 3);
    try {
        img.ReadPic(path.c_str());
    } catch (TyxException&) {
    }
    fuzz::CheckImage(img, TyxDIBitmap::kPixelOffset);
    return 0;
}
