// BMP, PIC, ASC, ASW and PAL files of the 8-bit image.
#include "DibBlock.h"
#include "FormatIo.h"
#include "TyxApplication.h"
#include "TyxDIBitmap.h"
#include "TyxImgTemp.h"

#include <climits>
#include <cstring>
#include <string>

using namespace quol::fmt;

namespace {

TyxApplication& app() { return LibraryApplication(); }

constexpr std::size_t kPalLineChars = 127;

// ASW ruler numbers: fixed four columns for up to three digits.
void appendRulerNumber(std::string& out, long n)
{
    // 7 becomes three blanks and the digit, 42 two blanks, 255 one. From 1000 on one blank still
    // stays in front, so neighbouring numbers stay apart although the column widens to five.
    out += n >= 100 ? " " : n >= 10 ? "  " : "   ";
    out += std::to_string(n);
}

} // namespace

// The shared reader works on the fields that dibImage() hands over; the message passed along is
// the one worded for this depth, as the 24-bit class passes its own.
int TyxDIBitmap::ReadBmp(const char* name)
{
    return ReadBmpImage(dibImage(), name, "Es sind nur unkomprimierte Graustufen-Bitmaps erlaubt!");
}

int TyxDIBitmap::WriteBmp(const char* name) { return WriteBmpImage(dibImage(), name); }

// A PIC file is a 16-bit width, a 16-bit height and then the bare pixel bytes row by row from y =
// 0, without padding: 3 x 2 pixels take 4 + 6 = 10 bytes. Bytes beyond that are ignored.
int TyxDIBitmap::ReadPic(const char* name)
{
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_PIC, "rb", true))
        return 0;
    unsigned char size[4] = {};
    const unsigned long fileSize = file.GetFileSize();
    if (file.Read(size, 4) != 4) {
        app().Error(kFormatError, "TyxDIBitmap::ReadPic");
        return 0;
    }
    // Each size is at most 65535, so 4 + width * height is at most 4294836229 and fits even a
    // 32-bit unsigned long.
    const int width = static_cast<int>(GetU16(size));
    const int height = static_cast<int>(GetU16(size + 2));
    // A file shorter than its header says is refused before any memory is taken for it.
    if (width > 0 && height > 0 && fileSize < 4 + static_cast<unsigned long>(width) * static_cast<unsigned long>(height)) {
        app().Error(kFormatError, "TyxDIBitmap::ReadPic");
        return 0;
    }
    // A zero width or height has skipped the length test, so it is ReAlloc that decides about an
    // empty image.
    if (ReAlloc(width, height) == 0)
        return 0;
    for (int y = 0; y < height; ++y) {
        if (file.Read(Row(y), static_cast<unsigned>(width)) != static_cast<unsigned>(width)) {
            // Shortened while we read it.
            app().Error(kFormatError, "TyxDIBitmap::ReadPic");
            // The image already has its new size here, and the rows read so far stay in it.
            return 0;
        }
    }
    return 1;
}

int TyxDIBitmap::WritePic(const char* name)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::WritePic");
        return 0;
    }
    // The header holds 16-bit sizes: a larger image cannot be written as PIC.
    if (m_cx > 0xFFFF || m_cy > 0xFFFF) {
        app().Error(20001, "TyxDIBitmap::WritePic");
        return 0;
    }
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_PIC, target))
        return 0;
    if (!file.Open(target.c_str(), "wb"))
        return 0;
    ChunkedWriter out(file);
    // This is the writer's own buffer: the header is placed in it first, so it goes out ahead of
    // the first row.
    std::string& bytes = out.Buffer();
    unsigned char header[4];
    PutU16(header, static_cast<unsigned>(m_cx));
    PutU16(header + 2, static_cast<unsigned>(m_cy));
    bytes.assign(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < m_cy; ++y) {
        bytes.append(reinterpret_cast<const char*>(Row(y)), static_cast<std::size_t>(m_cx));
        out.Flush();
    }
    // Success is only known after closing, because a file in write mode takes the place of the old
    // one only when it is closed without error.
    return out.Close();
}

// The size is not stored in an ASC file, so one pass measures and a second fills. An error in the
// first pass returns before ReAlloc and leaves the present image untouched.
int TyxDIBitmap::ReadAsc(const char* name)
{
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_ASC, "rb", true))
        return 0;

    // Pass 1: the line count is the height, the values of the first line the
    // width. Lines may be of any length: whatever WriteAsc writes reads back.
    long long height = 0;
    long long width = 0;
    {
        AscScanner scan(file);
        unsigned char value = 0;
        for (AscScanner::Result r; (r = scan.Next(value)) != AscScanner::End;) {
            if (r == AscScanner::Bad) {
                app().Error(kFormatError, "TyxDIBitmap::ReadAsc");
                return 0;
            }
            // Values count towards the width only until the first line end: lines of 3 and 2
            // values give width 3 and height 2.
            if (r == AscScanner::LineEnd)
                ++height;
            else if (height == 0)
                ++width;
        }
    }
    if (height == 0) {
        app().Error(kFormatError, "TyxDIBitmap::ReadAsc");
        return 0;
    }
    // Both counts are 64-bit and must fit an int before the casts below.
    if (width > INT_MAX || height > INT_MAX) {
        app().Error(20035, "TyxDIBitmap::ReAlloc");
        return 0;
    }
    if (ReAlloc(static_cast<int>(width), static_cast<int>(height)) == 0)
        return 0;

    // Pass 2 reads the file again and sets the pixels through the checked access.
    file.Close();
    // Null arguments keep the stored name and mode. The Close before it is required, since Open
    // returns 0 while a stream is open.
    if (!file.Open(nullptr, nullptr))
        return 0;
    AscScanner scan(file);
    unsigned char value = 0;
    // Counted in 64 bits and capped at INT_MAX for SetPixel, so that an overlong line cannot wrap
    // round to a column inside the image.
    long long x = 0;
    for (int y = 0; y < m_cy;) {
        const AscScanner::Result r = scan.Next(value);
        if (r == AscScanner::End)
            break;
        if (r == AscScanner::Bad) {
            // Changed between the two passes.
            app().Error(kFormatError, "TyxDIBitmap::ReadAsc");
            return 0;
        }
        if (r == AscScanner::LineEnd) {
            ++y;
            x = 0;
        } else {
            // Beyond the width too: with reporting on that is the pixel error.
            SetPixel(static_cast<int>(x < INT_MAX ? x : INT_MAX), y, value);
            ++x;
        }
    }
    return 1;
}

