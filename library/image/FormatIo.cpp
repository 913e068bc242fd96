/*
 * Carries image files between disk and the DIB block of an image. Reading picks a file by name or
 * dialog, lets the file name's extension choose between the photo decoder and the BMP decoder, and
 * hands the resulting block to the image, whose old block is released once the file is open.
 * Writing repairs the block's header, puts a 14-byte file header before it and saves both, or
 * passes the block to the PNG writer. The text formats get their own tools here: buffered line and
 * word readers that remember their position between calls, number parsing modulo 256, and a writer
 * that collects output and remembers its first failure.
 */
#include "FormatIo.h"

#include "BmpDecoder.h"
#include "DibLayout.h"
#include "MemBlock.h"
#include "Paths.h"
#include "PhotoIo.h"
#include "Platform.h"
#include "TyxApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quol::fmt {

// A name picked in the first dialog that fails to open leads to the second dialog just as a given
// name does. Cancelling either dialog returns 0.
int OpenForReading(TyxFile& file, const char* name, FileType type, const char* mode, bool tellMissing,
                   const char* moreFilters)
{
    if (!name) {
        if (!file.GetFilenameInteractive(type, 1, moreFilters))
            return 0;
        name = file.GetFilename();
    }
    // Keep our own copy: the dialog below replaces the file's stored name.
    const std::string wanted = name;
    if (file.Open(wanted.c_str(), mode))
        return 1;
    if (tellMissing && TyxApplication::bReportErr == 1)
        LibraryApplication().ErrorMsg(20010, wanted.c_str());
    if (!file.GetFilenameInteractive(type, 1, moreFilters))
        return 0;
    // A failure of this second attempt is only returned: no further message or dialog follows
    // here.
    return file.Open(file.GetFilename(), mode);
}

bool NameForWriting(TyxFile& file, const char* name, FileType type, std::string& chosen, const char* moreFilters)
{
    if (!name) {
        if (!file.GetFilenameInteractive(type, 0, moreFilters))
            return false;
        name = file.GetFilename();
    }
    // Copied, since `name` may point at the name stored in `file`. After a cancelled dialog
    // `chosen` keeps its old value.
    chosen = name;
    return true;
}

int OpenTextForWriting(TyxFile& file, const std::string& name)
{
    // Binary, so that the CR LF line ends are written as they are on every system.
    if (file.Open(name.c_str(), "wb"))
        return 1;
    LibraryApplication().ErrorMsg(20005, name.c_str());
    return 0;
}

int WriteTextAndClose(TyxFile& file, const std::string& name, const std::string& text)
{
    if (WriteAndClose(file, text))
        return 1;
    LibraryApplication().ErrorMsg(20005, name.c_str());
    return 0;
}

// Goes out in calls of at most 1 GiB, so 2.5 GiB takes three: 1, 1 and 0.5. With `n` 0 nothing is
// written and the result is that of closing.
int WriteAndClose(TyxFile& file, const void* bytes, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    bool ok = true;
    while (n > 0 && ok) {
        const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
        ok = file.Write(p, chunk) == chunk;
        p += chunk;
        n -= chunk;
    }
    // Close stands first so that it also runs after a failed write; the other way round, && would
    // skip it and leave the file open.
    return (file.Close() && ok) ? 1 : 0;
}

void ChunkedWriter::Flush(bool all)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    if (m_buf.size() < kPiece && !all)
        return;
    // A row of a very wide image can be more than one call can take.
    std::size_t done = 0;
    // Once a write has failed, `m_ok` stays false and this loop is skipped in later calls too,
    // while the buffer is still emptied, so it does not keep growing.
    while (m_ok && done < m_buf.size()) {
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(m_buf.size() - done, std::size_t(1) << 30));
        m_ok = m_file.Write(m_buf.data() + done, n) == n;
        done += n;
    }
    m_buf.clear();
}

int ChunkedWriter::Close()
{
    Flush(true);
    return (m_file.Close() && m_ok) ? 1 : 0;
}

int LineReader::get()
{
    if (m_pos == m_len) {
        if (m_stopped)
            return -1;
        m_len = m_file.Read(m_buf, sizeof m_buf);
        m_pos = 0;
        if (m_len == 0) {
            m_stopped = true;
            return -1;
        }
    }
    // Through unsigned char, so that a byte 0xFF comes back as 255 and not as the -1 that means
    // the end.
    return static_cast<unsigned char>(m_buf[m_pos++]);
}

