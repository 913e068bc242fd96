// Photos decoded by the formats' own libraries: a file cut short is refused
// in every format, whatever is cut; a few bytes claiming a huge picture cost
// no more than its image block; the frame is served during a long decode.
#include "AddressSpace.h"
#include "ImageTestUtil.h"
#include "ScriptedUser.h"

#include <QImage>
#include <QImageWriter>

#include <png.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace imgtest;

namespace {

using quoltest::AddressSpaceInUse;

void Put16(std::string& s, int v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

struct GifFrame {
    int left, top, w, h;
    int shift; // pixel (x, y) gets colour (x + 3 y + shift) % 256
};

// A GIF of 256 colours whose frames are coded without compression: 9-bit
// codes, the table cleared before it would grow to 10 bits.
std::string Gif(int screenW, int screenH, const std::vector<GifFrame>& frames)
{
    std::string s = "GIF89a";
    Put16(s, screenW);
    Put16(s, screenH);
    s += '\xF7'; // global colour table of 256 entries
    s += '\0';
    s += '\0';
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
        s += static_cast<char>(255 - i);
        s += static_cast<char>((i * 7) & 0xFF);
    }
    if (frames.size() > 1) {
        s += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    for (const GifFrame& f : frames) {
        s += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        s += ',';
        Put16(s, f.left);
        Put16(s, f.top);
        Put16(s, f.w);
        Put16(s, f.h);
        s += '\0';
        s += '\x08';
        std::string data;
        unsigned long long acc = 0;
        int bits = 0;
        auto put = [&](int code) {
            acc |= static_cast<unsigned long long>(code) << bits;
            bits += 9;
            while (bits >= 8) {
                data += static_cast<char>(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        };
        put(256);
        int n = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                put((x + 3 * y + f.shift) % 256);
                if (++n % 250 == 0)
                    put(256);
            }
        put(257);
        if (bits)
            data += static_cast<char>(acc & 0xFF);
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t k = std::min<std::size_t>(255, data.size() - at);
            s += static_cast<char>(k);
            s += data.substr(at, k);
        }
        s += '\0';
    }
    s += ';';
    return s;
}

QImage Noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 37 + y) % 256, (y * 53) % 256, (x * y) % 256));
    return img;
}

std::string Saved(const QImage& img, const char* format, const std::string& file)
{
    QImageWriter writer(QString::fromStdString(file), format);
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    return ReadAll(file);
}

