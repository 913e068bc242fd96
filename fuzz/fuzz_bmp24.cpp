// 24-bit BMP files: TyxDIBitmap24::ReadBmp on any bytes.
#include "FuzzCommon.h"
#include "ImageCheck.h"

// Writes the input to a file, reads it into a 3 x 3 image and checks the image even after a
// TyxException.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input.bmp");
    TyxDIBitmap24 img(3, 3);
    try {
        img.ReadBmp(path.c_str());
    } catch (TyxException&) {
    }
    fuzz::CheckImage(img, TyxDIBitmap24::kPixelOffset);
    return 0;
}
