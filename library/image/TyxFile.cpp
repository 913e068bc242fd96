/*
 * Keeps a file name and a mode and manages one C stream opened from them. The constructor only
 * stores the two; Open creates the stream, and the reading, writing and seeking methods then work
 * on m_pFile. For a mode starting with "w" that stream belongs to a ReplacingFile, so Close and
 * the destructor must end it through that object and not with fclose. Name and mode survive Close,
 * so the same file can be opened again with null arguments.
 */
#include "TyxFile.h"

#include "Paths.h"
#include "Platform.h"
#include "ReplacingFile.h"
#include "TyxWindowMDI.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

struct Filter {
    const char* description;
    const char* pattern;
};

// The index is the FileType value, so the rows must stay in the order of the enum: FT_PAL is 3 and
// finds "*.pal" in the fourth row.
const Filter kFilters[] = {
    {"Bilddatei (*.bmp)", "*.bmp"},
    {"Bilddatei (*.pic)", "*.pic"},
    {"ASCII-Bilddatei (*.asc)", "*.asc"},
    {"Palettendatei (*.pal)", "*.pal"},
    {"Histogramm-Datei (*.his)", "*.his"},
    {"ASCII-Window (*.asw)", "*.asw"},
    {"Volumendatensatz (*.v1)", "*.v1"},
    {"Volumendatensatz (*.den)", "*.den"},
    {"AIBO Protokoll (*.pro)", "*.pro"},
};
const Filter kAllFiles = {"Alle Dateien (*.*)", "*.*"};

const Filter& filterOf(FileType type)
{
    const int i = static_cast<int>(type);
    // FT_ALL (9) lies just past the nine rows and gets the all-files filter, as does a negative
    // value.
    return (i >= 0 && i < static_cast<int>(sizeof kFilters / sizeof kFilters[0])) ? kFilters[i] : kAllFiles;
}

