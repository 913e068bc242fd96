#include "PhotoIo.h"

#include "DibLayout.h"
#include "MemBlock.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "quol_types.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace quol::fmt {

const char* const kPhotoOpenFilter = "Fotos (*.png *.jpg *.jpeg *.tif *.tiff *.pgm *.ppm *.gif)";
const char* const kPngSaveFilter = "PNG-Bild (*.png)";

namespace {

std::string extensionOf(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void* newBlock(int w, int h, int bitCount)
{
    const unsigned long pixelOffset = bitCount == 8 ? 40 + 1024 : 40;
    const unsigned long long bytes = DibBlockBytes(w, h, bitCount, pixelOffset);
    if (!bytes)
        return nullptr;
    void* block = MemAlloc(static_cast<std::size_t>(bytes), true);
    if (!block)
        return nullptr;
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(MemData(block));
    hd->biSize = 40;
    hd->biWidth = w;
    hd->biHeight = h;
    hd->biPlanes = 1;
    hd->biBitCount = static_cast<WORD>(bitCount);
    hd->biCompression = BI_RGB;
    hd->biSizeImage = static_cast<DWORD>(DibStride(w, bitCount) * h);
    if (bitCount == 8) {
        auto* table = reinterpret_cast<RGBQUAD*>(MemData(block) + 40);
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return block;
}

BYTE* rowOf(void* block, int bitCount, int h, int y)
{
    const std::size_t pixelOffset = bitCount == 8 ? 40 + 1024 : 40;
    const int w = reinterpret_cast<BITMAPINFOHEADER*>(MemData(block))->biWidth;
    return MemData(block) + pixelOffset + static_cast<std::size_t>(h - 1 - y) * DibStride(w, bitCount);
}

bool isJpeg(QFile& file)
{
    const QByteArray start = file.peek(3);
    return start.size() == 3 && static_cast<unsigned char>(start[0]) == 0xFF &&
           static_cast<unsigned char>(start[1]) == 0xD8 && static_cast<unsigned char>(start[2]) == 0xFF;
}

// A JPEG cut short is decoded without complaint, its missing part grey: the
// file must reach its end mark. The segments are walked by their lengths and
// each scan's coded data up to the next mark (coded data holds FF only as
// FF 00 or a restart mark), so what follows the end mark (a phone's video
// after its photo) and marks inside a thumbnail do not count.
bool jpegComplete(QFile& file)
{
    char buf[1 << 16];
    qint64 have = 0, at = 0;
    auto next = [&]() -> int {
        if (at == have) {
            have = file.read(buf, sizeof buf);
            at = 0;
            if (have <= 0) {
                have = 0;
                return -1;
            }
        }
        return static_cast<unsigned char>(buf[at++]);
    };
    auto skip = [&](qint64 n) {
        for (; n > 0; --n)
            if (next() < 0)
                return false;
        return true;
    };
    bool complete = false;
    if (next() == 0xFF && next() == 0xD8) {
        int c = next();
        while (c >= 0) {
            if (c != 0xFF) {
                c = next(); // stray byte between segments
                continue;
            }
            int mark = next();
            while (mark == 0xFF) // fill bytes
                mark = next();
            if (mark < 0)
                break;
            if (mark == 0xD9) {
                complete = true;
                break;
            }
            if (mark == 0x01 || (mark >= 0xD0 && mark <= 0xD7)) {
                c = next();
                continue;
            }
            const int hi = next(), lo = next();
            if (hi < 0 || lo < 0 || (hi << 8 | lo) < 2 || !skip((hi << 8 | lo) - 2))
                break;
            c = next();
            if (mark != 0xDA)
                continue;
            // Coded data: on to the FF that starts the next mark.
            while (c >= 0) {
                if (c != 0xFF) {
                    c = next();
                    continue;
                }
                const int after = next();
                if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
                    c = next();
                    continue;
                }
                if (after == 0xFF) {
                    c = 0xFF;
                    continue;
                }
                // A mark: given back to the segment walk, which reads it after this FF.
                if (after >= 0)
                    --at;
                c = after >= 0 ? 0xFF : -1;
                break;
            }
        }
    }
    file.seek(0);
    return complete;
}

} // namespace

bool IsPhotoName(const std::string& name)
{
    static const char* const kExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff", "pgm", "ppm", "gif"};
    const std::string ext = extensionOf(name);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

bool IsPngName(const std::string& name) { return extensionOf(name) == "png"; }

namespace {

// Hands the picture to `put` one row at a time in `format`. A picture in
// another format is converted row by row: a one-row picture is converted on
// this thread, where a whole one would go to Qt's thread pool (which waits
// for ever when no thread can be started, as under an address-space limit)
// and would need a second copy of the picture besides the image block.
template <class Put>
bool ForEachRow(const QImage& image, QImage::Format format, Put put)
{
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        if (image.format() == format) {
            put(y, image.constScanLine(y), image);
            continue;
        }
        const QImage row = image.copy(0, y, w, 1).convertToFormat(format);
        if (row.isNull())
            return false;
        put(y, row.constScanLine(0), row);
    }
    return true;
}

// The decoder's own allocation failed rather than the file: a picture of the
// announced size cannot be held now.
bool CannotHold(const QSize& announced)
{
    return announced.isValid() && QImage(announced, QImage::Format_RGB32).isNull();
}

} // namespace

PhotoVerdict DecodePhoto(const std::string& nativePath, int bitCount, void*& block)
{
    block = nullptr;
    // Opened by its bytes (a name that is no UTF-8 has no QString that finds
    // it), and only as a regular file, like every other reader.
    QFile file;
    std::FILE* stream = quol::OpenRegularFile(nativePath, "rb");
    if (!stream || !file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (stream)
            std::fclose(stream);
        return PhotoVerdict::Unreadable;
    }
    const bool complete = !isJpeg(file) || jpegComplete(file);
    QImageReader reader(&file);
    // The library's own limit applies, not the reader's smaller default: the
    // picture as decoded (up to 32 bits a pixel) must fit in an image block.
    QImageReader::setAllocationLimit(2 * static_cast<int>(kMaxImageBlockBytes >> 20));
    const QSize announced = reader.size();
    if (announced.isValid() && (!DibBlockBytes(announced.width(), announced.height(), 32, 0) ||
                                !DibBlockBytes(announced.width(), announced.height(), bitCount, 0)))
        return PhotoVerdict::TooLarge;
    // A cut JPEG is refused before the decoder spends memory on its grey rest.
    if (!complete)
        return PhotoVerdict::Unreadable;
    QImage image = reader.read();
    if (image.isNull())
        return CannotHold(announced) ? PhotoVerdict::TooLarge : PhotoVerdict::Unreadable;
    const int w = image.width(), h = image.height();
    block = newBlock(w, h, bitCount);
    if (!block)
        return PhotoVerdict::TooLarge;

    bool ok = true;
    const QImage::Format f = image.format();
    if (bitCount == 24) {
        if (f == QImage::Format_RGB32) {
            // What the JPEG and PNG readers give: taken as it is, no conversion.
            for (int y = 0; y < h; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                BYTE* out = rowOf(block, 24, h, y);
                for (int x = 0; x < w; ++x) {
                    out[3 * x] = BYTE(qBlue(in[x]));
                    out[3 * x + 1] = BYTE(qGreen(in[x]));
                    out[3 * x + 2] = BYTE(qRed(in[x]));
                }
            }
        } else {
            ok = ForEachRow(image, QImage::Format_RGB888, [&](int y, const uchar* in, const QImage&) {
                BYTE* out = rowOf(block, 24, h, y);
                for (int x = 0; x < w; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            });
        }
    } else if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        // Palette pictures are read like palette bitmaps: indices and their colours.
        ok = ForEachRow(image, QImage::Format_Indexed8, [&](int y, const uchar* in, const QImage& from) {
            if (y == 0) {
                const QList<QRgb> colours = from.colorTable();
                auto* table = reinterpret_cast<RGBQUAD*>(MemData(block) + 40);
                for (int i = 0; i < std::min<int>(256, colours.size()); ++i)
                    table[i] = RGBQUAD{BYTE(qBlue(colours[i])), BYTE(qGreen(colours[i])), BYTE(qRed(colours[i])), 0};
            }
            std::memcpy(rowOf(block, 8, h, y), in, static_cast<std::size_t>(w));
        });
    } else if (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16) {
        ok = ForEachRow(image, QImage::Format_Grayscale8, [&](int y, const uchar* in, const QImage&) {
            std::memcpy(rowOf(block, 8, h, y), in, static_cast<std::size_t>(w));
        });
    } else {
        auto grey = [](int r, int g, int b) { return static_cast<BYTE>((299 * r + 587 * g + 114 * b + 500) / 1000); };
        if (f == QImage::Format_RGB32) {
            for (int y = 0; y < h; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                BYTE* out = rowOf(block, 8, h, y);
                for (int x = 0; x < w; ++x)
                    out[x] = grey(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
            }
        } else {
            ok = ForEachRow(image, QImage::Format_RGB888, [&](int y, const uchar* in, const QImage&) {
                BYTE* out = rowOf(block, 8, h, y);
                for (int x = 0; x < w; ++x)
                    out[x] = grey(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
            });
        }
    }
    if (!ok) {
        MemFree(block);
        block = nullptr;
        return PhotoVerdict::TooLarge;
    }
    return PhotoVerdict::Read;
}

bool WritePng(const std::string& nativePath, void* block, int bitCount)
{
    const auto* hd = reinterpret_cast<const BITMAPINFOHEADER*>(MemData(block));
    const int w = hd->biWidth, h = hd->biHeight;
    QImage image(w, h, bitCount == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    if (bitCount == 8) {
        const auto* table = reinterpret_cast<const RGBQUAD*>(MemData(block) + 40);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
        image.setColorTable(colours);
    }
    for (int y = 0; y < h; ++y) {
        const BYTE* in = rowOf(block, bitCount, h, y);
        uchar* out = image.scanLine(y);
        if (bitCount == 8) {
            std::memcpy(out, in, static_cast<std::size_t>(w));
        } else {
            for (int x = 0; x < w; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return false;
    return ReplaceFileContents(nativePath, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace quol::fmt
