// Shared steps of the image file readers and writers: choosing and opening
// the file (with the second chance after a missing file), bounded line
// reading, word splitting and number parsing of the text formats.
#pragma once

#include "DibImage.h"
#include "TyxFile.h"
#include "quol_types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quol::fmt {

// A PIC or ASC file shorter than its content says, or without any content.
constexpr int kFormatError = 20039;

// Name or open dialog, then open. When the file cannot be opened, shows
// message 20010 (if `tellMissing` and reporting is on) and offers the open
// dialog once more. 1 when `file` is open. `moreFilters` are offered in the
// dialog after the type's own filter.
int OpenForReading(TyxFile& file, const char* name, FileType type, const char* mode, bool tellMissing,
                   const char* moreFilters = nullptr);

// Name or save dialog. False when the user cancelled. `chosen` is the name to write.
bool NameForWriting(TyxFile& file, const char* name, FileType type, std::string& chosen,
                    const char* moreFilters = nullptr);

// Opens `name` for a text file (created or truncated); on failure shows
// message 20005 with the file name as caption (reporting on) and returns 0.
int OpenTextForWriting(TyxFile& file, const std::string& name);

// Writes all of `text` and closes the file; when that fails (a full disk),
// shows message 20005 like a file that cannot be created and returns 0.
int WriteTextAndClose(TyxFile& file, const std::string& name, const std::string& text);

// Writes all of `bytes` and closes the file; 0 when anything failed.
int WriteAndClose(TyxFile& file, const void* bytes, std::size_t n);
inline int WriteAndClose(TyxFile& file, const std::string& bytes) { return WriteAndClose(file, bytes.data(), bytes.size()); }

// Collects the bytes of a file and hands them to it in pieces of about
// 1 MiB, so that a large image is written without a copy of the whole file
// in memory. After a failed write nothing more is written; Close then
// closes the file and tells whether every byte was written.
class ChunkedWriter {
public:
    explicit ChunkedWriter(TyxFile& file) : m_file(file) {}
    std::string& Buffer() { return m_buf; }
    // Writes the collected bytes once they make a piece.
    void Flush(bool all = false);
    int Close();

private:
    TyxFile& m_file;
    std::string m_buf;
    bool m_ok = true;
};

// Reads lines of at most `maxChars` characters (a line end is LF or CR LF),
// with the rules of a bounded text-stream line read: a longer line ends reading.
class LineReader {
public:
    enum Result { Line, End, TooLong };
    explicit LineReader(TyxFile& file) : m_file(file) {}
    Result Next(std::string& line, std::size_t maxChars);

private:
    int get();
    TyxFile& m_file;
    char m_buf[4096];
    unsigned m_pos = 0;
    unsigned m_len = 0;
    bool m_stopped = false;
};

// The values of an ASC file, read in pieces: memory stays the same whatever
// the length of a line. Words and lines as LineReader and ForEachWord give
// them (a line that is empty or ends in white space has one more, empty
// word), each word's value as Mod256. A control character other than white
// space belongs to no ASC file and ends reading with Bad; Ctrl-Z ends the
// file. Lets the frame handle its messages every few MiB.
class AscScanner {
public:
    enum Result { Word, LineEnd, End, Bad };
    explicit AscScanner(TyxFile& file) : m_file(file) {}
    // The next word (its value in `value`) or the end of a line or the file.
    Result Next(unsigned char& value);

private:
    int peek();
    TyxFile& m_file;
    char m_buf[1 << 16];
    unsigned m_pos = 0;
    unsigned m_len = 0;
    unsigned long long m_read = 0;
    unsigned long long m_nextPump = 4ull << 20;
    bool m_stopped = false;
    bool m_lineOpen = false;  // a line has begun and not ended
    bool m_endsSpace = true;  // the line so far is empty or ends in white space
    bool m_beforeCr = true;   // m_endsSpace before the last character
    bool m_lastCr = false;    // the last character was a CR
    bool m_lineEndDue = false; // after the empty last word
};

// The words of a line as repeated extraction from a string stream gives them
// until it is exhausted: a line that ends in white space, or an empty line,
// yields one more, empty word.
std::vector<std::string_view> Words(std::string_view line);
bool IsSpaceChar(char c);

// The same words handed to `take` one after another, without a list of them
// (a row of a wide image has as many words as pixels), the empty last one
// included. Returns their number.
template <class Take>
std::size_t ForEachWord(std::string_view line, Take take)
{
    std::size_t pos = 0, count = 0;
    for (;;) {
        while (pos < line.size() && IsSpaceChar(line[pos]))
            ++pos;
        if (pos == line.size()) {
            take(std::string_view());
            return count + 1;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !IsSpaceChar(line[pos]))
            ++pos;
        take(line.substr(start, pos - start));
        ++count;
        if (pos == line.size())
            return count;
    }
}

// The decimal value of a word (leading sign, digits up to the first other
// character; no digits = 0) taken modulo 256, for any length of number.
unsigned char Mod256(std::string_view word);

// `value` right-aligned in a field of `width` characters.
void AppendField(std::string& out, long value, int width);

// Little-endian fields and the 14-byte BMP file header.
constexpr unsigned kFileHeaderBytes = 14;
inline void PutU16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, unsigned long v)
{
    PutU16(p, static_cast<unsigned>(v & 0xFFFF));
    PutU16(p + 2, static_cast<unsigned>((v >> 16) & 0xFFFF));
}
inline unsigned GetU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline unsigned long GetU32(const unsigned char* p) { return GetU16(p) | (static_cast<unsigned long>(GetU16(p + 2)) << 16); }
void MakeFileHeader(unsigned char out[kFileHeaderBytes], unsigned long fileSize, unsigned long offBits);

// Refuses a BMP of the wrong kind: error 20038 with reporting on, otherwise
// a message box without owner showing `silentText`.
void RejectBmp(const char* silentText);

// The BMP readers' and writers' common part, for a packed DIB of `bitCount`
// bits with `colours` colour-table entries after its 40-byte info header.
struct DibKind {
    int bitCount;
    unsigned colours;
};

// The whole of ReadBmp for both image classes: chooses and opens the file
// (the dialog offers the picture formats after BMP), then calls `release` to
// drop the image's old block and reads the file into a new block of that
// kind. A BMP of a kind the image cannot take is refused with
// RejectBmp(silentText); a picture file (by its extension) that cannot be
// read gets error 20039, one too large error 20035, both at `where`.
// Null on failure.
void* ReadImageFile(const char* name, DibKind kind, const char* silentText, const char* where,
                    const std::function<void()>& release);

// Writes the block as a BMP file to `name` (or the save dialog's choice),
// first storing BI_RGB and `sizeImage` in its header; a name ending in .png
// chosen in the save dialog (its second type) gets a PNG file instead. 0 when
// anything failed.
int WriteDibAsBmp(const char* name, void* block, DibKind kind, DWORD sizeImage);

// ReadBmp and WriteBmp of both image classes, with their errors at
// "name::ReadBmp" and "name::WriteBmp" (20023: an image without a block
// writes nothing). A read image owns its new block; any failure after the
// file was opened leaves it 0 x 0 without one.
int ReadBmpImage(DibImage image, const char* name, const char* silentText);
int WriteBmpImage(DibImage image, const char* name);

} // namespace quol::fmt
