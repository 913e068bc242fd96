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
#include <QRgba64>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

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

} // namespace

bool IsPhotoName(const std::string& name)
{
    static const char* const kExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff", "pgm", "ppm", "gif"};
    const std::string ext = extensionOf(name);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

bool IsPngName(const std::string& name) { return extensionOf(name) == "png"; }

namespace {

// round(0.299 R + 0.587 G + 0.114 B): the sum in thousandths, divided by
// 1000. In float the quotient is exact for every colour (0.0005 is far more
// than float's error below 2^18), so vectors of floats can do it.
inline BYTE Grey601(int r, int g, int b)
{
    const int thousandths = 299 * r + 587 * g + 114 * b + 500;
    return static_cast<BYTE>(static_cast<int>(static_cast<float>(thousandths) * 0.001f + 0.0005f));
}

// Grey values of a row of Qt's RGB32 pixels (bytes B, G, R, X), eight at a
// time where the processor has vectors: the same float steps as Grey601.
void GreyOfBgrx(const uchar* in, BYTE* out, int w)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 kr = _mm_set1_ps(299.f), kg = _mm_set1_ps(587.f), kb = _mm_set1_ps(114.f);
    const __m128 half = _mm_set1_ps(500.f), scale = _mm_set1_ps(0.001f), margin = _mm_set1_ps(0.0005f);
    auto four = [&](const uchar* p) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(px, byte));
        const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byte));
        const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byte));
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r, kr), _mm_mul_ps(g, kg)), _mm_mul_ps(b, kb)), half);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(sum, scale), margin));
    };
    for (; x + 8 <= w; x += 8) {
        const __m128i lo = four(in + 4 * x), hi = four(in + 4 * x + 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
    }
#endif
    for (; x < w; ++x)
        out[x] = Grey601(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
}

// Takes the picture a row at a time, each row in the format, values and
// colour table Qt's reader gives for its kind of file, and converts it into
// the image block exactly as Qt converts a whole picture of that format: the
// rows never exist as a whole picture beside the block.
class RowSink {
public:
    RowSink(int bitCount, const std::function<void()>& pump) : m_bitCount(bitCount), m_pump(pump) {}
    ~RowSink()
    {
        if (m_block)
            MemFree(m_block);
    }
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;

    // Refuses a picture no image block can hold, then takes the block: before
    // any decoding, so a few bytes claiming a huge picture cost no more.
    PhotoVerdict Start(long long w, long long h)
    {
        if (w <= 0 || h <= 0)
            return PhotoVerdict::Unreadable;
        if (!DibBlockBytes(w, h, 32, 0) || !DibBlockBytes(w, h, m_bitCount, 0))
            return PhotoVerdict::TooLarge;
        m_w = static_cast<int>(w);
        m_h = static_cast<int>(h);
        m_block = newBlock(m_w, m_h, m_bitCount);
        return m_block ? PhotoVerdict::Read : PhotoVerdict::TooLarge;
    }

    int Width() const { return m_w; }
    int BitCount() const { return m_bitCount; }
    int Height() const { return m_h; }

    // Row `y` (0 at the top) in `format`; `colours` for the palette formats.
    bool Put(int y, const uchar* row, qsizetype bytesPerLine, QImage::Format format, const QList<QRgb>& colours = {})
    {
        QImage in(row, m_w, 1, bytesPerLine, format);
        if (!colours.isEmpty())
            in.setColorTable(colours);
        const bool ok = convert(y, in);
        Pump();
        return ok;
    }

    // Copies row `from`, already put, to row `to`.
    void CopyRow(int from, int to)
    {
        std::memcpy(rowOf(m_block, m_bitCount, m_h, to), rowOf(m_block, m_bitCount, m_h, from),
                    static_cast<std::size_t>(DibStride(m_w, m_bitCount)));
        if ((to & 63) == 0)
            Pump();
    }

    // Row `y` of a 24-bit block, for a decoder that writes its BGR pixels there.
    BYTE* BlockRow(int y) { return m_bitCount == 24 ? rowOf(m_block, 24, m_h, y) : nullptr; }

    // Lets the frame handle its events now and then during a long decode;
    // a pump that throws (the frame is gone) ends the read, the block freed.
    void Pump()
    {
        if (!m_pump)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPump < std::chrono::milliseconds(10))
            return;
        m_lastPump = now;
        m_pump();
    }

    void* Take()
    {
        void* b = m_block;
        m_block = nullptr;
        return b;
    }

private:
    static QImage as(const QImage& in, QImage::Format f) { return in.format() == f ? in : in.convertToFormat(f); }

    bool convert(int y, const QImage& in)
    {
        const int w = m_w;
        const QImage::Format f = in.format();
        BYTE* out = rowOf(m_block, m_bitCount, m_h, y);
        if (m_bitCount == 24) {
            if (f == QImage::Format_RGB32) {
                const auto* p = reinterpret_cast<const QRgb*>(in.constScanLine(0));
                for (int x = 0; x < w; ++x) {
                    out[3 * x] = BYTE(qBlue(p[x]));
                    out[3 * x + 1] = BYTE(qGreen(p[x]));
                    out[3 * x + 2] = BYTE(qRed(p[x]));
                }
                return true;
            }
            const QImage row = as(in, QImage::Format_RGB888);
            if (row.isNull())
                return false;
            const uchar* p = row.constScanLine(0);
            for (int x = 0; x < w; ++x) {
                out[3 * x] = p[3 * x + 2];
                out[3 * x + 1] = p[3 * x + 1];
                out[3 * x + 2] = p[3 * x];
            }
            return true;
        }
        if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
            // Palette pictures are read like palette bitmaps: indices and their colours.
            const QImage row = as(in, QImage::Format_Indexed8);
            if (row.isNull())
                return false;
            if (!m_paletteSet) {
                const QList<QRgb> colours = row.colorTable();
                auto* table = reinterpret_cast<RGBQUAD*>(MemData(m_block) + 40);
                for (int i = 0; i < std::min<int>(256, colours.size()); ++i)
                    table[i] = RGBQUAD{BYTE(qBlue(colours[i])), BYTE(qGreen(colours[i])), BYTE(qRed(colours[i])), 0};
                m_paletteSet = true;
            }
            std::memcpy(out, row.constScanLine(0), static_cast<std::size_t>(w));
            return true;
        }
        if (f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16) {
            const QImage row = as(in, QImage::Format_Grayscale8);
            if (row.isNull())
                return false;
            std::memcpy(out, row.constScanLine(0), static_cast<std::size_t>(w));
            return true;
        }
        if (f == QImage::Format_RGB32) {
            GreyOfBgrx(in.constScanLine(0), out, w);
            return true;
        }
        const QImage row = as(in, QImage::Format_RGB888);
        if (row.isNull())
            return false;
        const uchar* p = row.constScanLine(0);
        for (int x = 0; x < w; ++x)
            out[x] = Grey601(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
        return true;
    }

    int m_bitCount;
    const std::function<void()>& m_pump;
    std::chrono::steady_clock::time_point m_lastPump = std::chrono::steady_clock::now();
    void* m_block = nullptr;
    int m_w = 0, m_h = 0;
    bool m_paletteSet = false;
};

