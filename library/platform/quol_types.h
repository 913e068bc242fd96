// Plain types and opaque handles of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>

// What the shared library exports: the classes of the interface and the few
// functions the entry shell and the tools call; everything else stays inside.
#define QUOL_API __attribute__((visibility("default")))

// Every text of the library and its programs is Windows code page 1252: gcc
// gets -fexec-charset=CP1252, other compilers compile converted copies
// (cmake/QuolCharset.cmake). Both come with linking the CMake target QUOLDLL.
// With clang this header may itself be an unconverted installed copy, so only
// the target's mark can tell.
#if defined(__clang__)
#if !defined(QUOL_CP1252_TEXTS)
#error "clang cannot convert texts to code page 1252 itself: build through the CMake target QUOLDLL (include(QuolCharset))"
#endif
#else
static_assert(sizeof("\u00fc") == 2, "texts must be compiled as code page 1252: link the CMake target QUOLDLL "
                                      "(gcc: -finput-charset=UTF-8 -fexec-charset=CP1252)");
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef std::intptr_t LRESULT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// Opaque handles: only the platform layer knows what stands behind them.
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
struct HMENU__;
typedef HMENU__* HMENU;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HDC__;
typedef HDC__* HDC;
typedef void* HGLOBAL;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

#pragma pack(push, 1)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

static_assert(sizeof(BITMAPFILEHEADER) == 14, "file header layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header layout");
static_assert(sizeof(RGBQUAD) == 4, "colour table entry layout");
static_assert(sizeof(RGBTRIPLE) == 3, "24-bit pixel layout");

// Window and dialog procedures with the platform's standard signature.
#ifndef CALLBACK
#define CALLBACK
#endif
typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xffff))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))

// The messages the window and dialog procedures of the library understand.
enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_SETCURSOR = 0x0020,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_RBUTTONDOWN = 0x0204,
    WM_MDIDESTROY = 0x0221,
    WM_MDIGETACTIVE = 0x0229,
};
// Notification codes carried in the high word of WM_COMMAND's wParam.
enum : WORD {
    BN_CLICKED = 0,
    EN_CHANGE = 0x0300,
};
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

#ifndef BI_RGB
#define BI_RGB 0
#endif
