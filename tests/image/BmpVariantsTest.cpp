// BMP files of every common kind, as today's tools and older ones write them,
// read by both image classes and compared with what they are meant to hold
// and with what a standard imaging library (Pillow) reads from them; broken
// ones are refused with the BMP error and never read past their data.
#include "BmpBuilder.h"
#include "ImageTestUtil.h"

#include <array>
#include <random>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace imgtest;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A picture as it is meant to be: palette indices or colours, top row first.
struct Picture {
    // At 13 pixels most depths need row padding: 8 bits take 13 bytes of a 16-byte row, 24 bits
    // take 39 of 40. At 32 bits the row is 52 bytes and has none.
    int w = 13, h = 5;
    std::vector<Rgb> palette;  // empty for colour pictures
    std::vector<int> index;    // palette pictures
    std::vector<Rgb> colour;   // colour pictures
    Rgb at(int x, int y) const
    {
        // An empty palette marks a colour picture, so Build has to fill exactly one of index and
        // colour. The coordinates are not checked.
        return palette.empty() ? colour[static_cast<std::size_t>(y * w + x)] : palette[static_cast<std::size_t>(index[y * w + x])];
    }
};

// One step of an RLE stream.
struct RleOp {
    enum Kind { Run, Absolute, EndOfLine, Delta, EndOfBitmap } kind = Run;
    int count = 0;
    // In RLE4 the high nibble is the first pixel of the run and the two alternate: 0x12 over five
    // pixels gives 1, 2, 1, 2, 1.
    int value = 0;            // Run: the byte (RLE4: two nibbles)
    std::vector<int> values;  // Absolute: indices
    // Steps from the current position; dy counts rows in file order, so it moves up in the
    // picture.
    int dx = 0, dy = 0;
};

struct Variant {
    std::string name;
    // Decides the layout Build writes: 12 has 16-bit sizes and three-byte palette entries, 16
    // stops after the bit count, and from 52 on the masks lie inside the header.
    unsigned headerSize = 40;
    int bits = 8;
    unsigned compression = 0;
    bool topDown = false;
    int colours = 0;                         // palette entries (0: all for the depth)
    // Build reads these when compression is 3; for uncompressed colour it puts in the default
    // masks itself.
    std::array<std::uint32_t, 3> masks{};    // bit fields: red, green, blue
    // A non-empty list makes Build write a stream instead of plain rows. Compression must be set
    // to match: 2 packs nibbles, other values whole bytes.
    std::vector<RleOp> rle;                  // RLE streams
    bool pillow = true;                      // whether Pillow 9 reads this kind
};