// Every photo format refused when the file breaks off, wherever it does: in
// the header, in the pixels, in a later frame, before the end mark. A GIF
// cut short read as whole before (its missing rows made up), and so did an
// animated GIF cut in any later frame.
TEST(PhotoDecode, EveryFormatCutShortIsRefused)
{
    TempDir dir;
    const QImage noise = Noise(300, 200);
    const struct {
        std::string name;
        std::string bytes;
    } wholes[] = {
        {"foto.png", Saved(noise, "png", dir.file("w.png"))},
        {"foto.jpg", Saved(noise, "jpeg", dir.file("w.jpg"))},
        {"foto.tif", Saved(noise, "tiff", dir.file("w.tif"))},
        {"grau.tif", Saved(noise.convertToFormat(QImage::Format_Grayscale8), "tiff", dir.file("g.tif"))},
        {"foto.ppm", Saved(noise, "ppm", dir.file("w.ppm"))},
        {"grau.pgm", Saved(noise, "pgm", dir.file("w.pgm"))},
        {"foto.gif", Gif(300, 200, {{0, 0, 300, 200, 0}})},
        {"film.gif", Gif(300, 200, {{0, 0, 300, 200, 0}, {20, 10, 100, 50, 9}, {0, 0, 300, 200, 77}})},
    };
    for (const auto& whole : wholes) {
        SCOPED_TRACE(whole.name);
        const std::string file = dir.file(whole.name);
        WriteAll(file, whole.bytes);
        {
            ReportScope on(1);
            TyxDIBitmap24 rgb;
            ASSERT_EQ(rgb.ReadBmp(file.c_str()), 1);
            ASSERT_EQ(rgb.getSize().cx, 300);
            ASSERT_EQ(rgb.getSize().cy, 200);
        }
        const std::size_t n = whole.bytes.size();
        for (const std::size_t keep : {n * 3 / 10, n * 6 / 10, n * 9 / 10, n * 99 / 100, n - 1}) {
            SCOPED_TRACE(keep);
            WriteAll(file, whole.bytes.substr(0, keep));
            TyxDIBitmap grey(3, 3);
            ExpectError(20039, "TyxDIBitmap::ReadBmp", [&] { grey.ReadBmp(file.c_str()); });
            EXPECT_EQ(grey.GetHandle(), nullptr);
            TyxDIBitmap24 rgb(3, 3);
            ExpectError(20039, "TyxDIBitmap24::ReadBmp", [&] { rgb.ReadBmp(file.c_str()); });
            EXPECT_EQ(rgb.getSize().cx, 0);
        }
    }
    // A JPEG whose scan breaks off before its end mark (a copy cut short and
    // closed with an end mark): the decoder would fill the rest with grey.
    const std::string jpeg = wholes[1].bytes, closed = dir.file("geschlossen.jpg");
    WriteAll(closed, jpeg.substr(0, jpeg.size() * 6 / 10) + "\xFF\xD9");
    TyxDIBitmap24 rgb(3, 3);
    ExpectError(20039, "TyxDIBitmap24::ReadBmp", [&] { rgb.ReadBmp(closed.c_str()); });
}

// The first frame of a GIF on its logical screen, the rest of the screen in
// the background colour, later frames not painted: as the photos of the
// students' folders have always read.
TEST(PhotoDecode, GifFirstFrameOnItsScreen)
{
    TempDir dir;
    const std::string file = dir.file("bild.gif");
    WriteAll(file, Gif(40, 30, {{5, 4, 20, 10, 3}, {0, 0, 40, 30, 100}}));
    ReportScope on(1);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(file.c_str()), 1);
    ASSERT_EQ(rgb.getSize().cx, 40);
    ASSERT_EQ(rgb.getSize().cy, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inFrame = x >= 5 && x < 25 && y >= 4 && y < 14;
            const int i = inFrame ? (x - 5 + 3 * (y - 4) + 3) % 256 : 0; // background: colour 0
            const RGBTRIPLE q = rgb.GetPixel(x, y);
            ASSERT_EQ(q.rgbtRed, i) << x << ", " << y;
            ASSERT_EQ(q.rgbtGreen, 255 - i) << x << ", " << y;
            ASSERT_EQ(q.rgbtBlue, (i * 7) & 0xFF) << x << ", " << y;
        }
}