// ---- JPEG -----------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool cut = false;
    bool memory = false;
};

void JpegExit(j_common_ptr c)
{
    auto* e = reinterpret_cast<JpegError*>(c->err);
    e->memory = e->mgr.msg_code == JERR_OUT_OF_MEMORY || e->mgr.msg_code == JERR_NO_BACKING_STORE;
    std::longjmp(e->jump, 1);
}

// A file that ends early, or a scan whose data end before its pixels do, is
// only a warning to the decoder, which fills the rest with grey: here it is
// the end of the read.
void JpegMessage(j_common_ptr c, int level)
{
    auto* e = reinterpret_cast<JpegError*>(c->err);
    if (level < 0 && (e->mgr.msg_code == JWRN_JPEG_EOF || e->mgr.msg_code == JWRN_HIT_MARKER))
        e->cut = true;
}

// Runs a call into a C decoder whose errors jump back through `jump`: false
// when one did. Nothing with a destructor lives in the frames jumped over.
template <class Call>
bool Guarded(std::jmp_buf& jump, Call&& call)
{
    if (setjmp(jump))
        return false;
    call();
    return true;
}

struct JpegGuard {
    jpeg_decompress_struct* c;
    ~JpegGuard() { jpeg_destroy_decompress(c); }
};

PhotoVerdict ReadJpeg(std::FILE* in, RowSink& sink)
{
    jpeg_decompress_struct c;
    JpegError err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.emit_message = JpegMessage;
    jpeg_create_decompress(&c);
    JpegGuard guard{&c};
    auto failed = [&] { return err.memory ? PhotoVerdict::TooLarge : PhotoVerdict::Unreadable; };
    // The decoder's own buffers (the whole coefficients of a progressive
    // file) stay within what an image may take.
    c.mem->max_memory_to_use = static_cast<long>(kMaxImageBlockBytes);
    jpeg_stdio_src(&c, in);
    if (!Guarded(err.jump, [&] { jpeg_read_header(&c, TRUE); }))
        return failed();
    if (err.cut)
        return PhotoVerdict::Unreadable;
    // What Qt's reader gives: grey values for one component, inverted CMYK
    // turned into colours, everything else colours.
    QImage::Format format = QImage::Format_RGB32;
    if (c.num_components == 1) {
        c.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (c.num_components == 4) {
        c.out_color_space = JCS_CMYK;
    } else {
        c.out_color_space = JCS_EXT_BGRX;
    }
    // Colours for a true-colour image go straight into its rows: the
    // decoder's own conversion, in the block's byte order.
    const bool direct = c.out_color_space == JCS_EXT_BGRX && sink.BitCount() == 24;
    if (direct)
        c.out_color_space = JCS_EXT_BGR;
    const PhotoVerdict start = sink.Start(c.image_width, c.image_height);
    if (start != PhotoVerdict::Read)
        return start;
    if (!Guarded(err.jump, [&] { jpeg_start_decompress(&c); }))
        return failed();
    if (static_cast<int>(c.output_width) != sink.Width() || static_cast<int>(c.output_height) != sink.Height())
        return PhotoVerdict::Unreadable;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(c.output_width) * 4);
    std::vector<QRgb> rgb(c.out_color_space == JCS_CMYK ? c.output_width : 0);
    while (c.output_scanline < c.output_height) {
        const int y = static_cast<int>(c.output_scanline);
        JSAMPROW rows[1] = {direct ? sink.BlockRow(y) : row.data()};
        JDIMENSION got = 0;
        if (!Guarded(err.jump, [&] { got = jpeg_read_scanlines(&c, rows, 1); }))
            return failed();
        if (got != 1 || err.cut)
            return PhotoVerdict::Unreadable;
        bool ok = true;
        if (direct) {
            sink.Pump();
        } else if (c.out_color_space == JCS_CMYK) {
            const JSAMPLE* p = row.data();
            for (JDIMENSION x = 0; x < c.output_width; ++x, p += 4) {
                const int k = p[3];
                rgb[x] = qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
            }
            ok = sink.Put(y, reinterpret_cast<const uchar*>(rgb.data()), qsizetype(rgb.size() * 4), format);
        } else {
            ok = sink.Put(y, row.data(), qsizetype(row.size()), format);
        }
        if (!ok)
            return PhotoVerdict::TooLarge;
    }
    // On to the end mark: a file cut in its last bytes is cut too.
    if (!Guarded(err.jump, [&] { jpeg_finish_decompress(&c); }))
        return failed();
    return err.cut ? PhotoVerdict::Unreadable : PhotoVerdict::Read;
}

// ---- PNG ------------------------------------------------------------------

struct PngJump {
    std::jmp_buf jump;
};

void PngError(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<PngJump*>(png_get_error_ptr(png))->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The format Qt's reader chooses for a kind of PNG, and its colour table.
struct PngLayout {
    QImage::Format format = QImage::Format_ARGB32;
    QList<QRgb> colours;
};

// The choices below call into the decoder, which may jump out of them: they
// keep nothing with a destructor in their own frames.

void ChoosePngGrey(png_structp png, png_infop info, int depth, bool hasTrns, const png_color_16p transColour,
                   PngLayout& l)
{
    if (depth == 1 && png_get_channels(png, info) == 1) {
        png_set_invert_mono(png);
        l.format = QImage::Format_Mono;
        l.colours = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
        if (hasTrns && transColour) {
            if (transColour->gray == 0)
                l.colours[1] = qRgba(0, 0, 0, 0);
            else if (transColour->gray == 1)
                l.colours[0] = qRgba(255, 255, 255, 0);
        }
    } else if (depth == 16 && !hasTrns) {
        l.format = QImage::Format_Grayscale16;
        png_set_swap(png);
    } else if (depth == 16) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        l.format = QImage::Format_RGBA64;
        png_set_swap(png);
    } else if (depth == 8 && !hasTrns) {
        png_set_expand(png);
        l.format = QImage::Format_Grayscale8;
    } else {
        if (depth < 8)
            png_set_packing(png);
        const int ncols = depth < 8 ? 1 << depth : 256;
        l.format = QImage::Format_Indexed8;
        for (int i = 0; i < ncols; ++i) {
            const int c = i * 255 / (ncols - 1);
            l.colours.push_back(qRgba(c, c, c, 0xff));
        }
        if (hasTrns && transColour && transColour->gray < ncols)
            l.colours[transColour->gray] = 0;
    }
}

void ChoosePngPalette(png_structp png, int depth, bool hasTrns, const png_bytep transAlpha, int numTrans,
                      const png_colorp palette, int numPalette, PngLayout& l)
{
    if (depth != 1)
        png_set_packing(png);
    l.format = depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    const int count = l.format == QImage::Format_Mono ? 2 : numPalette;
    for (int i = 0; i < count; ++i) {
        if (i >= numPalette) {
            l.colours.push_back(0);
            continue;
        }
        const int a = hasTrns && transAlpha && i < numTrans ? transAlpha[i] : 0xff;
        l.colours.push_back(qRgba(palette[i].red, palette[i].green, palette[i].blue, a));
    }
}