// Appends v with its low byte first, whereas PutLE overwrites bytes that are already there.
void Put(std::string& s, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Counts the set bits wherever they stand, so a mask with a gap such as 0xF0F0 has width 8 too.
int Width(std::uint32_t mask)
{
    int n = 0;
    for (; mask; mask >>= 1)
        n += mask & 1;
    return n;
}
// Counts the zero bits below the lowest set one: 0x7E0 gives 5. The test for a zero mask ends the
// loop, which would otherwise run forever.
int Shift(std::uint32_t mask)
{
    int n = 0;
    for (; mask && !(mask & 1); mask >>= 1)
        ++n;
    return n;
}

// The bytes of the variant and, in `p`, the picture they hold.
std::string Build(const Variant& v, Picture& p)
{
    const bool palette = v.bits <= 8;
    // 0 for colour pictures, which then get no palette; otherwise the given count or the full 2,
    // 4, 16 or 256.
    const int n = v.colours ? v.colours : (palette ? 1 << v.bits : 0);
    // Entries are appended, as are the pixels further down, so p must come in fresh. Entry 1 is
    // (60, 151, 229).
    for (int i = 0; i < n; ++i)
        p.palette.push_back({(i * 53 + 7) & 255, (i * 101 + 50) & 255, (i * 29 + 200) & 255});
    std::array<std::uint32_t, 3> masks = v.masks;
    // Uncompressed files carry no masks, so the fixed layouts are used here: 5-5-5 for 16 bits,
    // one byte per colour for 24 and 32.
    if (!palette && v.compression == 0)
        masks = v.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x3E0, 0x1F}
                             : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};

    // Pixels: the picture, then the stored rows.
    std::string pixels;
    if (!v.rle.empty()) {
        // Pixels the stream skips or never reaches keep index 0, and that is what the readers are
        // expected to return for them.
        p.index.assign(static_cast<std::size_t>(p.w * p.h), 0);
        const bool four = v.compression == 2;
        int x = 0, row = 0; // row in file order: the bottom row first
        // Tracks the picture while the stream is written. Positions outside it are dropped but x
        // still advances, so a deliberately broken stream, such as a run of 14 in a row of 13, can
        // be built without writing past the index vector.
        auto set = [&](int value) {
            if (row < p.h && x < p.w)
                p.index[static_cast<std::size_t>((p.h - 1 - row) * p.w + x)] = value;
            ++x;
        };
        for (const RleOp& op : v.rle) {
            switch (op.kind) {
            case RleOp::Run:
                pixels += static_cast<char>(op.count);
                pixels += static_cast<char>(op.value);
                for (int i = 0; i < op.count; ++i)
                    set(four ? (i % 2 ? op.value & 15 : op.value >> 4) : op.value);
                break;
            case RleOp::Absolute: {
                // A zero byte followed by the count. Counts 0, 1 and 2 are taken by the end of
                // line, end of bitmap and delta codes, so an absolute run needs at least three
                // values.
                pixels += '\0';
                pixels += static_cast<char>(op.values.size());
                std::string data;
                // RLE4 puts two indices in a byte, the first in the high nibble; the second is
                // ORed into the byte just added. An odd count leaves the last low nibble 0.
                for (std::size_t i = 0; i < op.values.size(); ++i) {
                    if (!four)
                        data += static_cast<char>(op.values[i]);
                    else if (i % 2 == 0)
                        data += static_cast<char>(op.values[i] << 4);
                    else
                        data.back() = static_cast<char>(data.back() | op.values[i]);
                    set(op.values[i]);
                }
                // Absolute data is padded to an even length so that the next code starts on a
                // two-byte boundary: 13 RLE8 indices take 14 bytes, 12 RLE4 indices take 6 and
                // need no padding.
                if (data.size() % 2)
                    data += '\0';
                pixels += data;
                break;
            }
            case RleOp::EndOfLine:
                // The length has to be given, since a string made from the bare literal would end
                // at its first zero byte.
                pixels += std::string("\0\0", 2);
                x = 0;
                ++row;
                break;
            case RleOp::Delta:
                pixels += std::string("\0\x02", 2);
                pixels += static_cast<char>(op.dx);
                pixels += static_cast<char>(op.dy);
                // Unlike the end of a line, a delta keeps the column and adds to it.
                x += op.dx;
                row += op.dy;
                break;
            case RleOp::EndOfBitmap:
                pixels += std::string("\0\x01", 2);
                break;
            }
        }
    } else {
        const long long stride = BmpStride(p.w, v.bits);
        // Rows start as zeros: the padding stays 0, and the palette branch can OR its pixels into
        // place.
        std::vector<std::string> rows(static_cast<std::size_t>(p.h), std::string(static_cast<std::size_t>(stride), '\0'));
        for (int y = 0; y < p.h; ++y) {
            std::string& r = rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < p.w; ++x) {
                if (palette) {
                    // The remainder by n keeps each index inside the palette, also when it has
                    // fewer entries than the depth allows.
                    const int i = (x * 7 + y * 3) % n;
                    p.index.push_back(i);
                    // Pixels fill a byte from the top bit down. At 4 bits, pixel 0 is shifted by 4
                    // and pixel 1 by 0; at 8 bits the shift is 0 throughout.
                    const int bit = x * v.bits;
                    r[static_cast<std::size_t>(bit / 8)] =
                        static_cast<char>(r[static_cast<std::size_t>(bit / 8)] | (i << (8 - v.bits - bit % 8)));
                } else {
                    const int c[3] = {(x * 19 + y * 41) & 255, (x * 5 + y * 77) & 255, (x * 97 + y * 13) & 255};
                    std::uint32_t word = 0;
                    int meant[3];
                    for (int k = 0; k < 3; ++k) {
                        const int width = Width(masks[k]);
                        // An all-zero mask has no field and reads as 0; going on would divide by a
                        // max of 0.
                        if (width == 0) {
                            meant[k] = 0;
                            continue;
                        }
                        const std::uint32_t max = (1u << width) - 1;
                        // Keeps the top bits of the eight-bit colour. The shift goes negative for
                        // more than eight bits, so masks must not be wider than that.
                        const std::uint32_t field = static_cast<std::uint32_t>(c[k]) >> (8 - width);
                        word |= field << Shift(masks[k]);
                        // The expected colour is the stored field scaled back to 0..255 and
                        // rounded down, not the one started from: 200 in five bits is stored as 25
                        // and meant as 25 * 255 / 31 = 205. The readers are compared exactly, so
                        // they have to round the same way.
                        meant[k] = static_cast<int>(field * 255 / max);
                    }
                    p.colour.push_back({meant[0], meant[1], meant[2]});
                    // Low byte first, so the default masks give blue, green, red; at 32 bits a
                    // byte outside the masks stays 0.
                    for (int b = 0; b < v.bits / 8; ++b)
                        r[static_cast<std::size_t>(x * (v.bits / 8) + b)] = static_cast<char>(word >> (8 * b));
                }
            }
        }
        // Stored from the bottom row up unless the file is top-down. p keeps the top row first
        // either way.
        for (int i = 0; i < p.h; ++i)
            pixels += rows[static_cast<std::size_t>(v.topDown ? i : p.h - 1 - i)];
    }

    // The header is put together after the pixels because it records their size.
    std::string info;
    if (v.headerSize == 12) {
        // This short form has no field for the compression or the number of colours, so a reader
        // has to derive the palette size from the depth.
        Put(info, 12, 4);
        Put(info, static_cast<std::uint64_t>(p.w), 2);
        Put(info, static_cast<std::uint64_t>(p.h), 2);
        Put(info, 1, 2);
        Put(info, static_cast<std::uint64_t>(v.bits), 2);
    } else {
        Put(info, v.headerSize, 4);
        Put(info, static_cast<std::uint32_t>(p.w), 4);
        // A negative height marks a top-down file: -5 is stored as 0xFFFFFFFB.
        Put(info, static_cast<std::uint32_t>(v.topDown ? -p.h : p.h), 4);
        Put(info, 1, 2);
        Put(info, static_cast<std::uint64_t>(v.bits), 2);
        if (v.headerSize >= 40) {
            Put(info, v.compression, 4);
            Put(info, pixels.size(), 4);
            Put(info, 2835, 4);
            Put(info, 2835, 4);
            Put(info, static_cast<std::uint64_t>(v.colours), 4);
            Put(info, 0, 4);
        }
        // Headers from 52 bytes on have room for the masks whether they are used or not; they are
        // zero unless compression is 3.
        if (v.headerSize >= 52)
            for (std::uint32_t m : v.compression == 3 ? v.masks : std::array<std::uint32_t, 3>{})
                Put(info, m, 4);
        // Fills the longer headers up with zeros. Nothing is cut off, since each size used here is
        // at least as long as what was written so far.
        info.resize(v.headerSize, '\0');
    }
    // With a 40-byte header the masks follow it instead of being part of it. They still count in
    // info.size(), so the rows start at 14 + 40 + 12 = 66.
    if (v.headerSize == 40 && v.compression == 3)
        for (std::uint32_t m : v.masks)
            Put(info, m, 4);
    // Palette entries are stored blue first, with a fourth zero byte except after the 12-byte
    // header.
    for (const Rgb& c : p.palette) {
        info += static_cast<char>(c.b);
        info += static_cast<char>(c.g);
        info += static_cast<char>(c.r);
        if (v.headerSize != 12)
            info += '\0';
    }
    std::string file = "BM";
    Put(file, 14 + info.size() + pixels.size(), 4);
    Put(file, 0, 4);
    // The offset of the rows, after the 14-byte file header, the info header, any masks and the
    // palette: 14 + 40 + 1024 = 1078 for a full 8-bit palette. Tests read it back from byte 10.
    Put(file, 14 + info.size(), 4);
    return file + info + pixels;
}

