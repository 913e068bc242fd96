#include "BmpDecoder.h"

#include "DibLayout.h"
#include "FormatIo.h"
#include "MemBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace quol::fmt {
namespace {

enum : DWORD { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// One colour channel of a bit-field pixel: its mask and where it sits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    unsigned max = 0; // the largest value of the field; 0 for no field

    bool set(DWORD m)
    {
        mask = m;
        shift = 0;
        max = 0;
        if (!m)
            return true;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;
        return (m & (m + 1)) == 0; // one run of ones
    }
    // The field scaled to 0..255, truncating like the common readers do.
    BYTE of(DWORD pixel) const
    {
        if (!max)
            return 0;
        const unsigned long long v = (pixel & mask) >> shift;
        return static_cast<BYTE>(v * 255 / max);
    }
};

struct Layout {
    unsigned long headerSize = 0;
    long long width = 0, height = 0; // height positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    DWORD compression = kRgb;
    LONG xPels = 0, yPels = 0;
    unsigned colours = 0; // palette entries, bits <= 8 only
    unsigned entryBytes = 4;
    unsigned long paletteAt = 0;
    Channel red, green, blue;
};

unsigned long U32(const unsigned char* p) { return GetU32(p); }
long S32(const unsigned char* p) { return static_cast<long>(static_cast<std::int32_t>(GetU32(p))); }

// The fields of the info header h of l.headerSize bytes.
void takeHeaderFields(const unsigned char* h, Layout& l)
{
    if (l.headerSize == 12) {
        // OS/2 1.x: 16-bit sizes, colour entries of three bytes.
        l.width = GetU16(h + 4);
        l.height = GetU16(h + 6);
        l.bits = static_cast<int>(GetU16(h + 10));
        l.entryBytes = 3;
    } else {
        l.width = S32(h + 4);
        l.height = S32(h + 8);
        l.bits = static_cast<int>(GetU16(h + 14));
        if (l.headerSize >= 40) {
            l.compression = static_cast<DWORD>(U32(h + 16));
            l.xPels = static_cast<LONG>(S32(h + 24));
            l.yPels = static_cast<LONG>(S32(h + 28));
            l.colours = static_cast<unsigned>(std::min<unsigned long>(U32(h + 32), 0x10000));
        }
    }
    if (l.height < 0) {
        l.topDown = true;
        l.height = -l.height;
    }
}

// Whether size, depth and compression are a combination this reader knows.
bool isKnownFormat(const Layout& l)
{
    if (l.width <= 0 || l.height <= 0)
        return false;
    switch (l.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    // OS/2 2.x uses 3 and 4 for Huffman and RLE24, which nobody writes any more.
    if (l.headerSize == 64 && l.compression > kRle4)
        return false;
    const bool rleFits = (l.compression == kRle8 && l.bits == 8) || (l.compression == kRle4 && l.bits == 4);
    if ((l.compression == kRle8 || l.compression == kRle4) && (!rleFits || l.topDown))
        return false;
    if (l.compression == kBitFields && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return false;
    return l.compression <= kBitFields;
}

// The colour masks: read for bit fields (from the header or the 12 bytes
// after a 40-byte one, which moves `next` on), else the fixed ones of 16 and
// 32 bits. False for masks that are not one run of ones, or none at all.
bool readMasks(TyxFile& file, const unsigned char* h, Layout& l, unsigned long& next)
{
    if (l.compression == kBitFields) {
        unsigned char m[12];
        if (l.headerSize >= 52) {
            std::memcpy(m, h + 40, 12);
        } else {
            // A 40-byte header is followed by the three masks.
            if (file.Read(m, 12) != 12)
                return false;
            next += 12;
        }
        if (!l.red.set(static_cast<DWORD>(U32(m))) || !l.green.set(static_cast<DWORD>(U32(m + 4))) ||
            !l.blue.set(static_cast<DWORD>(U32(m + 8))))
            return false;
        if (!l.red.mask && !l.green.mask && !l.blue.mask)
            return false;
    } else if (l.bits == 16) {
        l.red.set(0x7C00);
        l.green.set(0x03E0);
        l.blue.set(0x001F);
    } else if (l.bits == 32) {
        l.red.set(0xFF0000);
        l.green.set(0x00FF00);
        l.blue.set(0x0000FF);
    }
    return true;
}

// Reads the headers and masks; false for anything this reader does not know
// or that cannot be right.
bool readLayout(TyxFile& file, unsigned long fileSize, unsigned long offBits, Layout& l)
{
    unsigned char h[124] = {};
    if (file.Read(h, 4) != 4)
        return false;
    l.headerSize = U32(h);
    switch (l.headerSize) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: return false;
    }
    if (file.Read(h + 4, static_cast<unsigned>(l.headerSize - 4)) != l.headerSize - 4)
        return false;
    takeHeaderFields(h, l);
    if (!isKnownFormat(l))
        return false;
    unsigned long next = kFileHeaderBytes + l.headerSize;
    if (!readMasks(file, h, l, next))
        return false;
    if (l.bits <= 8) {
        const unsigned full = 1u << l.bits;
        if (l.headerSize == 12 || l.colours == 0)
            l.colours = full;
        if (l.colours > 256)
            return false;
        l.paletteAt = next;
        next += l.colours * l.entryBytes;
    }
    // The palette and the rows may not overlap, and the rows start inside the file.
    return offBits >= next && offBits <= fileSize;
}

// The new block with its header (and, for 8 bits, the colour table).
void* newBlock(const Layout& l, int bitCount, const std::vector<RGBQUAD>& palette)
{
    const unsigned long pixelOffset = bitCount == 8 ? 40 + 1024 : 40;
    const unsigned long long bytes = DibBlockBytes(l.width, l.height, bitCount, pixelOffset);
    if (!bytes)
        return nullptr;
    void* block = MemAlloc(static_cast<std::size_t>(bytes), true);
    if (!block)
        return nullptr;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(MemData(block));
    h->biSize = 40;
    h->biWidth = static_cast<LONG>(l.width);
    h->biHeight = static_cast<LONG>(l.height);
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bitCount);
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(DibStride(l.width, bitCount) * l.height);
    h->biXPelsPerMeter = l.xPels;
    h->biYPelsPerMeter = l.yPels;
    if (bitCount == 8) {
        // A short palette is filled up with the grey ramp.
        auto* table = reinterpret_cast<RGBQUAD*>(MemData(block) + 40);
        for (unsigned i = 0; i < 256; ++i)
            table[i] = i < palette.size() ? palette[i] : RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return block;
}

// Writes one image row of palette indices into the block; false for an
// index the palette does not have.
bool putIndices(BYTE* out, int bitCount, const BYTE* index, long long width, const std::vector<RGBQUAD>& palette)
{
    const std::size_t colours = palette.size();
    if (colours < 256 && std::any_of(index, index + width, [&](BYTE i) { return i >= colours; }))
        return false;
    if (bitCount == 8) {
        std::memcpy(out, index, static_cast<std::size_t>(width));
        return true;
    }
    const RGBQUAD* colour = palette.data();
    for (long long x = 0; x < width; ++x) {
        const RGBQUAD& c = colour[index[x]];
        out[3 * x] = c.rgbBlue;
        out[3 * x + 1] = c.rgbGreen;
        out[3 * x + 2] = c.rgbRed;
    }
    return true;
}

void unpackIndices(const BYTE* row, int bits, long long width, BYTE* index)
{
    if (bits == 8) {
        std::memcpy(index, row, static_cast<std::size_t>(width));
        return;
    }
    const unsigned mask = (1u << bits) - 1;
    for (long long x = 0; x < width; ++x) {
        const long long bit = x * bits;
        index[x] = static_cast<BYTE>((row[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
}

void unpackColours(const BYTE* row, const Layout& l, long long width, BYTE* out)
{
    for (long long x = 0; x < width; ++x) {
        BYTE* o = out + 3 * x;
        if (l.bits == 24 && l.compression == kRgb) {
            std::memcpy(o, row + 3 * x, 3);
            continue;
        }
        const BYTE* p = row + x * (l.bits / 8);
        DWORD v = p[0] | (p[1] << 8);
        if (l.bits >= 24)
            v |= static_cast<DWORD>(p[2]) << 16;
        if (l.bits == 32)
            v |= static_cast<DWORD>(p[3]) << 24;
        o[0] = l.blue.of(v);
        o[1] = l.green.of(v);
        o[2] = l.red.of(v);
    }
}

// Expands RLE8 or RLE4 data a row at a time: emit(i, indices) for each row
// the data writes into, in rising order (i = 0 is the bottom row, untouched
// pixels 0); rows it never writes are not emitted. False for a run that
// leaves its row or the image, data that ends before the last row, or an
// emit that fails. One row of scratch: a short file may declare a huge
// picture with one end mark.
template <class Emit> bool expandRle(const std::vector<BYTE>& d, const Layout& l, Emit emit)
{
    const bool four = l.compression == kRle4;
    const long long w = l.width, h = l.height;
    std::vector<BYTE> row(static_cast<std::size_t>(w), 0);
    bool written = false;
    long long x = 0, y = 0;
    // Hands the current row on (if anything was written to it) before y moves.
    auto finishRow = [&] {
        if (!written)
            return true;
        written = false;
        const bool ok = emit(y, row.data());
        std::fill(row.begin(), row.end(), BYTE(0));
        return ok;
    };
    std::size_t pos = 0;
    for (;;) {
        if (pos + 2 > d.size())
            return finishRow() && y >= h; // no end mark: complete only when every row came
        const BYTE a = d[pos], b = d[pos + 1];
        pos += 2;
        if (a > 0) {
            if (y >= h || x + a > w)
                return false;
            BYTE* out = &row[static_cast<std::size_t>(x)];
            for (int i = 0; i < a; ++i)
                out[i] = four ? static_cast<BYTE>(i % 2 ? b & 0x0F : b >> 4) : b;
            x += a;
            written = true;
        } else if (b == 0) {
            if (!finishRow())
                return false;
            x = 0;
            if (++y > h)
                return false;
        } else if (b == 1) {
            return finishRow();
        } else if (b == 2) {
            if (pos + 2 > d.size())
                return false;
            const BYTE dy = d[pos + 1];
            if (dy && !finishRow())
                return false;
            x += d[pos];
            y += dy;
            pos += 2;
            if (x > w || y > h)
                return false;
        } else {
            const std::size_t bytes = four ? (b + 1u) / 2 : b;
            if (y >= h || x + b > w || pos + bytes > d.size())
                return false;
            BYTE* out = &row[static_cast<std::size_t>(x)];
            for (int i = 0; i < b; ++i)
                out[i] = four ? static_cast<BYTE>(i % 2 ? d[pos + i / 2] & 0x0F : d[pos + i / 2] >> 4) : d[pos + i];
            x += b;
            pos += bytes + (bytes & 1); // runs end on a 16-bit boundary
            written = true;
        }
    }
}

// The palette of an indexed file, in its own entry size; false when the file ends first.
bool readPalette(TyxFile& file, const Layout& l, std::vector<RGBQUAD>& palette)
{
    std::vector<BYTE> raw(static_cast<std::size_t>(l.colours) * l.entryBytes);
    if (!file.Seek(static_cast<long>(l.paletteAt)) ||
        (!raw.empty() && file.Read(raw.data(), static_cast<unsigned>(raw.size())) != raw.size()))
        return false;
    palette.resize(l.colours);
    for (unsigned i = 0; i < l.colours; ++i)
        std::memcpy(&palette[i], &raw[i * l.entryBytes], l.entryBytes);
    return true;
}

// Image row y (0 = top) in the block, whose rows are stored bottom-up.
class BlockRows {
public:
    BlockRows(void* block, const Layout& l, int bitCount)
        : m_pixels(MemData(block) + (bitCount == 8 ? 40 + 1024 : 40)), m_height(l.height),
          m_stride(DibStride(l.width, bitCount))
    {
    }
    BYTE* operator()(long long y) const { return m_pixels + (m_height - 1 - y) * m_stride; }
    long long Stride() const { return m_stride; }

private:
    BYTE* m_pixels;
    long long m_height;
    long long m_stride;
};

// The rows of an RLE file, whose data (at most `available` bytes) follows at
// the current position.
bool readRleRows(TyxFile& file, const Layout& l, int bitCount, const std::vector<RGBQUAD>& palette,
                 unsigned long available, const BlockRows& rowOut)
{
    // A valid stream needs at most two bytes a pixel and a few a row; more is never read.
    const unsigned long long bound = 2ull * l.width * l.height + 4ull * l.height + 4;
    std::vector<BYTE> data(static_cast<std::size_t>(available < bound ? available : bound));
    if (!(data.empty() || file.Read(data.data(), static_cast<unsigned>(data.size())) == data.size()))
        return false;
    // Rows the data never writes hold colour 0. The block is zero already,
    // so they are written only where that colour is not a zero byte.
    const bool zeroIsBlank =
        bitCount == 8 || (palette[0].rgbBlue == 0 && palette[0].rgbGreen == 0 && palette[0].rgbRed == 0);
    std::vector<BYTE> blank(zeroIsBlank ? 0 : static_cast<std::size_t>(l.width), 0);
    std::vector<BYTE> blankRow;
    if (!zeroIsBlank) {
        blankRow.resize(static_cast<std::size_t>(rowOut.Stride()), 0);
        putIndices(blankRow.data(), bitCount, blank.data(), l.width, palette);
    }
    long long next = 0; // the lowest row not yet written
    auto fillTo = [&](long long end) {
        for (; !zeroIsBlank && next < end; ++next)
            std::memcpy(rowOut(l.height - 1 - next), blankRow.data(), blankRow.size());
        next = end;
    };
    const bool ok = expandRle(data, l, [&](long long i, const BYTE* indices) {
        fillTo(i);
        next = i + 1;
        return putIndices(rowOut(l.height - 1 - i), bitCount, indices, l.width, palette);
    });
    if (ok)
        fillTo(l.height);
    return ok;
}

// The rows of an uncompressed file, srcStride bytes each, at the current position.
bool readPlainRows(TyxFile& file, const Layout& l, int bitCount, const std::vector<RGBQUAD>& palette,
                   long long srcStride, const BlockRows& rowOut)
{
    const bool indexed = l.bits <= 8;
    std::vector<BYTE> index(static_cast<std::size_t>(l.width));
    // Rows stored as the block holds them (the library's own files) are read in place.
    const bool asStored = (bitCount == 8 && l.bits == 8 && l.colours == 256) ||
                          (bitCount == 24 && l.bits == 24 && l.compression == kRgb);
    std::vector<BYTE> row(asStored ? 0 : static_cast<std::size_t>(srcStride));
    bool ok = true;
    for (long long i = 0; ok && i < l.height; ++i) {
        const long long y = l.topDown ? i : l.height - 1 - i;
        BYTE* into = asStored ? rowOut(y) : row.data();
        ok = file.Read(into, static_cast<unsigned>(srcStride)) == static_cast<unsigned>(srcStride);
        if (!ok || asStored)
            continue;
        if (indexed) {
            unpackIndices(row.data(), l.bits, l.width, index.data());
            ok = putIndices(rowOut(y), bitCount, index.data(), l.width, palette);
        } else {
            unpackColours(row.data(), l, l.width, rowOut(y));
        }
    }
    return ok;
}

} // namespace

BmpVerdict DecodeBmp(TyxFile& file, int bitCount, void*& block)
{
    block = nullptr;
    const unsigned long fileSize = file.GetFileSize();
    unsigned char fh[kFileHeaderBytes] = {};
    if (file.Read(fh, kFileHeaderBytes) != kFileHeaderBytes || fh[0] != 'B' || fh[1] != 'M')
        return BmpVerdict::NotBmp;
    const unsigned long offBits = GetU32(fh + 10);
    Layout l;
    if (!readLayout(file, fileSize, offBits, l))
        return BmpVerdict::Refused;
    const bool indexed = l.bits <= 8;
    if (bitCount == 8 && !indexed)
        return BmpVerdict::Refused;
    std::vector<RGBQUAD> palette;
    if (indexed && !readPalette(file, l, palette))
        return BmpVerdict::Refused;
    const long long srcStride = DibStride(l.width, l.bits);
    const unsigned long available = fileSize - offBits;
    const bool rle = l.compression == kRle8 || l.compression == kRle4;
    // Uncompressed rows must all be in the file before anything is allocated.
    if (!rle && static_cast<unsigned long long>(srcStride) * static_cast<unsigned long long>(l.height) > available)
        return BmpVerdict::Refused;

    void* out = newBlock(l, bitCount, palette);
    if (!out)
        return BmpVerdict::TooLarge;
    bool ok = false;
    try {
        const BlockRows rowOut(out, l, bitCount);
        ok = file.Seek(static_cast<long>(offBits)) != 0 &&
             (rle ? readRleRows(file, l, bitCount, palette, available, rowOut)
                  : readPlainRows(file, l, bitCount, palette, srcStride, rowOut));
    } catch (const std::bad_alloc&) {
        // The rows' scratch (a row, or the compressed data) did not fit besides the block.
        MemFree(out);
        return BmpVerdict::TooLarge;
    }
    if (!ok) {
        MemFree(out);
        return BmpVerdict::Refused;
    }
    block = out;
    return BmpVerdict::Read;
}

} // namespace quol::fmt
