// A thin wrapper round a buffered file stream, and the one place where the
// user is asked for a file name (open or save dialog with one filter).
#pragma once

#include "quol_types.h"

#include <cstdio>

namespace quol {
class ReplacingFile;
}

enum FileType : int { // a fixed type: any int can be passed and is refused at run time
    FT_BMP = 0,
    FT_PIC = 1,
    FT_ASC = 2,
    FT_PAL = 3,
    FT_HIS = 4,
    FT_ASW = 5,
    FT_V1 = 6,
    FT_DEN = 7,
    FT_PRO = 8,
    FT_ALL = 9, // and every other value
};

class QUOL_API TyxFile {
public:
    TyxFile(const char* name = NULL, const char* mode = "rb");
    virtual ~TyxFile();
    TyxFile(const TyxFile&) = delete;
    TyxFile& operator=(const TyxFile&) = delete;

    // 0 when a stream is already open. A non-null name or mode replaces the
    // stored one (a mode longer than 9 characters is ignored). A write mode
    // ("w...") writes a new file that replaces the named one only when it is
    // closed without error, so a failed write leaves the old file intact.
    virtual int Open(const char* name, const char* mode);
    // 1 when the open stream was closed without error (for a write mode: every
    // byte written and the file in place); the stream is gone either way.
    virtual int Close();
    virtual unsigned Read(void* buf, unsigned n);
    virtual unsigned Write(const void* data, unsigned n);
    virtual int eof();
    virtual int IsOpen();
    virtual unsigned long GetFileSize();
    // Asks for a file in the open (bOpen != 0) or save dialog; the chosen path
    // becomes the stored name, a cancel leaves none. The file is not opened.
    virtual int GetFilenameInteractive(FileType type, int bOpen);
    // The same dialog offering `moreFilters` ("Fotos (*.png *.jpg)", several
    // separated by ";;") after the type's own filter, which stays the first.
    int GetFilenameInteractive(FileType type, int bOpen, const char* moreFilters);
    virtual const char* GetFilename();
    virtual int SeekBegin();
    virtual int SeekEnd();
    virtual int Seek(long offset);
    virtual unsigned long GetPosition();
    virtual int Exist(const char* path);

    // The dialog filter of a file type: description and pattern.
    static const char* FilterDescription(FileType type);
    static const char* FilterPattern(FileType type);

private:
    void setMode(const char* mode);

    FILE* m_pFile;
    quol::ReplacingFile* m_pReplacing; // the new file of a write mode, until it is closed
    int m_nUncaught;                   // exceptions in flight when it was opened
    char* m_pszFilename;
    char m_szMode[10];
};