// With `maxChars` 3, "abc" CR LF grows to 4 characters, passes the check in the loop and loses its
// CR: a Line. "abcd" LF also leaves the loop but fails the second check. "abcde" stops at its
// fifth character.
LineReader::Result LineReader::Next(std::string& line, std::size_t maxChars)
{
    line.clear();
    if (m_stopped && m_pos == m_len)
        return End;
    // Tells an empty line (its LF was read) from the end of the file. "ab" LF gives one Line and
    // then End; a last line without LF is still a Line.
    bool any = false;
    for (;;) {
        const int c = get();
        if (c < 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
        // One more than allowed may still be the CR of a CR LF.
        if (line.size() > maxChars + 1) {
            // Drops the rest of the buffer and bars further reads, so the next call returns End
            // rather than the middle of the long line.
            m_stopped = true;
            m_pos = m_len;
            return TooLong;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > maxChars) {
        m_stopped = true;
        m_pos = m_len;
        return TooLong;
    }
    return any ? Line : End;
}

// Shows the next byte without consuming it; Next advances `m_pos` itself. That lets a separator
// end a word and still be there for the following call.
int AscScanner::peek()
{
    if (m_pos == m_len) {
        if (m_stopped)
            return -1;
        // A long file does not stop the frame.
        if (m_read >= m_nextPump) {
            m_nextPump = m_read + (4ull << 20);
            TyxApplication::PumpMsg();
        }
        m_len = m_file.Read(m_buf, sizeof m_buf);
        m_read += m_len;
        m_pos = 0;
        if (m_len == 0) {
            m_stopped = true;
            return -1;
        }
    }
    // Ctrl-Z ends a text file read in text mode where the format comes from.
    if (m_buf[m_pos] == 0x1A) {
        m_stopped = true;
        m_pos = m_len;
        return -1;
    }
    return static_cast<unsigned char>(m_buf[m_pos]);
}

// The line "12 7 " gives Word 12, Word 7, Word 0 for the empty last word, then LineEnd. Without
// the trailing space the Word 0 is missing. `m_lineEndDue` carries the LineEnd over to the call
// after the empty word.
AscScanner::Result AscScanner::Next(unsigned char& value)
{
    if (m_lineEndDue) {
        m_lineEndDue = false;
        return LineEnd;
    }
    bool inWord = false, negative = false, digits = true;
    unsigned v = 0;
    for (;;) {
        const int c = peek();
        const bool lineEnds = c < 0 || c == '\n';
        const bool space = !lineEnds && IsSpaceChar(static_cast<char>(c));
        if (!lineEnds && !space && (c < 0x20 || c == 0x7F)) {
            m_stopped = true;
            m_pos = m_len;
            return Bad;
        }
        if (inWord && (space || lineEnds)) {
            value = static_cast<unsigned char>(negative ? (256 - v) & 0xFF : v);
            return Word;
        }
        if (c >= 0)
            ++m_pos;
        if (lineEnds) {
            // A last line without LF is still open here and gets its LineEnd first; End comes on
            // the next call.
            if (c < 0 && !m_lineOpen)
                return End;
            // LineReader drops one CR before the line's end.
            const bool endsSpace = m_lastCr ? m_beforeCr : m_endsSpace;
            m_lineOpen = false;
            m_endsSpace = m_beforeCr = true;
            m_lastCr = false;
            if (!endsSpace)
                return LineEnd;
            value = 0;
            m_lineEndDue = true;
            return Word;
        }
        m_lineOpen = true;
        // Must be saved before `m_endsSpace` is overwritten below.
        m_beforeCr = m_endsSpace;
        m_lastCr = c == '\r';
        m_endsSpace = space;
        if (space)
            continue;
        if (!inWord) {
            inWord = true;
            if (c == '+' || c == '-') {
                negative = c == '-';
                continue;
            }
        }
        if (digits && c >= '0' && c <= '9')
            v = (v * 10 + static_cast<unsigned>(c - '0')) & 0xFF;
        else
            digits = false;
    }
}

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The views point into the caller's text, which must outlive the returned list.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    ForEachWord(line, [&](std::string_view word) { words.push_back(word); });
    return words;
}

unsigned char Mod256(std::string_view word)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    unsigned value = 0;
    // Reducing at each digit gives the same remainder as reducing at the end and cannot overflow:
    // "300" goes 3, 30, 44.
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(word[i] - '0')) & 0xFF;
    // "-3" becomes 253. The mask is for zero, where 256 - 0 would not fit a byte.
    return static_cast<unsigned char>(negative ? (256 - value) & 0xFF : value);
}

// Digits are collected from the last to the first and copied out backwards: -42 in width 5 is
// stored as "24-" and written as two spaces and "-42". A value wider than the field is written in
// full.
void AppendField(std::string& out, long value, int width)
{
    // As "%*ld" writes it; by hand, since an image of a photo's size has
    // tens of millions of fields.
    char digits[24];
    int n = 0;
    // Negated as unsigned, since the smallest long has no positive counterpart.
    unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        digits[n++] = '-';
    if (width > n)
        out.append(static_cast<std::size_t>(width - n), ' ');
    while (n > 0)
        out += digits[--n];
}

// Bytes 6 to 9, the reserved fields, stay 0.
void MakeFileHeader(unsigned char out[kFileHeaderBytes], unsigned long fileSize, unsigned long offBits)
{
    for (unsigned i = 0; i < kFileHeaderBytes; ++i)
        out[i] = 0;
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out + 2, fileSize);
    PutU32(out + 10, offBits);
}