RleOp Op(RleOp::Kind kind)
{
    RleOp op;
    op.kind = kind;
    return op;
}

// The RLE streams of the tests, 13 x 5 pixels: runs, absolute runs (even and
// odd), a delta that skips pixels, rows ended early, the end mark.
std::vector<RleOp> Rle8(int colours, bool withDelta)
{
    auto abs = [](std::vector<int> v) { RleOp op = Op(RleOp::Absolute); op.values = std::move(v); return op; };
    auto run = [](int n, int value) { RleOp op = Op(RleOp::Run); op.count = n; op.value = value; return op; };
    RleOp eol = Op(RleOp::EndOfLine), eob = Op(RleOp::EndOfBitmap), delta = Op(RleOp::Delta);
    delta.dx = 2;
    delta.dy = 1;
    // The highest valid index. The fixed indices below go up to 12, so colours must be at least
    // 13.
    const int c = colours - 1;
    // The first row is full, 5 + 8 pixels; the second gets three pixels before the two forms part.
    std::vector<RleOp> ops = {run(5, 1), abs({2, 3, 4, 5, 6, 7, 8, 9}), eol, run(3, 10 % colours)};
    // The delta goes from column 3 of the second row to column 5 of the third, where a run of 8
    // reaches the row's end exactly. Both forms end with the next row about to start.
    if (withDelta)
        ops.insert(ops.end(), {delta, run(8, c), eol});
    else
        ops.insert(ops.end(), {eol, run(13, c), eol}); // a row ended early
    // Thirteen indices give the odd absolute run, with its padding byte. The last row needs no end
    // of line, as the end mark follows directly.
    ops.insert(ops.end(), {abs({c, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), eol, run(13, c / 2), eob});
    return ops;
}

std::vector<RleOp> Rle4(bool withDelta)
{
    auto abs = [](std::vector<int> v) { RleOp op = Op(RleOp::Absolute); op.values = std::move(v); return op; };
    auto run = [](int n, int value) { RleOp op = Op(RleOp::Run); op.count = n; op.value = value; return op; };
    RleOp eol = Op(RleOp::EndOfLine), eob = Op(RleOp::EndOfBitmap), delta = Op(RleOp::Delta);
    delta.dx = 2;
    delta.dy = 1;
    // The run of three pixels ends on the high nibble: A, B, A.
    std::vector<RleOp> ops = {run(5, 0x12), abs({3, 4, 5, 6, 7, 8, 9, 10}), eol, run(3, 0xAB)};
    if (withDelta)
        ops.insert(ops.end(), {delta, run(8, 0xCD), eol});
    else
        ops.insert(ops.end(), {eol, run(13, 0xCD), eol});
    // Twelve indices and a run of one fill the row. That run uses just the high nibble of 0xF0, so
    // its pixel is 15.
    ops.insert(ops.end(), {abs({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4}), run(1, 0xF0), eol, run(13, 0x77), eob});
    return ops;
}

std::vector<Variant> GoodVariants()
{
    std::vector<Variant> out;
    // Sets the common fields first and then lets the callback change the rest, so a callback can
    // also override them.
    auto add = [&](const char* name, unsigned header, int bits, unsigned compression, auto&& more) {
        Variant x;
        x.name = name;
        x.headerSize = header;
        x.bits = bits;
        x.compression = compression;
        more(x);
        out.push_back(x);
    };
    auto none = [](Variant&) {};
    add("OS/2 1.x, 1 bit", 12, 1, 0, none);
    add("OS/2 1.x, 4 bits", 12, 4, 0, none);
    add("OS/2 1.x, 8 bits", 12, 8, 0, none);
    add("OS/2 2.x short header, 8 bits", 16, 8, 0, [](Variant& x) { x.pillow = false; });
    add("OS/2 2.x, 4 bits", 64, 4, 0, none);
    add("1 bit", 40, 1, 0, none);
    add("2 bits", 40, 2, 0, [](Variant& x) { x.pillow = false; });
    add("4 bits", 40, 4, 0, none);
    // With fewer colours than the depth allows, the rows start earlier: 14 + 40 + 11 * 4 = 98. A
    // reader that assumed 16 entries would take pixels for colours.
    add("4 bits, 11 colours", 40, 4, 0, [](Variant& x) { x.colours = 11; });
    add("8 bits, 20 colours", 40, 8, 0, [](Variant& x) { x.colours = 20; });
    add("8 bits top-down", 40, 8, 0, [](Variant& x) { x.topDown = true; });
    add("4 bits top-down, version 5", 124, 4, 0, [](Variant& x) { x.topDown = true; });
    add("8 bits, version 2", 52, 8, 0, [](Variant& x) { x.pillow = false; });
    add("8 bits, version 3", 56, 8, 0, [](Variant& x) { x.pillow = false; });
    add("8 bits, version 4", 108, 8, 0, none);
    add("8 bits, version 5", 124, 8, 0, none);
    // Pillow 9 misreads the delta of RLE streams (it takes the next two bytes
    // as well): the streams with one are checked against what they hold only.
    add("RLE8", 40, 8, 1, [](Variant& x) { x.rle = Rle8(256, false); });
    add("RLE8 with a delta", 40, 8, 1, [](Variant& x) { x.rle = Rle8(256, true); x.pillow = false; });
    add("RLE8, 30 colours", 40, 8, 1, [](Variant& x) { x.colours = 30; x.rle = Rle8(30, false); });
    add("RLE4", 40, 4, 2, [](Variant& x) { x.rle = Rle4(false); });
    add("RLE4, version 5", 124, 4, 2, [](Variant& x) { x.rle = Rle4(false); });
    add("RLE4 with a delta", 40, 4, 2, [](Variant& x) { x.rle = Rle4(true); x.pillow = false; });
    // Whole rows the stream never writes: skipped by a delta, after an early end mark.
    add("RLE8 skipping rows, ended early", 40, 8, 1, [](Variant& x) {
        RleOp run = Op(RleOp::Run), rest = Op(RleOp::Run), down = Op(RleOp::Delta);
        run.count = 5;
        run.value = 1;
        rest.count = 3;
        rest.value = 2;
        down.dx = 1;
        down.dy = 2;
        // Five pixels in the bottom row, then the delta leads from column 5 to column 6 two rows
        // up, where three more follow. The other three rows stay 0. The end mark makes this valid,
        // whereas BrokenFilesAreRefused expects a stream that just stops too early to fail.
        x.rle = {run, down, rest, Op(RleOp::EndOfBitmap)};
        x.pillow = false;
    });
    add("16 bits", 40, 16, 0, none);
    add("16 bits, 5-6-5 fields", 40, 16, 3, [](Variant& x) { x.masks = {0xF800, 0x7E0, 0x1F}; });
    add("16 bits, 5-5-5 fields, version 5", 124, 16, 3, [](Variant& x) { x.masks = {0x7C00, 0x3E0, 0x1F}; });
    add("16 bits, 5-6-5 fields, version 2", 52, 16, 3, [](Variant& x) { x.masks = {0xF800, 0x7E0, 0x1F}; x.pillow = false; });
    // The top four bits belong to no field. Four bits scale by 17, so 200 is stored as 12 and read
    // as 204.
    add("16 bits, 4-4-4 fields", 40, 16, 3, [](Variant& x) { x.masks = {0xF00, 0xF0, 0xF}; x.pillow = false; });
    add("24 bits top-down", 40, 24, 0, [](Variant& x) { x.topDown = true; });
    add("24 bits, version 5", 124, 24, 0, none);
    add("32 bits", 40, 32, 0, none);
    add("32 bits, fields", 40, 32, 3, [](Variant& x) { x.masks = {0xFF0000, 0xFF00, 0xFF}; });
    // The unused byte comes first in the file here and red last, so a reader that ignores the
    // masks gets wrong colours.
    add("32 bits, fields XBGR, version 4", 108, 32, 3, [](Variant& x) { x.masks = {0xFF000000, 0xFF0000, 0xFF00}; });
    add("32 bits, fields, version 3", 56, 32, 3, [](Variant& x) { x.masks = {0xFF0000, 0xFF00, 0xFF}; x.pillow = false; });
    add("32 bits top-down", 40, 32, 0, [](Variant& x) { x.topDown = true; });
    return out;
}

// For every file: width, height and R G B of every pixel from the top; "-" when Pillow refuses it.
const char* kDumpAll = "import sys\n"
                       "from PIL import Image\n"
                       "for name in sys.argv[1:]:\n"
                       "    try:\n"
                       "        im = Image.open(name).convert(\"RGB\")\n"
                       "        print(im.size[0], im.size[1], \" \".join(\"%d %d %d\" % p for p in im.getdata()))\n"
                       "    except Exception as e:\n"
                       "        print(\"-\")\n";

TEST(BmpVariants, BothClassesReadWhatTheFileHolds)
{
    ReportScope on(1);
    TempDir dir;
    const std::vector<Variant> variants = GoodVariants();
    std::vector<Picture> pictures(variants.size());
    std::vector<std::string> files;
    // The files are all written up front because Pillow gets every name in one call later. Files,
    // pictures and variants share their index.
    for (std::size_t i = 0; i < variants.size(); ++i) {
        files.push_back(dir.file("v" + std::to_string(i) + ".bmp"));
        WriteAll(files.back(), Build(variants[i], pictures[i]));
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(variants[i].name);
        const Picture& p = pictures[i];
        TyxDIBitmap24 rgb;
        ASSERT_EQ(rgb.ReadBmp(files[i].c_str()), 1);
        ASSERT_EQ(rgb.getSize().cx, p.w);
        ASSERT_EQ(rgb.getSize().cy, p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const RGBTRIPLE q = rgb.GetPixel(x, y);
                // Asserting stops at the first wrong pixel instead of reporting each one of the
                // picture.
                ASSERT_EQ((Rgb{q.rgbtRed, q.rgbtGreen, q.rgbtBlue}), p.at(x, y)) << x << ", " << y;
            }
        // The 8-bit class takes no colour files. It must throw and also give up the 2 x 2 image it
        // held, which the null handle shows.
        if (p.palette.empty()) {
            TyxDIBitmap grey(2, 2);
            ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { grey.ReadBmp(files[i].c_str()); });
            EXPECT_EQ(grey.GetHandle(), nullptr);
            continue;
        }
        // The 8-bit image gets the indices and the palette, filled up with the grey ramp.
        TyxDIBitmap grey;
        ASSERT_EQ(grey.ReadBmp(files[i].c_str()), 1);
        ASSERT_EQ(grey.getSize().cx, p.w);
        ASSERT_EQ(grey.getSize().cy, p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                ASSERT_EQ(grey.GetPixel(x, y), p.index[static_cast<std::size_t>(y * p.w + x)]) << x << ", " << y;
        for (int k = 0; k < 256; ++k) {
            BYTE r, g, b;
            grey.GetPalIndexRGB(k, r, g, b);
            // Past the file's own palette, entry k must be the grey (k, k, k): with 11 colours,
            // entry 11 is (11, 11, 11).
            const Rgb want = k < static_cast<int>(p.palette.size()) ? p.palette[static_cast<std::size_t>(k)] : Rgb{k, k, k};
            ASSERT_EQ((Rgb{r, g, b}), want) << "colour " << k;
        }
        // What the library writes stays its own 8-bit file.
        ASSERT_EQ(grey.WriteBmp(dir.file("again.bmp").c_str()), 1);
        // 1078 bytes of headers and full palette plus five rows of 13 pixels padded to 16,
        // whatever depth the source had.
        EXPECT_EQ(ReadAll(dir.file("again.bmp")).size(), 1078u + 16 * 5);
    }

    // Placed after the checks above, so those have run even where the test ends up skipped.
    if (PythonWithPillow().empty())
        GTEST_SKIP() << "Pillow is not installed: the pictures were checked against what the files hold only";
    // The names go to the command line unquoted, so the path of the temporary directory must not
    // contain spaces.
    std::string args;
    for (const std::string& f : files)
        args += " " + f;
    // The script stands in single quotes and therefore must not contain one. Its errors go to the
    // same stream, where a failed assertion can show them.
    std::istringstream dump(CommandOutput(PythonWithPillow() + " -c '" + kDumpAll + "'" + args + " 2>&1", false));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(variants[i].name);
        std::string line;
        // The script prints one line per file in argument order. The line must be taken before the
        // variant is skipped, or the later ones would be compared with the wrong picture.
        ASSERT_TRUE(std::getline(dump, line));
        if (!variants[i].pillow)
            continue;
        std::istringstream in(line);
        int w = 0, h = 0;
        // The "-" of a refused file does not parse as a number, so a refusal fails here.
        ASSERT_TRUE(in >> w >> h) << line;
        const Picture& p = pictures[i];
        ASSERT_EQ(w, p.w);
        ASSERT_EQ(h, p.h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb c{};
                in >> c.r >> c.g >> c.b;
                ASSERT_EQ(c, p.at(x, y)) << "Pillow reads " << x << ", " << y << " otherwise";
            }
    }
}

