// PAL files (a colour table as text): TyxDIBitmap::ReadPal on any bytes.
#include "FuzzCommon.h"
#include "ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input.pal");
    TyxDIBitmap img(3, 3);
    try {
        img.ReadPal(path.c_str());
    } catch (TyxException&) {
    }
    fuzz::CheckImage(img, TyxDIBitmap::kPixelOffset);
    return 0;
}