void ChoosePngDeepColour(png_structp png, int type, bool hasTrns, PngLayout& l)
{
    l.format = QImage::Format_RGBA64;
    if (!(type & PNG_COLOR_MASK_ALPHA) && !hasTrns) {
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
        l.format = QImage::Format_RGBX64;
    } else {
        // A transparent colour becomes alpha: Qt's reader leaves it
        // out of 16-bit pixels it lays out as four channels.
        png_set_expand(png);
    }
    if (!(type & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_swap(png);
}

void ChoosePngColour(png_structp png, int type, bool hasTrns, PngLayout& l)
{
    png_set_expand(png);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    l.format = QImage::Format_ARGB32;
    if (!(type & PNG_COLOR_MASK_ALPHA) && !hasTrns) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        l.format = QImage::Format_RGB32;
    }
    // Qt's ARGB in memory order on a little-endian machine.
    png_set_bgr(png);
}

// The transformations and the format Qt's reader chooses for each kind of
// PNG, so that the values are the ones it gave.
void ChoosePngTransforms(png_structp png, png_infop info, int depth, int type, int interlace, PngLayout& l)
{
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_bytep transAlpha = nullptr;
    int numTrans = 0;
    png_color_16p transColour = nullptr;
    png_colorp palette = nullptr;
    int numPalette = 0;
    if (hasTrns)
        png_get_tRNS(png, info, &transAlpha, &numTrans, &transColour);
    if (type == PNG_COLOR_TYPE_GRAY)
        ChoosePngGrey(png, info, depth, hasTrns, transColour, l);
    else if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &numPalette) && numPalette <= 256)
        ChoosePngPalette(png, depth, hasTrns, transAlpha, numTrans, palette, numPalette, l);
    else if (depth == 16 && !(type & PNG_COLOR_MASK_PALETTE))
        ChoosePngDeepColour(png, type, hasTrns, l);
    else
        ChoosePngColour(png, type, hasTrns, l);
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

PhotoVerdict ReadPngRows(png_structp png, PngJump& err, RowSink& sink, qsizetype bpl, const PngLayout& l)
{
    std::vector<png_byte> row(static_cast<std::size_t>(bpl));
    for (int y = 0; y < sink.Height(); ++y) {
        if (!Guarded(err.jump, [&] { png_read_row(png, row.data(), nullptr); }))
            return PhotoVerdict::Unreadable;
        if (!sink.Put(y, row.data(), bpl, l.format, l.colours))
            return PhotoVerdict::TooLarge;
    }
    return PhotoVerdict::Read;
}

// The passes of an interlaced picture fill every row several times: it is
// decoded whole, within the image limit, then handed on.
PhotoVerdict ReadPngInterlaced(png_structp png, PngJump& err, RowSink& sink, qsizetype bpl, const PngLayout& l)
{
    const unsigned long long all = static_cast<unsigned long long>(bpl) * sink.Height();
    if (all > kMaxImageBlockBytes)
        return PhotoVerdict::TooLarge;
    void* whole = MemAlloc(static_cast<std::size_t>(all), false);
    if (!whole)
        return PhotoVerdict::TooLarge;
    struct Free {
        void* p;
        ~Free() { MemFree(p); }
    } freeWhole{whole};
    BYTE* base = MemData(whole);
    std::vector<png_bytep> rows(static_cast<std::size_t>(sink.Height()));
    for (int y = 0; y < sink.Height(); ++y)
        rows[static_cast<std::size_t>(y)] = base + static_cast<std::size_t>(y) * bpl;
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < sink.Height(); ++y) {
            if (!Guarded(err.jump, [&] { png_read_row(png, rows[static_cast<std::size_t>(y)], nullptr); }))
                return PhotoVerdict::Unreadable;
            sink.Pump();
        }
    for (int y = 0; y < sink.Height(); ++y)
        if (!sink.Put(y, rows[static_cast<std::size_t>(y)], bpl, l.format, l.colours))
            return PhotoVerdict::TooLarge;
    return PhotoVerdict::Read;
}

PhotoVerdict ReadPng(std::FILE* in, RowSink& sink)
{
    PngJump err;
    PngGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, PngError, PngWarning);
    if (!g.png)
        return PhotoVerdict::TooLarge;
    g.info = png_create_info_struct(g.png);
    if (!g.info)
        return PhotoVerdict::TooLarge;
    png_structp png = g.png;
    png_infop info = g.info;
    png_init_io(png, in);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    if (!Guarded(err.jump, [&] {
            png_read_info(png, info);
            png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
        }))
        return PhotoVerdict::Unreadable;
    PngLayout layout;
    if (!Guarded(err.jump, [&] { ChoosePngTransforms(png, info, depth, type, interlace, layout); }))
        return PhotoVerdict::Unreadable;
    const PhotoVerdict start = sink.Start(width, height);
    if (start != PhotoVerdict::Read)
        return start;
    std::size_t rowBytes = 0;
    if (!Guarded(err.jump, [&] { rowBytes = png_get_rowbytes(png, info); }))
        return PhotoVerdict::Unreadable;
    const qsizetype bpl = QImage(sink.Width(), 1, layout.format).bytesPerLine();
    if (rowBytes > static_cast<std::size_t>(bpl))
        return PhotoVerdict::Unreadable;
    const PhotoVerdict rows = interlace == PNG_INTERLACE_NONE ? ReadPngRows(png, err, sink, bpl, layout)
                                                              : ReadPngInterlaced(png, err, sink, bpl, layout);
    if (rows != PhotoVerdict::Read)
        return rows;
    // On to the end chunk: a file cut after its pixels is cut too.
    if (!Guarded(err.jump, [&] { png_read_end(png, nullptr); }))
        return PhotoVerdict::Unreadable;
    return PhotoVerdict::Read;
}

// ---- GIF ------------------------------------------------------------------

int GifRead(GifFileType* gif, GifByteType* to, int n)
{
    return static_cast<int>(std::fread(to, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(gif->UserData)));
}

struct GifGuard {
    GifFileType* gif;
    ~GifGuard()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

constexpr QRgb kGifTransparent = 0x00ffffff;

// An extension record: the transparent index of the first frame's graphics
// control, the rest read through.
bool ReadGifExtension(GifFileType* gif, bool painted, int& trans)
{
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && !painted)
        trans = (ext[1] & 1) ? ext[4] : -1;
    while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
            return false;
    return true;
}

// A frame after the first: its data read through, not painted.
bool SkipGifFrame(GifFileType* gif, RowSink& sink)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
        sink.Pump();
    }
    return true;
}

// The colours of a frame's indices as Qt's reader gives them.
class GifColours {
public:
    GifColours(const GifFileType* gif, int trans)
        : m_map(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap),
          m_count(m_map ? m_map->ColorCount : (gif->SColorMap ? gif->SColorMap->ColorCount : 0)), m_trans(trans)
    {
    }
    QRgb operator()(int index) const
    {
        if (index > m_count)
            return kGifTransparent;
        QRgb c = 0;
        if (m_map && index < m_map->ColorCount)
            c = qRgb(m_map->Colors[index].Red, m_map->Colors[index].Green, m_map->Colors[index].Blue);
        else if (m_map && index == m_map->ColorCount)
            c = kGifTransparent;
        return index == m_trans ? (c & kGifTransparent) : c;
    }

private:
    const ColorMapObject* m_map;
    int m_count;
    int m_trans;
};

