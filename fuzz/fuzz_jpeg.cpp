// JPEG files (libjpeg): ReadBmp of both image classes on any bytes.
#include "PhotoTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::ReadPhoto(data, size, "input.jpg");
}
