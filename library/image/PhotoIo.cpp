#include "PhotoIo.h"

#include "DibLayout.h"
#include "MemBlock.h"
#include "ReplacingFile.h"
#include "quol_types.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
// end mark must follow the last scan. (Coded data holds no FF but as FF 00,
// so FF DA and FF D9 are marks wherever they stand.)
bool jpegComplete(QFile& file)
{
    qint64 lastScan = -1, lastEnd = -1, pos = 0;
    bool afterFF = false;
    char buf[1 << 16];
    for (qint64 n; (n = file.read(buf, sizeof buf)) > 0; pos += n)
        for (qint64 i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(buf[i]);
            if (afterFF && c == 0xDA)
                lastScan = pos + i;
            else if (afterFF && c == 0xD9)
                lastEnd = pos + i;
            afterFF = c == 0xFF;
        }
    file.seek(0);
    return lastScan >= 0 && lastEnd > lastScan;
}

} // namespace

bool IsPhotoName(const std::string& name)
{
    static const char* const kExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff", "pgm", "ppm", "gif"};
    const std::string ext = extensionOf(name);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

bool IsPngName(const std::string& name) { return extensionOf(name) == "png"; }

PhotoVerdict DecodePhoto(const std::string& nativePath, int bitCount, void*& block)
{
    block = nullptr;
    // Opened by its bytes: a name that is no UTF-8 has no QString that finds it.
    QFile file;
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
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
    QImage image = reader.read();
    if (image.isNull() || !complete)
        return PhotoVerdict::Unreadable;
    const int w = image.width(), h = image.height();
    block = newBlock(w, h, bitCount);
    if (!block)
        return PhotoVerdict::TooLarge;

    if (bitCount == 24) {
        image = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            const uchar* in = image.constScanLine(y);
            BYTE* out = rowOf(block, 24, h, y);
            for (int x = 0; x < w; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        return PhotoVerdict::Read;
    }

    const QImage::Format f = image.format();
    if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        // Palette pictures are read like palette bitmaps: indices and their colours.
        image = image.convertToFormat(QImage::Format_Indexed8);
        const QList<QRgb> colours = image.colorTable();
        auto* table = reinterpret_cast<RGBQUAD*>(MemData(block) + 40);
        for (int i = 0; i < std::min<int>(256, colours.size()); ++i)
            table[i] = RGBQUAD{BYTE(qBlue(colours[i])), BYTE(qGreen(colours[i])), BYTE(qRed(colours[i])), 0};
        for (int y = 0; y < h; ++y)
            std::memcpy(rowOf(block, 8, h, y), image.constScanLine(y), static_cast<std::size_t>(w));
        return PhotoVerdict::Read;
    }
    if (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            std::memcpy(rowOf(block, 8, h, y), image.constScanLine(y), static_cast<std::size_t>(w));
        return PhotoVerdict::Read;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        BYTE* out = rowOf(block, 8, h, y);
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<BYTE>((299 * in[3 * x] + 587 * in[3 * x + 1] + 114 * in[3 * x + 2] + 500) / 1000);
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