// The rows of the logical screen the first frame covers and the one row of
// the screen around it, put now; the others are copied from it at the end.
struct GifScreen {
    int top = 0, bottom = 0, backgroundRow = -1;
};

// The first frame, painted on the logical screen.
PhotoVerdict PaintGifFrame(GifFileType* gif, RowSink& sink, int trans, GifScreen& screen)
{
    const GifImageDesc& d = gif->Image;
    const int left = d.Left, top = d.Top, fw = d.Width, fh = d.Height;
    // The logical screen is the picture; a screen of no size takes the frame's.
    int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0)
        sw = left + fw;
    if (sh <= 0)
        sh = top + fh;
    const PhotoVerdict start = sink.Start(sw, sh);
    if (start != PhotoVerdict::Read)
        return start;
    const GifColours colour(gif, trans);
    const QImage::Format format = trans >= 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QRgb background = 0;
    if (left || top || fw < sw || fh < sh) {
        if (trans >= 0)
            background = colour(trans);
        else if (gif->SColorMap)
            background = colour(gif->SBackGroundColor);
    }
    std::vector<QRgb> line(static_cast<std::size_t>(sw));
    std::vector<GifPixelType> pixels(static_cast<std::size_t>(std::max(fw, 1)));
    // Rows in the order the file holds them: four passes when interlaced.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int r = first; r < fh; r += step) {
            if (fw > 0 && DGifGetLine(gif, pixels.data(), fw) == GIF_ERROR)
                return PhotoVerdict::Unreadable;
            const int y = top + r;
            if (y >= sh)
                continue;
            std::fill(line.begin(), line.end(), background);
            for (int x = 0; x < fw && left + x < sw; ++x)
                line[static_cast<std::size_t>(left + x)] = colour(pixels[static_cast<std::size_t>(x)]);
            if (!sink.Put(y, reinterpret_cast<const uchar*>(line.data()), qsizetype(line.size() * 4), format))
                return PhotoVerdict::TooLarge;
        }
    }
    screen.top = std::min(top, sh);
    screen.bottom = std::min(std::max(0, top + fh), sh);
    screen.backgroundRow = screen.top > 0 ? 0 : screen.bottom < sh ? screen.bottom : -1;
    if (screen.backgroundRow >= 0) {
        std::fill(line.begin(), line.end(), background);
        if (!sink.Put(screen.backgroundRow, reinterpret_cast<const uchar*>(line.data()), qsizetype(line.size() * 4),
                      format))
            return PhotoVerdict::TooLarge;
    }
    return PhotoVerdict::Read;
}

// The screen around the first frame: a file cut anywhere has cost no more
// than the rows it holds.
void FillGifScreen(RowSink& sink, const GifScreen& screen)
{
    for (int y = 0; screen.backgroundRow >= 0 && y < sink.Height(); ++y)
        if ((y < screen.top || y >= screen.bottom) && y != screen.backgroundRow)
            sink.CopyRow(screen.backgroundRow, y);
}

// The first frame on the logical screen, as Qt's reader paints it; the
// frames after it are read through to the file's end mark but not painted,
// so a file cut anywhere is refused.
PhotoVerdict ReadGif(std::FILE* in, RowSink& sink)
{
    int error = 0;
    GifGuard g{DGifOpen(in, GifRead, &error)};
    GifFileType* gif = g.gif;
    if (!gif)
        return PhotoVerdict::Unreadable;
    int trans = -1;
    bool painted = false;
    GifScreen screen;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return PhotoVerdict::Unreadable;
        if (record == TERMINATE_RECORD_TYPE) {
            if (!painted)
                return PhotoVerdict::Unreadable;
            FillGifScreen(sink, screen);
            return PhotoVerdict::Read;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadGifExtension(gif, painted, trans))
                return PhotoVerdict::Unreadable;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return PhotoVerdict::Unreadable;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return PhotoVerdict::Unreadable;
        if (painted) {
            if (!SkipGifFrame(gif, sink))
                return PhotoVerdict::Unreadable;
            continue;
        }
        const PhotoVerdict frame = PaintGifFrame(gif, sink, trans, screen);
        if (frame != PhotoVerdict::Read)
            return frame;
        painted = true;
    }
}

// ---- TIFF -----------------------------------------------------------------

struct TiffGuard {
    TIFF* tif;
    ~TiffGuard()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// What the library reports on a file; its own report of missing bytes
// (even in a tag it then ignores) makes the file cut.
struct TiffReports {
    bool cut = false;
};

int TiffReport(TIFF*, void* user, const char*, const char* fmt, va_list ap, bool error)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    const std::string_view t(text);
    if (error || t.find("IO error") != t.npos || t.find("Read error") != t.npos || t.find("runcated") != t.npos ||
        t.find("Premature") != t.npos)
        static_cast<TiffReports*>(user)->cut = true;
    return 1;
}

int TiffError(TIFF* t, void* user, const char* module, const char* fmt, va_list ap)
{
    return TiffReport(t, user, module, fmt, ap, true);
}

int TiffWarning(TIFF* t, void* user, const char* module, const char* fmt, va_list ap)
{
    return TiffReport(t, user, module, fmt, ap, false);
}

// The kinds of TIFF the library converts to RGBA for Qt's reader (CMYK,
// YCbCr, 2- and 4-bit, grey with alpha, planes), in bands of a strip or a
// row of tiles: the same conversion, in `format` as Qt labels its result.
// A file of one huge strip would be decoded again for every band: it goes
// to Qt's reader (`other`).
PhotoVerdict ReadTiffRgba(TIFF* tif, RowSink& sink, const TiffReports& reports, QImage::Format format, bool& other)
{
    uint32_t width = 0, height = 0, band = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::min(band, height);
    if (!band || !width || static_cast<unsigned long long>(band) * width * 4 > (64ull << 20)) {
        // Qt's reader takes only the first plane of a file in planes.
        uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        other = planar == PLANARCONFIG_CONTIG || spp == 1;
        return PhotoVerdict::Unreadable;
    }
    char message[1024];
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 1, message))
        return PhotoVerdict::Unreadable;
    struct End {
        TIFFRGBAImage* img;
        ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};
    // Rows as the file stores them, as Qt asks for them.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    img.req_orientation = orientation;
    const PhotoVerdict start = sink.Start(width, height);
    if (start != PhotoVerdict::Read)
        return start;
    std::vector<uint32_t> raster(static_cast<std::size_t>(band) * width);
    for (uint32_t y0 = 0; y0 < height; y0 += band) {
        const uint32_t n = std::min(band, height - y0);
        img.row_offset = static_cast<int>(y0);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), width, n) || reports.cut)
            return PhotoVerdict::Unreadable;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t* row = raster.data() + static_cast<std::size_t>(i) * width;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = row[x]; // A B G R from the high byte down
                row[x] = (p & 0xff00ff00u) | ((p << 16) & 0xff0000u) | ((p >> 16) & 0xffu);
            }
            if (!sink.Put(static_cast<int>(y0 + i), reinterpret_cast<const uchar*>(row), qsizetype(width) * 4, format))
                return PhotoVerdict::TooLarge;
        }
    }
    return PhotoVerdict::Read;
}