TEST(BmpVariants, BrokenFilesAreRefused)
{
    auto run = [](int n, int value) { RleOp op = Op(RleOp::Run); op.count = n; op.value = value; return op; };
    auto abs = [](int n) { RleOp op = Op(RleOp::Absolute); op.values.assign(static_cast<std::size_t>(n), 1); return op; };
    RleOp eol = Op(RleOp::EndOfLine), eob = Op(RleOp::EndOfBitmap), far = Op(RleOp::Delta);
    // Nine rows up leaves a picture of five rows.
    far.dy = 9;
    auto variant = [](int bits, unsigned compression, std::vector<RleOp> rle = {}) {
        Variant v;
        v.bits = bits;
        v.compression = compression;
        v.rle = std::move(rle);
        return v;
    };
    // The picture is thrown away, since a refused file has no pixels to compare.
    auto file = [](const Variant& v) { Picture p; return Build(v, p); };
    auto pixelAt = [](const std::string& bytes) { return static_cast<std::size_t>(U32At(bytes, 10)); };
    // Takes the bytes by value, so one good file can serve several cases.
    auto patched = [](std::string bytes, std::size_t at, std::uint64_t value, int n) {
        PutLE(bytes, at, value, n);
        return bytes;
    };
    // Cut eight bytes into its stream, this keeps the first run, the two bytes that open the
    // absolute run and four of its eight indices.
    const std::string rle8 = file(variant(8, 1, Rle8(256, false)));
    // Valid indices are 0 to 15, so a patched 20 must be refused. Its palette takes 64 bytes;
    // moving the row offset to 54 + 40 makes the rows start after ten of the sixteen entries.
    const std::string few = [&] { Variant v = variant(8, 0); v.colours = 16; return file(v); }();
    // Patching the first byte to 0xC0 makes the first pixel 12, beyond the ten colours, and the
    // second 0.
    const std::string ten = [&] { Variant v = variant(4, 0); v.colours = 10; return file(v); }();
    // A row takes four bytes, of which 13 pixels use two. The byte cut off at the end is padding,
    // and the file must be refused all the same.
    const std::string bits1 = file(variant(1, 0));
    // The patches go to fixed places in the file: 10 is the offset of the rows, 18 the width, 22
    // the height, 28 the bits per pixel and 30 the compression.
    const std::string bits24 = file(variant(24, 0));
    // The header would end at byte 14 + 124 = 138; the case keeps 100 bytes.
    const std::string v5 = [&] { Variant v = variant(24, 0); v.headerSize = 124; return file(v); }();
    // In this 64-byte header compression 3 must not be taken for bit fields, as it is with the
    // other headers.
    const std::string os2 = [&] { Variant v = variant(8, 0); v.headerSize = 64; return file(v); }();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"RLE8 run past the end of its row", file(variant(8, 1, {run(14, 1), eob}))},
        {"RLE8 delta out of the image", file(variant(8, 1, {run(1, 1), far, run(1, 1), eob}))},
        {"RLE8 stream ending before the last row", file(variant(8, 1, {run(13, 1), eol, run(13, 1), eol}))},
        {"RLE8 absolute run cut by the end of the file", rle8.substr(0, pixelAt(rle8) + 8)},
        {"RLE8 absolute run past its row", file(variant(8, 1, {run(1, 1), abs(13), eob}))},
        {"RLE4 absolute run past its row", file(variant(4, 2, {abs(14), eob}))},
        {"RLE8 index beyond the palette", [&] { Variant v = variant(8, 1, {run(2, 40), eob}); v.colours = 30; return file(v); }()},
        {"index beyond a palette of 16", patched(few, pixelAt(few) + 3, 20, 1)},
        {"4-bit index beyond a palette of 10", patched(ten, pixelAt(ten), 0xC0, 1)},
        {"top-down RLE", patched(rle8, 22, static_cast<std::uint32_t>(-5), 4)},
        {"RLE8 on 24 bits", patched(bits24, 30, 1, 4)},
        {"1 bit, a row byte missing", bits1.substr(0, bits1.size() - 1)},
        {"palette running into the rows", patched(few, 10, 54 + 40, 4)},
        {"rows starting past the end", patched(bits24, 10, bits24.size() + 2, 4)},
        {"width beyond the rows", patched(bits24, 18, 1000, 4)},
        {"height beyond the rows", patched(bits24, 22, 70000, 4)},
        {"version 5 header cut short", v5.substr(0, 100)},
        {"bit fields not in one run", [&] { Variant v = variant(16, 3); v.masks = {0xF0F0, 0x0F00, 0x000F}; return file(v); }()},
        {"bit fields all zero", [&] { Variant v = variant(32, 3); v.masks = {0, 0, 0}; return file(v); }()},
        {"OS/2 2.x Huffman", patched(os2, 30, 3, 4)},
        {"no bits per pixel", patched(bits24, 28, 0, 2)},
        {"12 bits per pixel", patched(bits24, 28, 12, 2)},
    };
    TempDir dir;
    const std::string name = dir.file("kaputt.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(name, c.bytes);
        // Both objects start with an image, so the null handle and zero size afterwards show that
        // a failed read drops the old one.
        TyxDIBitmap24 rgb(2, 2);
        ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { rgb.ReadBmp(name.c_str()); });
        EXPECT_EQ(rgb.GetHandle(), nullptr);
        EXPECT_EQ(rgb.getSize().cx, 0);
        TyxDIBitmap grey(2, 2);
        ExpectError(20038, "TyxWorkbench::ReadBMP", [&] { grey.ReadBmp(name.c_str()); });
        EXPECT_EQ(grey.GetHandle(), nullptr);
        EXPECT_EQ(grey.getSize().cy, 0);
    }
}