// Every one of the 2^24 colours gets its BT.601 grey value, rounded, in the
// grey-value image: eight pixels at a time where the processor allows it,
// the rest of a row one by one (the row is 4097 pixels long for that).
TEST(PhotoDecode, EveryColourGetsItsRoundedGreyValue)
{
    TempDir dir;
    constexpr int w = 4097, h = 4096;
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::string ppm = header;
    ppm.resize(header.size() + 3ull * w * h);
    char* p = ppm.data() + header.size();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3) {
            const int c = (y * 4096 + x) & 0xFFFFFF;
            p[0] = static_cast<char>(c >> 16);
            p[1] = static_cast<char>((c >> 8) & 0xFF);
            p[2] = static_cast<char>(c & 0xFF);
        }
    const std::string file = dir.file("alle.ppm");
    WriteAll(file, ppm);
    ppm.clear();
    ReportScope on(1);
    TyxDIBitmap grey;
    ASSERT_EQ(grey.ReadBmp(file.c_str()), 1);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = grey.Row(y);
        for (int x = 0; x < w; ++x) {
            const int c = (y * 4096 + x) & 0xFFFFFF;
            const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (row[x] != (299 * r + 587 * g + 114 * b + 500) / 1000 && ++wrong <= 5)
                ADD_FAILURE() << "colour " << r << ", " << g << ", " << b << " became " << int(row[x]);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A 16-bit PNG with a transparent colour: the alpha the library expands is
// kept apart from the colours (Qt's reader shifted every pixel by it).
TEST(PhotoDecode, SixteenBitPngWithTransparentColour)
{
    TempDir dir;
    const std::string file = dir.file("tief.png");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    constexpr int w = 4, h = 2;
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 trans{};
    trans.red = 1;
    png_set_tRNS(png, info, nullptr, 0, &trans);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        unsigned char row[w * 6];
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = 257 * (10 * x + 40 * y + 70 * c);
                row[6 * x + 2 * c] = static_cast<unsigned char>(v >> 8);
                row[6 * x + 2 * c + 1] = static_cast<unsigned char>(v & 0xFF);
            }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    ReportScope on(1);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(file.c_str()), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBTRIPLE q = rgb.GetPixel(x, y);
            EXPECT_EQ(q.rgbtRed, 10 * x + 40 * y) << x << ", " << y;
            EXPECT_EQ(q.rgbtGreen, 10 * x + 40 * y + 70) << x << ", " << y;
            EXPECT_EQ(q.rgbtBlue, 10 * x + 40 * y + 140) << x << ", " << y;
        }
}

// A TIFF of w x h pixels of `spp` samples of `bits` bits, in tiles of
// `tile` pixels or in strips of 5 rows when `tile` is 0, each sample in a
// plane of its own when `planes`; sample s of pixel (x, y) is
// (x * 7 + y * 13 + s * 50) % 256 (times 257 for 16 bits).
void WriteTiff(const std::string& file, int w, int h, int bits, int spp, int tile, bool planes = false)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    auto sample = [&](int x, int y, int s) { return ((x * 7 + y * 13 + s * 50) % 256) * (bits == 16 ? 257 : 1); };
    auto put = [&](unsigned char* to, int x, int y) {
        for (int s = 0; s < spp; ++s) {
            const int v = sample(x, y, s);
            if (bits == 16)
                std::memcpy(to + 2 * s, &v, 2); // the library writes in the machine's order
            else
                to[s] = static_cast<unsigned char>(v);
        }
    };
    const int bpp = spp * bits / 8;
    if (tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<unsigned char> buf(static_cast<std::size_t>(TIFFTileSize(tif)));
        for (int ty = 0; ty < h; ty += tile)
            for (int tx = 0; tx < w; tx += tile) {
                std::fill(buf.begin(), buf.end(), 0);
                for (int y = ty; y < std::min(h, ty + tile); ++y)
                    for (int x = tx; x < std::min(w, tx + tile); ++x)
                        put(buf.data() + ((y - ty) * tile + (x - tx)) * bpp, x, y);
                ASSERT_GE(TIFFWriteTile(tif, buf.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0), 0);
            }
    } else if (planes) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
        std::vector<unsigned char> row(static_cast<std::size_t>(w));
        for (int s = 0; s < spp; ++s)
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(sample(x, y, s));
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(s)), 1);
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
        std::vector<unsigned char> row(static_cast<std::size_t>(w) * bpp);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                put(row.data() + x * bpp, x, y);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
        }
    }
    TIFFClose(tif);
}

