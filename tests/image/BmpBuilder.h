// Builds BMP file bytes field by field, so tests can write valid files and
// files that lie in exactly one field.
#pragma once

#include <cstdint>
#include <string>

namespace imgtest {

struct BmpFields {
    int width = 4;
    int height = 3;
    int bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    std::uint32_t clrUsed = 0;
    std::int64_t offBits = -1;    // -1: the right one for bitCount
    std::int64_t sizeImage = -1;  // -1: stride * height
    std::int64_t pixelBytes = -1; // -1: stride * height; otherwise this many pixel bytes follow
    std::string type = "BM";
};

inline void PutLE(std::string& s, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline long long BmpStride(long long width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Pixel byte i is (i * 7 + 3) & 0xFF; colour entry i is (i, 255 - i, i / 2).
inline std::string MakeBmp(const BmpFields& f)
{
    const long long stride = BmpStride(f.width, f.bitCount);
    const int colours = f.bitCount <= 8 ? 256 : 0;
    const long long pixels = f.pixelBytes >= 0 ? f.pixelBytes : stride * (f.height < 0 ? -f.height : f.height);
    const long long off = f.offBits >= 0 ? f.offBits : 54 + 4 * colours;
    std::string s(static_cast<std::size_t>(54 + 4 * colours + pixels), '\0');
    s[0] = f.type[0];
    s[1] = f.type[1];
    PutLE(s, 2, s.size(), 4);
    PutLE(s, 10, static_cast<std::uint64_t>(off), 4);
    PutLE(s, 14, f.infoSize, 4);
    PutLE(s, 18, static_cast<std::uint32_t>(f.width), 4);
    PutLE(s, 22, static_cast<std::uint32_t>(f.height), 4);
    PutLE(s, 26, 1, 2);
    PutLE(s, 28, static_cast<std::uint32_t>(f.bitCount), 2);
    PutLE(s, 30, f.compression, 4);
    PutLE(s, 34, static_cast<std::uint64_t>(f.sizeImage >= 0 ? f.sizeImage : stride * f.height), 4);
    PutLE(s, 46, f.clrUsed, 4);
    for (int i = 0; i < colours; ++i) {
        s[54 + 4 * i] = static_cast<char>(i / 2);       // blue
        s[54 + 4 * i + 1] = static_cast<char>(255 - i); // green
        s[54 + 4 * i + 2] = static_cast<char>(i);       // red
    }
    for (long long i = 0; i < pixels; ++i)
        s[static_cast<std::size_t>(54 + 4 * colours + i)] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

} // namespace imgtest