void RejectBmp(const char* silentText)
{
    LibraryApplication().Error(20038, "TyxWorkbench::ReadBMP");
    quol::ShowMessageBox(nullptr, silentText, "QuolError!", quol::kBoxOk | quol::kBoxIconError);
}

namespace {
constexpr unsigned kInfoHeaderBytes = 40;
// With 256 colour entries the rows start at byte 1064 of the block, with none at byte 40.
unsigned long PixelOffset(DibKind kind) { return kInfoHeaderBytes + 4ul * kind.colours; }
} // namespace

void* ReadImageFile(const char* name, DibKind kind, const char* silentText, const char* where,
                    const std::function<void()>& release)
{
    TyxFile file(NULL, "rb");
    if (!OpenForReading(file, name, FT_BMP, "rb", true, kPhotoOpenFilter))
        return nullptr;
    // From here on every failure leaves the image without pixel memory.
    release();
    void* block = nullptr;
    const std::string chosen = file.GetFilename();
    if (IsPhotoName(chosen)) {
        // DecodePhoto opens the file again by its path, so this handle is not needed; the name was
        // copied before.
        file.Close();
        switch (DecodePhoto(quol::NativePath(chosen.c_str()), kind.bitCount, block, [] { TyxApplication::PumpMsg(); })) {
        case PhotoVerdict::Read: return block;
        case PhotoVerdict::TooLarge: LibraryApplication().Error(20035, where); return nullptr;
        case PhotoVerdict::Unreadable: LibraryApplication().Error(kFormatError, where); return nullptr;
        }
        return nullptr;
    }
    switch (DecodeBmp(file, kind.bitCount, block)) {
    case BmpVerdict::Read: return block;
    case BmpVerdict::NotBmp: return nullptr;
    case BmpVerdict::Refused: RejectBmp(silentText); return nullptr;
    case BmpVerdict::TooLarge: LibraryApplication().Error(20035, where); return nullptr;
    }
    return nullptr;
}

int WriteDibAsBmp(const char* name, void* block, DibKind kind, DWORD sizeImage)
{
    TyxFile file(NULL, "wb");
    std::string target;
    if (!NameForWriting(file, name, FT_BMP, target, kPngSaveFilter))
        return 0;
    // Only a student's choice in the save dialog makes another type; a name
    // given by the program gets the library's BMP whatever its extension.
    if (!name && IsPngName(target))
        return WritePng(quol::NativePath(target.c_str()), block, kind.bitCount) ? 1 : 0;
    // Changes the image's own header, not a copy. The PNG branch has returned before this point.
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(quol::MemData(block));
    h->biCompression = BI_RGB;
    h->biSizeImage = sizeImage;
    const unsigned long pixelOffset = PixelOffset(kind);
    const unsigned long dibBytes = pixelOffset + h->biSizeImage;
    unsigned char fh[kFileHeaderBytes];
    // With 256 colours and `sizeImage` 10000 the DIB takes 11064 bytes, the file 11078, and the
    // pixels start at 1078.
    MakeFileHeader(fh, kFileHeaderBytes + dibBytes, kFileHeaderBytes + pixelOffset);
    // The size is compared first: opening with "wb" empties an existing file, which a block too
    // short to write must not cause.
    if (quol::MemSize(block) < dibBytes || !file.Open(target.c_str(), "wb"))
        return 0;
    if (file.Write(fh, kFileHeaderBytes) != kFileHeaderBytes) {
        file.Close();
        return 0;
    }
    return WriteAndClose(file, quol::MemData(block), dibBytes);
}

int ReadBmpImage(DibImage image, const char* name, const char* silentText)
{
    const DibKind kind{image.kind.bitCount, image.kind.colours};
    const std::string where = std::string(image.kind.name) + "::ReadBmp";
    void* block = ReadImageFile(name, kind, silentText, where.c_str(), [&image] {
        // Has to come before `ownHandle` is set to 1, because the flag decides whether the old
        // block is freed or merely let go.
        ReleaseDibBlock(image.block, image.ownHandle);
        image.ownHandle = 1;
        image.cx = image.cy = 0;
    });
    if (!block)
        return 0;
    image.block = block;
    AdoptDibBlock(image);
    image.ownHandle = 1;
    return 1;
}

int WriteBmpImage(DibImage image, const char* name)
{
    if (!image.block) {
        LibraryApplication().Error(20023, (std::string(image.kind.name) + "::WriteBmp").c_str());
        return 0;
    }
    const DibKind kind{image.kind.bitCount, image.kind.colours};
    const DWORD stride = static_cast<DWORD>(DibStride(image.cx, image.kind.bitCount));
    // The row bytes come from the image's current size, not from the size field already in the
    // header.
    return WriteDibAsBmp(name, image.block, kind, stride * static_cast<DWORD>(image.cy));
}

} // namespace quol::fmt