// A tiled TIFF (tiles reaching past the right and bottom edge, one tile
// larger than the whole picture) and one in planes (converted to RGBA a
// strip at a time) read like the same picture in interleaved strips.
TEST(PhotoDecode, TiledAndPlanarTiffsReadLikeStrippedOnes)
{
    TempDir dir;
    const struct {
        int w, h, bits, spp, tile;
        bool planes;
    } cases[] = {{37, 23, 8, 1, 16, false}, {37, 23, 8, 3, 16, false}, {50, 33, 16, 1, 32, false},
                 {21, 17, 8, 3, 32, false}, {64, 48, 16, 3, 16, false}, {37, 23, 8, 3, 0, true},
                 {37, 23, 8, 4, 0, true}};
    ReportScope on(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.spp) + " samples, tiles " + std::to_string(c.tile) + (c.planes ? ", planes" : ""));
        const std::string tiled = dir.file("kacheln.tif"), stripped = dir.file("streifen.tif");
        WriteTiff(tiled, c.w, c.h, c.bits, c.spp, c.tile, c.planes);
        WriteTiff(stripped, c.w, c.h, c.bits, c.spp, 0);
        TyxDIBitmap24 a, b;
        ASSERT_EQ(a.ReadBmp(tiled.c_str()), 1);
        ASSERT_EQ(b.ReadBmp(stripped.c_str()), 1);
        ASSERT_EQ(a.getSize().cx, c.w);
        ASSERT_EQ(a.getSize().cy, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const RGBTRIPLE p = a.GetPixel(x, y), q = b.GetPixel(x, y);
                ASSERT_EQ(p.rgbtRed, (x * 7 + y * 13) % 256) << x << ", " << y;
                ASSERT_EQ(p.rgbtRed, q.rgbtRed) << x << ", " << y;
                ASSERT_EQ(p.rgbtGreen, q.rgbtGreen) << x << ", " << y;
                ASSERT_EQ(p.rgbtBlue, q.rgbtBlue) << x << ", " << y;
            }
    }
}

// A picture with the samples of every pixel together or in planes, in
// strips of `rows` rows or in `tile`² tiles; 16-bit samples use their low
// byte too.
struct Layout {
    int bits, spp;
    uint16_t photometric, compression;
    int rows, tile;
};

void WriteLayoutTiff(const std::string& file, int w, int h, const Layout& l, bool planes)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if ((l.photometric == PHOTOMETRIC_RGB && l.spp == 4) || (l.photometric == PHOTOMETRIC_MINISBLACK && l.spp == 2)) {
        // Grey with unassociated alpha is premultiplied only when it comes in planes.
        const uint16_t extra = l.spp == 2 ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int b = l.bits / 8;
    auto put = [&](unsigned char* to, int x, int y, int s) {
        const int v = (x * 7 + y * 13 + s * 50) % 256;
        const int sample = b == 2 ? v * 256 + (x * 31 + y * 17 + s) % 256 : v;
        std::memcpy(to, &sample, static_cast<std::size_t>(b)); // little-endian machine, as the library writes
    };
    const int pass = planes ? l.spp : 1, per = planes ? 1 : l.spp;
    if (l.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
        std::vector<unsigned char> buf(static_cast<std::size_t>(TIFFTileSize(tif)));
        for (int s = 0; s < pass; ++s)
            for (int ty = 0; ty < h; ty += l.tile)
                for (int tx = 0; tx < w; tx += l.tile) {
                    std::fill(buf.begin(), buf.end(), 0);
                    for (int y = ty; y < std::min(h, ty + l.tile); ++y)
                        for (int x = tx; x < std::min(w, tx + l.tile); ++x)
                            for (int k = 0; k < per; ++k)
                                put(buf.data() + (((y - ty) * l.tile + (x - tx)) * per + k) * b, x, y, s + k);
                    ASSERT_GE(TIFFWriteTile(tif, buf.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                                            static_cast<uint16_t>(s)),
                              0);
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rows);
        std::vector<unsigned char> row(static_cast<std::size_t>(w) * per * b);
        for (int s = 0; s < pass; ++s)
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < per; ++k)
                        put(row.data() + (x * per + k) * b, x, y, s + k);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(s)), 1);
            }
    }
    TIFFClose(tif);
}