// The block holds the image and nothing of what follows it in the file.
TEST(BmpVariants, TrailingBytesAreNotKept)
{
    ReportScope on(1);
    TempDir dir;
    const std::string name = dir.file("lang.bmp");
    // Three megabytes, far more than the image itself, so a block that kept them would stand out.
    const std::string tail(3 << 20, 'x');
    Picture p8, p24, prle;
    Variant v8, v24, vrle;
    v24.bits = 24;
    vrle.compression = 1;
    vrle.rle = Rle8(256, false);
    WriteAll(name, Build(v8, p8) + tail);
    TyxDIBitmap grey;
    ASSERT_EQ(grey.ReadBmp(name.c_str()), 1);
    // 40 bytes of header, 256 palette entries of four bytes and five rows of 16: 1144 bytes.
    EXPECT_EQ(quol::MemSize(grey.GetHandle()), 1064u + 16 * 5);
    WriteAll(name, Build(vrle, prle) + tail);
    ASSERT_EQ(grey.ReadBmp(name.c_str()), 1);
    // The same size as for the plain file: the block holds the unpacked rows, not the stream.
    EXPECT_EQ(quol::MemSize(grey.GetHandle()), 1064u + 16 * 5);
    WriteAll(name, Build(v24, p24) + tail);
    TyxDIBitmap24 rgb;
    ASSERT_EQ(rgb.ReadBmp(name.c_str()), 1);
    // No palette here, and each row is 39 bytes padded to 40.
    EXPECT_EQ(quol::MemSize(rgb.GetHandle()), 40u + 40 * 5);
}