// Opens the file on a descriptor of its own, its reports going to `reports`.
PhotoVerdict OpenTiff(std::FILE* in, TiffReports& reports, TIFF*& tif)
{
    tif = nullptr;
    const int fd = ::dup(::fileno(in));
    if (fd < 0)
        return PhotoVerdict::Unreadable;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        ::close(fd);
        return PhotoVerdict::TooLarge;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &reports);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &reports);
    tif = TIFFFdOpenExt(fd, "photo", "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        ::close(fd);
        return PhotoVerdict::Unreadable;
    }
    return PhotoVerdict::Read;
}

enum class TiffKind { Mono, Grey8, Grey16, Indexed, Rgb8, Rgb16, Rgba8, Rgba16 };

// What the tags say of the pixels, and how they are read.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0;
    uint16_t bits = 1, spp = 1, sampleFormat = SAMPLEFORMAT_VOID, planar = PLANARCONFIG_CONTIG;
    bool grey = false;
    int alphaKind = -1;
    bool tiled = false;
    bool planes = false; // samples in separate planes
    uint32_t tileW = 0, tileH = 0, rowsPerStrip = 0;
    TiffKind kind = TiffKind::Mono;
    QImage::Format format = QImage::Format_Invalid;

    // The kinds whose samples are rearranged into Qt's pixels.
    bool Rearranged() const { return kind == TiffKind::Rgb8 || kind == TiffKind::Rgba8 || kind == TiffKind::Rgb16; }
};

bool ReadTiffTags(TIFF* tif, TiffLayout& t)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric))
        return false;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &t.sampleFormat);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    t.planes = t.planar == PLANARCONFIG_SEPARATE && t.spp > 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    t.grey = t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_MINISWHITE;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    const bool gotExtra = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) != 0;
    t.alphaKind = gotExtra && extraCount ? extra[0] : -1;
    return true;
}

// How a TIFF is read: scan lines, the library's RGBA reading, Qt's reader,
// or not at all.
enum class TiffRoute { Lines, Rgba, Other, Refused };

// The kind and Qt's format of its lines; for the RGBA reading, the format
// Qt labels its result with.
TiffRoute ChooseTiffKind(TIFF* tif, TiffLayout& t)
{
    // Tiles are read a row of tiles at a time; tiles Qt's reader would not
    // take as they are (not a multiple of 16 pixels) go to it.
    // Qt's reader takes only the first plane of a file in planes: those
    // files are read here or refused.
    const TiffRoute other = t.planes ? TiffRoute::Refused : TiffRoute::Other;
    t.tiled = TIFFIsTiled(tif) != 0;
    if (t.tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &t.tileW) ||
                    !TIFFGetField(tif, TIFFTAG_TILELENGTH, &t.tileH) || !t.tileW || !t.tileH || t.tileW % 16 ||
                    t.tileH % 16))
        return other;
    if (t.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return other;
    const uint16_t photometric = t.photometric, bits = t.bits, spp = t.spp;
    const int alphaKind = t.alphaKind;
    // RGB in planes is interleaved into the lines of its contiguous twin.
    const bool contig = t.planar == PLANARCONFIG_CONTIG || spp == 1 ||
                        (photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16) && (spp == 3 || spp == 4));
    auto lines = [&](TiffKind kind, QImage::Format format) {
        t.kind = kind;
        t.format = format;
        return TiffRoute::Lines;
    };
    if (t.grey && bits == 1 && spp == 1)
        return lines(TiffKind::Mono, QImage::Format_Mono);
    if (photometric == PHOTOMETRIC_MINISBLACK && bits == 8 && spp == 1)
        return lines(TiffKind::Grey8, QImage::Format_Grayscale8);
    if (photometric == PHOTOMETRIC_MINISBLACK && bits == 16 && spp == 1)
        return lines(TiffKind::Grey16, QImage::Format_Grayscale16);
    if ((t.grey || photometric == PHOTOMETRIC_PALETTE) && bits == 8 && spp == 1)
        return lines(TiffKind::Indexed, QImage::Format_Indexed8);
    if (!contig || (bits != 16 && !(photometric == PHOTOMETRIC_RGB && bits == 8 && (spp == 3 || spp == 4)))) {
        // The other kinds Qt's reader takes through the library's RGBA reading.
        const bool premultiplied = alphaKind >= 0 && alphaKind != EXTRASAMPLE_UNSPECIFIED;
        if (bits == 16 && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK))
            return other;
        t.format = spp < 4 ? QImage::Format_RGB32
                   : premultiplied ? QImage::Format_ARGB32_Premultiplied
                                   : QImage::Format_ARGB32;
        return TiffRoute::Rgba;
    }
    if (photometric == PHOTOMETRIC_RGB && bits == 16 && spp == 3)
        return lines(TiffKind::Rgb16, QImage::Format_RGBX64);
    if (photometric == PHOTOMETRIC_RGB && bits == 16 && spp == 4)
        // 64-bit lines are taken raw: only associated alpha is premultiplied.
        return lines(TiffKind::Rgba16, alphaKind == EXTRASAMPLE_ASSOCALPHA ? QImage::Format_RGBA64_Premultiplied
                                                                           : QImage::Format_RGBA64);
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && spp == 3)
        return lines(TiffKind::Rgb8, QImage::Format_RGB32);
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && spp == 4)
        return lines(TiffKind::Rgba8, alphaKind == EXTRASAMPLE_ASSOCALPHA || alphaKind == EXTRASAMPLE_UNASSALPHA
                                          ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_ARGB32);
    return other;
}

// The colour table of the palette kinds; false when the file's is missing.
bool TiffColours(TIFF* tif, const TiffLayout& t, QList<QRgb>& colours)
{
    if (t.kind == TiffKind::Mono) {
        colours = t.photometric == PHOTOMETRIC_MINISBLACK ? QList<QRgb>{0xff000000, 0xffffffff}
                                                          : QList<QRgb>{0xffffffff, 0xff000000};
    } else if (t.kind == TiffKind::Indexed && t.grey) {
        for (int i = 0; i < 256; ++i) {
            const int c = t.photometric == PHOTOMETRIC_MINISBLACK ? i : 255 - i;
            colours.push_back(qRgb(c, c, c));
        }
    } else if (t.kind == TiffKind::Indexed) {
        uint16_t *r = nullptr, *gr = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &gr, &b) || !r || !gr || !b)
            return false;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(r[i] >> 8, gr[i] >> 8, b[i] >> 8));
    }
    return true;
}

// Scan lines of a striped or tiled file; a row of tiles is read whole, as
// scan lines. Samples in planes are read a strip or a row of tiles of every
// plane at a time and interleaved.
class TiffLines {
public:
    TiffLines(TIFF* tif, const TiffLayout& t, tmsize_t scan, RowSink& sink)
        : m_tif(tif), m_t(t), m_scan(scan), m_sink(sink), m_tileRow(t.tiled ? TIFFTileRowSize(tif) : 0)
    {
    }