// A picture in planes reads to the very image of its interleaved twin, in
// both image classes, whichever way the file is cut and packed.
TEST(PhotoDecode, PlanesReadLikeInterleavedSamples)
{
    TempDir dir;
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"16-bit RGB", {16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 7, 0}},
        {"16-bit RGB, deflate, one strip", {16, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 1000, 0}},
        {"16-bit RGB, LZW tiles", {16, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, 16}},
        {"16-bit RGBA", {16, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, 8, 0}},
        {"8-bit RGB, LZW", {8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 9, 0}},
        {"8-bit RGB, deflate, one strip", {8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 1000, 0}},
        {"8-bit RGB, deflate tiles", {8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 0, 32}},
        {"8-bit RGBA, LZW", {8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, 4, 0}},
        {"8-bit grey and alpha, deflate", {8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 6, 0}},
    };
    const int w = 45, h = 29;
    ReportScope on(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planes = dir.file("ebenen.tif"), together = dir.file("zusammen.tif");
        WriteLayoutTiff(planes, w, h, c.layout, true);
        WriteLayoutTiff(together, w, h, c.layout, false);
        TyxDIBitmap24 a, b;
        ASSERT_EQ(a.ReadBmp(planes.c_str()), 1);
        ASSERT_EQ(b.ReadBmp(together.c_str()), 1);
        ASSERT_EQ(a.getSize().cx, w);
        ASSERT_EQ(a.getSize().cy, h);
        TyxDIBitmap g, k;
        ASSERT_EQ(g.ReadBmp(planes.c_str()), 1);
        ASSERT_EQ(k.ReadBmp(together.c_str()), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGBTRIPLE p = a.GetPixel(x, y), q = b.GetPixel(x, y);
                ASSERT_EQ(p.rgbtRed, q.rgbtRed) << x << ", " << y;
                ASSERT_EQ(p.rgbtGreen, q.rgbtGreen) << x << ", " << y;
                ASSERT_EQ(p.rgbtBlue, q.rgbtBlue) << x << ", " << y;
                ASSERT_EQ(g.GetPixel(x, y), k.GetPixel(x, y)) << x << ", " << y;
            }
    }
}

// Planes nobody here reads right are refused rather than read as garbage.
TEST(PhotoDecode, PlanesNotReadRightAreRefused)
{
    TempDir dir;
    const std::string file = dir.file("ebenen.tif");
    WriteLayoutTiff(file, 40, 30, {16, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 5, 0}, true);
    ReportScope on(1);
    TyxDIBitmap24 rgb(3, 3);
    ExpectError(20039, "TyxDIBitmap24::ReadBmp", [&] { rgb.ReadBmp(file.c_str()); });
    EXPECT_EQ(rgb.getSize().cx, 0);
    TyxDIBitmap grey(3, 3);
    ExpectError(20039, "TyxDIBitmap::ReadBmp", [&] { grey.ReadBmp(file.c_str()); });
    EXPECT_EQ(grey.GetHandle(), nullptr);
}

// A PNG of `side`² 16-bit grey zeros, a row at a time.
void WriteZeroPng(const std::string& file, int side)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(side) * 2, 0);
    for (int y = 0; y < side; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A deflate TIFF of `side`² RGB zeros: 8-bit samples side by side in one
// strip, or 16-bit samples in planes in strips of `rows` rows.
void WriteZeroTiff(const std::string& file, int side, bool planes = false, int rows = 0)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const int bytes = planes ? 2 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8 * bytes);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (planes)
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, planes ? rows : side);
    std::vector<unsigned char> row(static_cast<std::size_t>(side) * bytes * (planes ? 1 : 3), 0);
    for (int s = 0; s < (planes ? 3 : 1); ++s)
        for (int y = 0; y < side; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(s)), 1);
    TIFFClose(tif);
}