// A short RLE file may declare a huge picture and end at once: the rows it
// never writes cost no memory (the block is zero, colour 0 of an 8-bit
// image is the byte 0), and the rows it writes are there.
TEST(BmpVariants, ShortRleFileOfAHugePictureTakesMemoryOnlyForItsRows)
{
    ReportScope on(1);
    TempDir dir;
    RleOp run = Op(RleOp::Run);
    run.count = 5;
    run.value = 9;
    Variant v;
    v.compression = 1;
    v.rle = {run, Op(RleOp::EndOfBitmap)};
    Picture p;
    // Built as 13 x 5 and then given a new size in its header. p no longer describes the file, so
    // the pixels are checked by hand below.
    std::string bytes = Build(v, p);
    const int w = 16000, h = 16000; // 256 MB of pixels
    PutLE(bytes, 18, w, 4);
    PutLE(bytes, 22, h, 4);
    WriteAll(dir.file("huge.bmp"), bytes);
    auto residentKb = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return 0L;
    };
    const long before = residentKb();
    TyxDIBitmap grey;
    ASSERT_EQ(grey.ReadBmp(dir.file("huge.bmp").c_str()), 1);
    // Taken before the pixels are looked at, so that it covers the reading alone.
    const long grown = residentKb() - before;
    ASSERT_EQ(grey.getSize().cx, w);
    ASSERT_EQ(grey.getSize().cy, h);
    // The first stored row is the bottom one, so the run of five shows at y = h - 1; columns 5 and
    // 6 were never written.
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(grey.GetPixel(x, h - 1), x < 5 ? 9 : 0) << x;
    EXPECT_EQ(grey.GetPixel(0, 0), 0);
    EXPECT_EQ(grey.GetPixel(w - 1, h / 2), 0);
    // 64 MB, about a quarter of what the pixels would take if every row were touched.
    EXPECT_LT(grown, 64 * 1024) << "kB resident after reading";
}