// Only regular files are read: a folder opens as a stream on POSIX systems,
// a pipe blocks the opening, a device may never end.
FILE* openFile(const char* name, const char* mode)
{
    const std::string path = quol::NativePath(name);
    if (mode[0] == 'r')
        return quol::OpenRegularFile(path, mode);
    // Open sends "w" modes elsewhere, so this serves modes such as "ab". A failing stat is no
    // refusal, because appending may create the file.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

// The text must not be null. The caller owns the copy and frees it with delete[].
char* copyText(const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

TyxFile::TyxFile(const char* name, const char* mode)
    : m_pFile(nullptr), m_pReplacing(nullptr), m_nUncaught(0), m_pszFilename(name ? copyText(name) : nullptr),
      m_szMode{}
{
    // Nothing is opened here. A null mode or one longer than 9 characters falls back to "rb".
    setMode(mode && std::strlen(mode) <= 9 ? mode : "rb");
}

TyxFile::~TyxFile()
{
    // The count is compared with the one taken at opening, so a file opened during clean-up, with
    // one exception already in flight, is still committed: 1 > 1 is false. The result of Commit is
    // lost here; a caller that needs it must call Close first.
    if (m_pReplacing) {
        // Closing on the way out of an exception would put a half-written file in place.
        if (std::uncaught_exceptions() > m_nUncaught)
            m_pReplacing->Abandon();
        else
            m_pReplacing->Commit();
        delete m_pReplacing;
        m_pReplacing = nullptr;
    } else if (m_pFile) {
        std::fclose(m_pFile);
    }
    m_pFile = nullptr;
    delete[] m_pszFilename;
    m_pszFilename = nullptr;
    m_szMode[0] = '\0';
}

void TyxFile::setMode(const char* mode)
{
    // At most 9 characters are copied into the zeroed array of 10, so the text stays terminated;
    // strncpy alone adds no terminator when it fills its limit.
    std::memset(m_szMode, 0, sizeof m_szMode);
    std::strncpy(m_szMode, mode, sizeof m_szMode - 1);
}

int TyxFile::Open(const char* name, const char* mode)
{
    // Refused before the stored name or mode is touched. Later failures leave the new name and
    // mode stored.
    if (m_pFile)
        return 0;
    if (name) {
        // Copy first: callers pass our own GetFilename() back in.
        char* copy = copyText(name);
        delete[] m_pszFilename;
        m_pszFilename = copy;
    }
    if (mode && std::strlen(mode) <= 9)
        setMode(mode);
    if (!m_pszFilename)
        return 0;
    if (m_szMode[0] == 'w') {
        auto* file = new quol::ReplacingFile;
        if (!file->Open(quol::NativePath(m_pszFilename), m_szMode)) {
            delete file;
            return 0;
        }
        // Set only after a successful opening, so neither Close nor the destructor meets a
        // half-opened object.
        m_pReplacing = file;
        m_nUncaught = std::uncaught_exceptions();
        // Borrowed from the ReplacingFile and not valid once that is committed or deleted.
        m_pFile = file->Stream();
        return 1;
    }
    m_pFile = openFile(m_pszFilename, m_szMode);
    return m_pFile ? 1 : 0;
}

int TyxFile::Close()
{
    if (!m_pFile)
        return 0;
    int ok;
    if (m_pReplacing) {
        ok = m_pReplacing->Commit() ? 1 : 0;
        delete m_pReplacing;
        m_pReplacing = nullptr;
    } else {
        ok = std::fclose(m_pFile) == 0 ? 1 : 0;
    }
    // Cleared even when closing failed, so a second Close returns 0 and Open works again.
    m_pFile = nullptr;
    return ok;
}

unsigned TyxFile::Read(void* buf, unsigned n)
{
    if (!m_pFile || !buf || n == 0)
        return 0;
    // With an element size of 1 the result is a byte count. It may be less than n at the end of
    // the file or on an error, so callers compare it with n.
    return static_cast<unsigned>(std::fread(buf, 1, n, m_pFile));
}

unsigned TyxFile::Write(const void* data, unsigned n)
{
    if (!m_pFile || !data || n == 0)
        return 0;
    return static_cast<unsigned>(std::fwrite(data, 1, n, m_pFile));
}

// The end shows only after a read has run into it. Without a stream the answer is 1, which lets a
// read loop stop.
int TyxFile::eof() { return m_pFile ? (std::feof(m_pFile) ? 1 : 0) : 1; }

int TyxFile::IsOpen() { return m_pFile ? 1 : 0; }

unsigned long TyxFile::GetFileSize()
{
    if (!m_pFile)
        return 0;
    // The size is found by seeking to the end and back to this position. A result of 0 means an
    // empty file, no stream or a failed seek.
    const long here = std::ftell(m_pFile);
    if (here < 0 || std::fseek(m_pFile, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(m_pFile);
    std::fseek(m_pFile, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<unsigned long>(size);
}

int TyxFile::GetFilenameInteractive(FileType type, int bOpen) { return GetFilenameInteractive(type, bOpen, nullptr); }

int TyxFile::GetFilenameInteractive(FileType type, int bOpen, const char* moreFilters)
{
    const Filter& f = filterOf(type);
    std::string chosen;
    const bool ok = quol::ChooseFile(TyxWindowMDI::GetFrame(), bOpen != 0, f.description, f.pattern, "..\\Daten",
                                     bOpen ? "Öffnen..." : "Speichern unter...", 255, chosen, moreFilters);
    // Freed on a cancel too, so a pointer obtained earlier from GetFilename is no longer valid.
    delete[] m_pszFilename;
    m_pszFilename = ok ? copyText(chosen.c_str()) : nullptr;
    return ok ? 1 : 0;
}

// The object keeps ownership; the result is null when no name is stored.
const char* TyxFile::GetFilename() { return m_pszFilename; }

int TyxFile::SeekBegin() { return m_pFile && std::fseek(m_pFile, 0, SEEK_SET) == 0 ? 1 : 0; }

int TyxFile::SeekEnd() { return m_pFile && std::fseek(m_pFile, 0, SEEK_END) == 0 ? 1 : 0; }

int TyxFile::Seek(long offset) { return m_pFile && std::fseek(m_pFile, offset, SEEK_SET) == 0 ? 1 : 0; }

unsigned long TyxFile::GetPosition()
{
    if (!m_pFile)
        return 0;
    const long pos = std::ftell(m_pFile);
    return pos < 0 ? 0 : static_cast<unsigned long>(pos);
}

int TyxFile::Exist(const char* path)
{
    if (!path)
        return 0;
    // Tests by opening for reading, so a file that cannot be read counts as absent. The object's
    // own stream and name are not involved.
    FILE* f = openFile(path, "rb");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

const char* TyxFile::FilterDescription(FileType type) { return filterOf(type).description; }
const char* TyxFile::FilterPattern(FileType type) { return filterOf(type).pattern; }