    // The buffers for a row of tiles; false when the tiles do not fit.
    bool Prepare()
    {
        if (m_t.planes && !m_t.tiled)
            return preparePlanes();
        if (!m_t.tiled)
            return true;
        const tmsize_t tileBytes = TIFFTileSize(m_tif);
        if (m_tileRow <= 0 || tileBytes < m_tileRow * static_cast<tmsize_t>(m_t.tileH) ||
            static_cast<unsigned long long>(m_scan) * m_t.tileH > kMaxImageBlockBytes)
            return false;
        m_band.resize(static_cast<std::size_t>(m_scan) * m_t.tileH);
        m_tile.resize(static_cast<std::size_t>(tileBytes));
        return true;
    }

    bool Read(uint32_t y, uchar* to)
    {
        if (!m_t.tiled && !m_t.planes)
            return TIFFReadScanline(m_tif, to, y, 0) >= 0;
        const uint32_t inBand = y % m_bandH;
        if (inBand == 0 && !(m_t.tiled ? readBand(y) : readStrips(y)))
            return false;
        std::memcpy(to, m_band.data() + static_cast<std::size_t>(inBand) * m_scan, static_cast<std::size_t>(m_scan));
        return true;
    }

private:
    bool preparePlanes()
    {
        const tmsize_t stripBytes = TIFFStripSize(m_tif);
        m_bandH = std::min(m_t.rowsPerStrip, m_t.height);
        if (!m_bandH || stripBytes <= 0 || static_cast<unsigned long long>(m_scan) * m_bandH > kMaxImageBlockBytes)
            return false;
        m_band.resize(static_cast<std::size_t>(m_scan) * m_bandH);
        m_tile.resize(static_cast<std::size_t>(stripBytes));
        return true;
    }

    // One plane's rows (`rowBytes` apart) from pixel `x` on into the band.
    void interleave(uint16_t s, uint32_t x, uint32_t rows, tmsize_t rowBytes, uint32_t pixels)
    {
        const std::size_t b = m_t.bits / 8, step = b * m_t.spp;
        for (uint32_t i = 0; i < rows; ++i) {
            const uchar* from = m_tile.data() + static_cast<std::size_t>(i) * rowBytes;
            uchar* to = m_band.data() + static_cast<std::size_t>(i) * m_scan + (x * m_t.spp + s) * b;
            for (uint32_t j = 0; j < pixels; ++j, from += b, to += step)
                std::memcpy(to, from, b);
        }
    }

    bool readStrips(uint32_t y)
    {
        const uint32_t rows = std::min(m_bandH, m_t.height - y);
        const tmsize_t rowBytes = static_cast<tmsize_t>(m_t.width) * (m_t.bits / 8);
        for (uint16_t s = 0; s < m_t.spp; ++s) {
            const tmsize_t got = TIFFReadEncodedStrip(m_tif, TIFFComputeStrip(m_tif, y, s), m_tile.data(),
                                                      static_cast<tmsize_t>(m_tile.size()));
            if (got < rowBytes * static_cast<tmsize_t>(rows))
                return false;
            interleave(s, 0, rows, rowBytes, m_t.width);
            m_sink.Pump();
        }
        return true;
    }

    bool readBand(uint32_t y)
    {
        const uint32_t tileH = m_t.tileH;
        const uint32_t rows = std::min(tileH, m_t.height - y);
        for (uint32_t x = 0; x < m_t.width; x += m_t.tileW) {
            for (uint16_t s = 0; s < (m_t.planes ? m_t.spp : 1); ++s) {
                if (TIFFReadTile(m_tif, m_tile.data(), x, y, 0, s) < 0)
                    return false;
                if (m_t.planes) {
                    interleave(s, x, rows, m_tileRow, std::min(m_t.tileW, m_t.width - x));
                    continue;
                }
                // Where the tile's pixels start in a scan line, and how many of its bytes fit.
                const tmsize_t at =
                    m_t.kind == TiffKind::Mono ? x / 8 : static_cast<tmsize_t>(x) * (m_scan / m_t.width);
                const tmsize_t n = std::min(m_tileRow, m_scan - at);
                for (uint32_t i = 0; i < rows; ++i)
                    std::memcpy(m_band.data() + static_cast<std::size_t>(i) * m_scan + at,
                                m_tile.data() + i * m_tileRow, static_cast<std::size_t>(n));
            }
            m_sink.Pump();
        }
        return true;
    }

    TIFF* m_tif;
    const TiffLayout& m_t;
    tmsize_t m_scan;
    RowSink& m_sink;
    tmsize_t m_tileRow;
    uint32_t m_bandH = m_t.tiled ? m_t.tileH : 1;
    std::vector<uchar> m_band, m_tile;
};

// 8-bit RGB(A) samples into Qt's 32-bit pixels, 16-bit RGB into RGBX64.
void RearrangeTiffLine(const TiffLayout& t, const uchar* raw, uchar* line)
{
    const uint32_t width = t.width;
    const uint16_t spp = t.spp;
    const int alphaKind = t.alphaKind;
    const TiffKind kind = t.kind;
    if (kind == TiffKind::Rgb8 || kind == TiffKind::Rgba8) {
        auto* out = reinterpret_cast<QRgb*>(line);
        const uchar* p = raw;
        for (uint32_t x = 0; x < width; ++x, p += spp) {
            if (kind == TiffKind::Rgb8 || (alphaKind != EXTRASAMPLE_ASSOCALPHA && alphaKind != EXTRASAMPLE_UNASSALPHA)) {
                out[x] = qRgb(p[0], p[1], p[2]);
            } else if (alphaKind == EXTRASAMPLE_ASSOCALPHA) {
                out[x] = qRgba(p[0], p[1], p[2], p[3]);
            } else {
                // What the library's RGBA reading makes of unassociated alpha.
                const int a = p[3];
                out[x] = qRgba((p[0] * a + 127) / 255, (p[1] * a + 127) / 255, (p[2] * a + 127) / 255, a);
            }
        }
    } else if (kind == TiffKind::Rgb16) {
        auto* out = reinterpret_cast<uint16_t*>(line);
        const auto* p = reinterpret_cast<const uint16_t*>(raw);
        for (uint32_t x = 0; x < width; ++x, p += 3, out += 4) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = 0xffff;
        }
    }
}