// Every kind damaged at random (headers, palette, rows, length): each read
// either succeeds with a consistent image or is refused; under the sanitizers
// this shows that no reader looks past the data.
TEST(BmpVariants, RandomDamageOfEveryKind)
{
    ReportScope on(1);
    TempDir dir;
    const std::string name = dir.file("beschaedigt.bmp");
    std::mt19937 rng(20261222); // fixed: the same files in every run
    for (const Variant& v : GoodVariants()) {
        Picture p;
        const std::string valid = Build(v, p);
        for (int round = 0; round < 40; ++round) {
            std::string bytes = valid;
            // One to four bytes are overwritten. A new byte can equal the old one or hit a pixel,
            // so some files stay readable and no particular outcome is expected.
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e)
                bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xFF);
            // About one file in three is also cut, to anything from nothing up to one byte short.
            if (rng() % 3 == 0)
                bytes.resize(rng() % bytes.size());
            WriteAll(name, bytes);
            TyxDIBitmap grey(2, 2);
            TyxDIBitmap24 rgb(2, 2);
            // Each class reads in a try block of its own, so a refusal by the first does not keep
            // the second from reading. An exception of another type is not caught and fails the
            // test.
            for (int cls = 0; cls < 2; ++cls) {
                try {
                    if (cls == 0)
                        grey.ReadBmp(name.c_str());
                    else
                        rgb.ReadBmp(name.c_str());
                } catch (TyxException&) {
                }
            }
            // Holds after a refusal as well, where the size is expected to be 0.
            for (SIZE s : {grey.getSize(), rgb.getSize()}) {
                EXPECT_GE(s.cx, 0);
                EXPECT_GE(s.cy, 0);
            }
            // A null handle means the file was refused. Otherwise the block must have room for
            // header, palette and each row of the size reported; the cast keeps the product from
            // being computed in int.
            if (grey.GetHandle()) {
                EXPECT_GE(quol::MemSize(grey.GetHandle()),
                          1064u + static_cast<std::size_t>(grey.GetStride()) * grey.getSize().cy);
            }
            if (rgb.GetHandle()) {
                EXPECT_GE(quol::MemSize(rgb.GetHandle()), 40u + static_cast<std::size_t>(rgb.GetStride()) * rgb.getSize().cy);
            }
        }
    }
}

} // namespace