int TyxDIBitmap::WriteAsc(const char* name)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::WriteAsc");
        return 0;
    }
    // Row is used without checks here: y stays below the m_cy passed as the line count, and x
    // below m_cx.
    return WriteTextListingRows(name, m_cy, [this](std::string& text, long y) {
        const BYTE* row = Row(static_cast<int>(y));
        for (int x = 0; x < m_cx; ++x)
            AppendField(text, row[x], 4);
        text += "\r\n";
    });
}

int TyxDIBitmap::WriteAscWindow(const char* name, int w, int h, int x0, int y0)
{
    // Zero stands for the full extent, but the limits of 3 to 30 still apply afterwards: w = 0 on
    // an image 640 wide is refused.
    if (w == 0)
        w = m_cx;
    if (h == 0)
        h = m_cy;
    if (w > 30 || h > 30 || w < 3 || h < 3) {
        app().Error(20002, "TyxDIBitmap::WriteAscWindow");
        return 0;
    }
    // Added in 64 bits so that a large offset cannot wrap and pass. With x0 = 10 and w = 30 the
    // image must be at least 40 wide.
    if (static_cast<long long>(x0) + w > m_cx || static_cast<long long>(y0) + h > m_cy) {
        app().Error(20001, "TyxDIBitmap::WriteAscWindow");
        return 0;
    }
    // Without a name and with reporting off it gives up before a name is asked for.
    if (!name && TyxApplication::bReportErr != 1)
        return 0;
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_ASW, target))
        return 0;

    // Read every pixel first: a failed access must not leave a half-written file.
    std::string text = " Name der Datei: " + target + "    Daten des Original-Bildes; Breite = " +
                       std::to_string(m_cx) + " Hoehe = " + std::to_string(m_cy) + "\r\n";
    // Six blanks match the start of each pixel row, four columns of row number plus the bar and a
    // blank, so the column numbers stand above their pixels.
    text += "      ";
    for (int i = 0; i < w; ++i)
        appendRulerNumber(text, static_cast<long>(x0) + i);
    text += "\r\n  ----";
    for (int i = 0; i < w; ++i)
        text += "----";
    text += "\r\n";
    for (int r = 0; r < h; ++r) {
        const int y = y0 + r;
        if (r > 0)
            text += "    |\r\n";
        appendRulerNumber(text, y);
        text += "| ";
        for (int i = 0; i < w; ++i)
            appendRulerNumber(text, GetPixel(x0 + i, y));
        text += "\r\n";
    }
    if (!OpenTextForWriting(file, target))
        return 0;
    return WriteTextAndClose(file, target, text);
}

int TyxDIBitmap::ReadPal(const char* name)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::ReadPal");
        return 0;
    }
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_PAL, "rb", false))
        return 0;
    LineReader lines(file);
    std::string line;
    bool header = false;
    while (!header && lines.Next(line, kPalLineChars) == LineReader::Line) {
        // Words yields at least one word, an empty one for a blank line, so front() is valid here
        // and in the loop below.
        const std::string_view first = Words(line).front();
        header = first == "R" || first == "r";
    }
    // A file without a line starting with R counts as read, and the palette stays as it was.
    if (!header)
        return 1;
    while (lines.Next(line, kPalLineChars) == LineReader::Line) {
        std::vector<std::string_view> words = Words(line);
        // A blank line holds no entry (it would otherwise turn colour 0 black).
        if (words.front().empty())
            continue;
        // Pads a short line with empty words and drops anything after the fourth, so the four
        // accesses below always exist.
        words.resize(4);
        SetPalIndexRGB(Mod256(words[0]), Mod256(words[1]), Mod256(words[2]), Mod256(words[3]));
    }
    return 1;
}

int TyxDIBitmap::WritePal(const char* name)
{
    if (!m_hDIB) {
        app().Error(20023, "TyxDIBitmap::WritePal");
        return 0;
    }
    TyxFile file(NULL, "wb");
    std::string target;
    // The name is settled first; if that fails, no file is opened.
    if (!NameForWriting(file, name, FT_PAL, target) || !OpenTextForWriting(file, target))
        return 0;
    // The first word must remain R, because ReadPal skips everything up to such a line.
    std::string text = "         R    G    B\r\n";
    for (int i = 0; i < 256; ++i) {
        BYTE r = 0, g = 0, b = 0;
        GetPalIndexRGB(i, r, g, b);
        AppendField(text, i, 5);
        AppendField(text, r, 5);
        AppendField(text, g, 5);
        AppendField(text, b, 5);
        text += "\r\n";
    }
    return WriteTextAndClose(file, target, text);
}