// In a child process: the address space limited to what it holds plus
// `room`, the picture read into an 8-bit image; exits 0 when it was read
// (`wantError` 0) or refused with that error.
void ReadUnderLimit(const std::string& file, unsigned long long room, int wantError)
{
    const rlimit limit{AddressSpaceInUse() + room, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    ReportScope on(1);
    int result = 0;
    try {
        TyxDIBitmap grey;
        result = grey.ReadBmp(file.c_str()) == 1 && grey.GetHandle() && grey.GetPixel(0, 0) == 0 ? 0 : 1;
    } catch (TyxException& e) {
        result = wantError && std::string(e.GetMsgString()) == quol::LoadResourceString(wantError) ? 0 : 2;
        std::_Exit(result);
    }
    std::_Exit(wantError ? 3 : result);
}

// Few bytes claiming a huge picture: read with no more memory than the image
// block and a little, where Qt's whole decoded copy needed gigabytes.
TEST(PhotoDecode, HugePicturesFromFewBytesNeedOnlyTheirImageBlock)
{
#if defined(QUOL_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    constexpr int side = 16000;
    constexpr unsigned long long block = 1ull * side * side; // 8 bits a pixel
    constexpr unsigned long long little = 64ull << 20;

    // 35 bytes: a 16000 x 16000 screen and frame of two colours, and the
    // first four bytes of its pixels.
    std::string few = "GIF89a";
    Put16(few, side);
    Put16(few, side);
    few += std::string(3, '\0');
    few += ',';
    few += std::string(4, '\0');
    Put16(few, side);
    Put16(few, side);
    few += '\x80';
    few += std::string("\0\0\0\xFF\xFF\xFF\x02\x04\x84\x8F\xA9\xCB", 12);
    ASSERT_EQ(few.size(), 35u);
    const std::string gif = dir.file("riesig.gif");
    WriteAll(gif, few);
    EXPECT_EXIT(ReadUnderLimit(gif, block + little, 20039), ::testing::ExitedWithCode(0), "");

    const std::string png = dir.file("nullen.png");
    WriteZeroPng(png, side);
    EXPECT_LT(ReadAll(png).size(), 3u << 20);
    EXPECT_EXIT(ReadUnderLimit(png, block + little, 0), ::testing::ExitedWithCode(0), "");

    const std::string tiff = dir.file("nullen.tif");
    WriteZeroTiff(tiff, side);
    EXPECT_LT(ReadAll(tiff).size(), 1u << 20);
    EXPECT_EXIT(ReadUnderLimit(tiff, block + little, 0), ::testing::ExitedWithCode(0), "");

    // Planes in strips need a strip of each besides the block; in one strip
    // larger than the room left they are refused as too large.
    constexpr int planeSide = 4000;
    const std::string strips = dir.file("ebenen.tif"), whole = dir.file("ein-streifen.tif");
    WriteZeroTiff(strips, planeSide, true, 16);
    WriteZeroTiff(whole, planeSide, true, planeSide);
    EXPECT_EXIT(ReadUnderLimit(strips, 1ull * planeSide * planeSide + little, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ReadUnderLimit(whole, 1ull * planeSide * planeSide + little, 20035), ::testing::ExitedWithCode(0), "");

    // With too little room left for the image block, refused as too large
    // before any row is decoded.
    for (const std::string& file : {gif, png, tiff}) {
        SCOPED_TRACE(file);
        EXPECT_EXIT(ReadUnderLimit(file, block / 2, 20035), ::testing::ExitedWithCode(0), "");
    }
}

// Closing the frame while a large photo is decoded ends the program through
// the pump, as during the operators; the image is left without pixels.
TEST(PhotoDecode, ClosingTheFrameDuringADecodeEndsTheProgram)
{
    TempDir dir;
    const std::string png = dir.file("gross.png");
    WriteZeroPng(png, 4000);
    TyxDIBitmap img(3, 3);
    bool finished = false;
    ScriptedUser user;
    user.CloseFrame(true, 0);
    const int code = user.Run([&](LessonApplication&) {
        img.ReadBmp(png.c_str());
        finished = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_FALSE(finished);
    EXPECT_EQ(img.GetHandle(), nullptr);
}

} // namespace