// The picture scan line by scan line, into the sink already started.
PhotoVerdict ReadTiffLines(TIFF* tif, RowSink& sink, const TiffReports& reports, const TiffLayout& t)
{
    QList<QRgb> colours;
    if (!TiffColours(tif, t, colours))
        return PhotoVerdict::Unreadable;
    // A plane's scan line holds one sample a pixel; interleaved they make one.
    const tmsize_t scan = t.planes ? static_cast<tmsize_t>(t.width) * t.spp * (t.bits / 8) : TIFFScanlineSize(tif);
    const qsizetype bpl = QImage(sink.Width(), 1, t.format).bytesPerLine();
    if (scan <= 0 || (!t.Rearranged() && scan > bpl))
        return PhotoVerdict::Unreadable;
    std::vector<uchar> raw(static_cast<std::size_t>(scan));
    std::vector<uchar> line(static_cast<std::size_t>(std::max<qsizetype>(bpl, scan)));
    TiffLines lines(tif, t, scan, sink);
    try {
        if (!lines.Prepare())
            return PhotoVerdict::Unreadable;
    } catch (const std::bad_alloc&) {
        // A strip of every plane, or a row of tiles, besides the block.
        return PhotoVerdict::TooLarge;
    }
    for (uint32_t y = 0; y < t.height; ++y) {
        uchar* to = t.Rearranged() ? raw.data() : line.data();
        if (!lines.Read(y, to) || reports.cut)
            return PhotoVerdict::Unreadable;
        RearrangeTiffLine(t, raw.data(), line.data());
        if (!sink.Put(static_cast<int>(y), line.data(), bpl, t.format, colours))
            return PhotoVerdict::TooLarge;
    }
    return PhotoVerdict::Read;
}

// A TIFF is read scan line by scan line in the kinds whose lines Qt's reader
// takes as they are (black-and-white, grey, palette, 8- and 16-bit RGB);
// `other` is set for the rest, which go to Qt's reader.
PhotoVerdict ReadTiff(std::FILE* in, RowSink& sink, bool& other)
{
    other = false;
    TiffReports reports;
    TIFF* opened = nullptr;
    const PhotoVerdict open = OpenTiff(in, reports, opened);
    TiffGuard g{opened};
    if (open != PhotoVerdict::Read)
        return open;
    if (reports.cut)
        return PhotoVerdict::Unreadable;
    TIFF* tif = g.tif;
    TiffLayout t;
    if (!ReadTiffTags(tif, t))
        return PhotoVerdict::Unreadable;
    switch (ChooseTiffKind(tif, t)) {
    case TiffRoute::Other:
        other = true;
        return PhotoVerdict::Unreadable;
    case TiffRoute::Refused:
        return PhotoVerdict::Unreadable;
    case TiffRoute::Rgba:
        return ReadTiffRgba(tif, sink, reports, t.format, other);
    case TiffRoute::Lines:
        break;
    }
    const PhotoVerdict start = sink.Start(t.width, t.height);
    if (start != PhotoVerdict::Read)
        return start;
    return ReadTiffLines(tif, sink, reports, t);
}

// ---- PGM, PPM, PBM ----------------------------------------------------------

class ByteReader {
public:
    explicit ByteReader(std::FILE* f) : m_f(f) {}
    int Get()
    {
        if (m_at == m_have) {
            m_have = std::fread(m_buf, 1, sizeof m_buf, m_f);
            m_at = 0;
            if (!m_have)
                return -1;
        }
        return static_cast<unsigned char>(m_buf[m_at++]);
    }
    bool Read(uchar* to, std::size_t n)
    {
        while (n) {
            if (m_at == m_have) {
                m_have = std::fread(m_buf, 1, sizeof m_buf, m_f);
                m_at = 0;
                if (!m_have)
                    return false;
            }
            const std::size_t k = std::min(n, m_have - m_at);
            std::memcpy(to, m_buf + m_at, k);
            m_at += k;
            to += k;
            n -= k;
        }
        return true;
    }
    void SkipLine()
    {
        int c;
        while ((c = Get()) >= 0 && c != '\n') {
        }
    }
    // A decimal number after white space and comments; -1 when there is none.
    int Number(bool& ok)
    {
        long long val = -1;
        for (;;) {
            const int c = Get();
            if (c < 0)
                break;
            const bool digit = c >= '0' && c <= '9';
            if (val != -1) {
                if (digit) {
                    val = std::min<long long>(10 * val + (c - '0'), 1ll << 40);
                    continue;
                }
                if (c == '#')
                    SkipLine();
                break;
            }
            if (digit)
                val = c - '0';
            else if (std::isspace(c))
                continue;
            else if (c == '#')
                SkipLine();
            else
                break;
        }
        if (val < 0 || val > INT_MAX) {
            ok = false;
            return -1;
        }
        return static_cast<int>(val);
    }

private:
    std::FILE* m_f;
    char m_buf[1 << 16];
    std::size_t m_at = 0, m_have = 0;
};

QRgb ScalePnm(unsigned mx, quint16 r, quint16 g, quint16 b)
{
    auto s = [mx](unsigned v) { return quint16(v * 0xffffu / mx); };
    return QRgba64::fromRgba64(s(r), s(g), s(b), 0xffff).toArgb32();
}

// The header's type, size and maximum value: Unreadable when it has none.
struct PnmHeader {
    char type = 0;
    int w = 0, h = 0, mcc = 0;
};

PhotoVerdict ReadPnmHeader(ByteReader& r, PnmHeader& hd)
{
    uchar head[3];
    if (!r.Read(head, 3) || head[0] != 'P' || head[1] < '1' || head[1] > '6' || !std::isspace(head[2]))
        return PhotoVerdict::Unreadable;
    hd.type = static_cast<char>(head[1]);
    bool ok = true;
    hd.w = r.Number(ok);
    hd.h = r.Number(ok);
    hd.mcc = (hd.type == '1' || hd.type == '4') ? 1 : r.Number(ok);
    if (!ok || hd.w <= 0 || hd.w > 32767 || hd.h <= 0 || hd.h > 32767 || hd.mcc <= 0 || hd.mcc > 0xffff)
        return PhotoVerdict::Unreadable;
    return PhotoVerdict::Read;
}

// A row of binary colours, one or two bytes a sample, into RGB32 pixels.
bool ReadPnmRawColours(ByteReader& r, int w, int mcc, std::vector<uchar>& buf, uchar* p)
{
    const std::size_t n = static_cast<std::size_t>(mcc < 256 ? 3 : 6) * w;
    if (!r.Read(buf.data(), n))
        return false;
    auto* q = reinterpret_cast<QRgb*>(p);
    const uchar* b = buf.data();
    for (int x = 0; x < w; ++x) {
        if (mcc < 256) {
            q[x] = mcc == 255 ? qRgb(b[0], b[1], b[2]) : ScalePnm(mcc, b[0], b[1], b[2]);
            b += 3;
        } else {
            const int rv = b[0] << 8 | b[1], gv = b[2] << 8 | b[3], bv = b[4] << 8 | b[5];
            q[x] = mcc == 0xffff ? QRgba64::fromRgba64(quint16(rv), quint16(gv), quint16(bv), 0xffff).toArgb32()
                                 : ScalePnm(mcc, rv, gv, bv);
            b += 6;
        }
    }
    return true;
}

// A binary row: colours, 16-bit grey scaled to bytes, or bytes as they are.
bool ReadPnmRawRow(ByteReader& r, const PnmHeader& hd, int nbits, int pbmBpl, std::vector<uchar>& buf, uchar* p)
{
    const int w = hd.w, mcc = hd.mcc;
    if (nbits == 32)
        return ReadPnmRawColours(r, w, mcc, buf, p);
    if (nbits == 8 && mcc > 255) {
        if (!r.Read(buf.data(), static_cast<std::size_t>(2) * w))
            return false;
        for (int x = 0; x < w; ++x)
            p[x] = static_cast<uchar>((buf[2 * x] << 8 | buf[2 * x + 1]) * 255 / mcc);
        return true;
    }
    if (!r.Read(p, static_cast<std::size_t>(pbmBpl)))
        return false;
    if (nbits == 8 && mcc < 255)
        for (int i = 0; i < pbmBpl; ++i)
            p[i] = static_cast<uchar>((p[i] * 255) / mcc);
    return true;
}

// A row of decimal numbers; `ok` is cleared where one is missing.
void ReadPnmPlainRow(ByteReader& r, const PnmHeader& hd, int nbits, int pbmBpl, uchar* p, bool& ok)
{
    const int w = hd.w, mcc = hd.mcc;
    if (nbits == 1) {
        int bitsLeft = w;
        for (int n = 0; n < pbmBpl && ok; ++n) {
            int b = 0;
            for (int i = 0; i < 8; ++i)
                b = (b << 1) | (i < bitsLeft ? (r.Number(ok) & 1) : 0);
            bitsLeft -= 8;
            *p++ = static_cast<uchar>(b);
        }
    } else if (nbits == 8) {
        for (int n = 0; n < pbmBpl && (ok || mcc != 255); ++n)
            // A value beyond the maximum (up to INT_MAX) is scaled without overflow.
            *p++ = static_cast<uchar>(mcc == 255 ? r.Number(ok) : static_cast<long long>(r.Number(ok)) * 255 / mcc);
    } else {
        for (int n = 0; n < w && ok; ++n) {
            const int rv = r.Number(ok), gv = r.Number(ok), bv = r.Number(ok);
            reinterpret_cast<QRgb*>(p)[n] = mcc == 255 ? qRgb(rv, gv, bv) : ScalePnm(mcc, rv, gv, bv);
        }
    }
}

PhotoVerdict ReadPnm(std::FILE* in, RowSink& sink)
{
    auto reader = std::make_unique<ByteReader>(in);
    ByteReader& r = *reader;
    PnmHeader hd;
    const PhotoVerdict header = ReadPnmHeader(r, hd);
    if (header != PhotoVerdict::Read)
        return header;
    const char type = hd.type;
    const int w = hd.w, h = hd.h;
    const PhotoVerdict start = sink.Start(w, h);
    if (start != PhotoVerdict::Read)
        return start;
    const bool raw = type >= '4';
    const int nbits = (type == '1' || type == '4') ? 1 : (type == '2' || type == '5') ? 8 : 32;
    const QImage::Format format = nbits == 1   ? QImage::Format_Mono
                                  : nbits == 8 ? QImage::Format_Grayscale8
                                               : QImage::Format_RGB32;
    const QList<QRgb> colours = nbits == 1 ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)} : QList<QRgb>{};
    const int pbmBpl = (nbits * w + 7) / 8;
    const qsizetype bpl = QImage(w, 1, format).bytesPerLine();
    std::vector<uchar> line(static_cast<std::size_t>(bpl));
    std::vector<uchar> buf(static_cast<std::size_t>(6) * w);
    for (int y = 0; y < h; ++y) {
        bool ok = true;
        if (raw)
            ok = ReadPnmRawRow(r, hd, nbits, pbmBpl, buf, line.data());
        else
            ReadPnmPlainRow(r, hd, nbits, pbmBpl, line.data(), ok);
        if (!ok)
            return PhotoVerdict::Unreadable;
        if (!sink.Put(y, line.data(), bpl, format, colours))
            return PhotoVerdict::TooLarge;
    }
    return PhotoVerdict::Read;
}

// ---- Other formats: Qt's reader ---------------------------------------------

// A format the libraries above do not cover. Its rows are converted one at a
// time on this thread: Qt would convert a whole picture on its thread pool,
// which waits for ever when no thread can start (an address-space limit).
PhotoVerdict ReadWithQt(std::FILE* stream, RowSink& sink)
{
    QFile file;
    if (!file.open(stream, QIODevice::ReadOnly))
        return PhotoVerdict::Unreadable;
    QImageReader reader(&file);
    // The library's own limit applies, not the reader's smaller default: the
    // picture as decoded (up to 32 bits a pixel) must fit in an image block.
    QImageReader::setAllocationLimit(2 * static_cast<int>(kMaxImageBlockBytes >> 20));
    const QSize announced = reader.size();
    if (announced.isValid() && !DibBlockBytes(announced.width(), announced.height(), 32, 0))
        return PhotoVerdict::TooLarge;
    const QImage image = reader.read();
    if (image.isNull())
        return announced.isValid() && QImage(announced, QImage::Format_RGB32).isNull() ? PhotoVerdict::TooLarge
                                                                                       : PhotoVerdict::Unreadable;
    const PhotoVerdict start = sink.Start(image.width(), image.height());
    if (start != PhotoVerdict::Read)
        return start;
    for (int y = 0; y < image.height(); ++y)
        if (!sink.Put(y, image.constScanLine(y), image.bytesPerLine(), image.format(), image.colorTable()))
            return PhotoVerdict::TooLarge;
    return PhotoVerdict::Read;
}

enum class Kind { Jpeg, Png, Tiff, Gif, Pnm, Other };

// The format by the file's first bytes, as Qt's reader chooses it.
Kind Sniff(std::FILE* f)
{
    unsigned char b[8] = {};
    const std::size_t n = std::fread(b, 1, sizeof b, f);
    std::rewind(f);
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Kind::Jpeg;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Kind::Png;
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                   (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
        return Kind::Tiff;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return Kind::Gif;
    if (n >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' && std::isspace(b[2]))
        return Kind::Pnm;
    return Kind::Other;
}

struct FileGuard {
    std::FILE* f;
    ~FileGuard()
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace

PhotoVerdict DecodePhoto(const std::string& nativePath, int bitCount, void*& block, const std::function<void()>& pump)
{
    block = nullptr;
    // Opened by its bytes (a name that is no UTF-8 has no QString that finds
    // it), and only as a regular file, like every other reader.
    FileGuard file{quol::OpenRegularFile(nativePath, "rb")};
    if (!file.f)
        return PhotoVerdict::Unreadable;
    RowSink sink(bitCount, pump);
    PhotoVerdict verdict = PhotoVerdict::Unreadable;
    switch (Sniff(file.f)) {
    case Kind::Jpeg: verdict = ReadJpeg(file.f, sink); break;
    case Kind::Png: verdict = ReadPng(file.f, sink); break;
    case Kind::Gif: verdict = ReadGif(file.f, sink); break;
    case Kind::Pnm: verdict = ReadPnm(file.f, sink); break;
    case Kind::Tiff: {
        bool other = false;
        verdict = ReadTiff(file.f, sink, other);
        if (!other)
            break;
        std::rewind(file.f);
        verdict = ReadWithQt(file.f, sink);
        break;
    }
    case Kind::Other: verdict = ReadWithQt(file.f, sink); break;
    }
    if (verdict == PhotoVerdict::Read)
        block = sink.Take();
    return verdict;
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
