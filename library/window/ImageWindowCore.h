// What the grey-value and the true-colour image window share: binding,
// sizing, the click wait, drawing, the pixel readout in the frame's status
// line, Ctrl + wheel zoom and the context menu with its keys. Each takes the
// window's own handle and image, its class name for the error locations and,
// for the click, its wait state. An image is passed on as its block and the
// bit count of its class (8 with a colour table, 24 without).
#pragma once

#include "ChildWindow.h"
#include "ImageWindowRules.h"
#include "Mdi.h"
#include "MessageLoop.h"
#include "ShownImages.h"
#include "TyxApplication.h"
#include "TyxChildMDI.h"
#include "TyxException.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <string>

namespace quol {

// Commands of every image window, in its context menu and on keys.
enum : int {
    kCmdCopyImage = 501, // "Bild kopieren", Ctrl+C: the client area as shown, to the clipboard
    kCmdSaveImage = 502, // "Bild speichern unter...", Ctrl+S: the image itself as PNG or BMP
};

// Stretches the image block over the client rectangle; a block that does not
// hold what its header says is not drawn.
void ShowImageBlock(HDC hdc, RECT rc, void* block, int bitCount);

// The readout for client position (x, y), mapped as a click is:
// "x 120  y 45  g 173" or "x 120  y 45  R 10  G 20  B 30"; "" outside the image.
std::string PixelReadout(HWND hWnd, void* block, int bitCount, int xPos, int yPos);

// After a paint: the pixel under a resting pointer may have changed.
void RefreshReadout(HWND hWnd, void* block, int bitCount);

// The wheel zoom: the next factor of the steps 0.5 ... 50 (the limits of the
// display zoom) that makes the client width, image width x factor truncated,
// larger (in) or smaller than now; 0 when there is none.
double NextZoomStep(int imageWidth, int clientWidth, bool in);

// Gives a window created now its context menu and keys.
void AddImageCommands(HWND hWnd);

// The messages both procedures handle alike but WM_PAINT; `block` is the
// bound image's block or null. What is left goes to DefMDIChildProc.
LRESULT ImageWindowMessage(ClickWait wait, TyxChildMDI* window, void* block, int bitCount, HWND hWnd, UINT msg,
                           WPARAM wParam, LPARAM lParam);

// The bound image's block for the messages that look at it; the others also
// come while a program's images are already gone (window destructors).
template <class Image>
void* BlockFor(UINT msg, Image* image)
{
    const bool looks = msg == WM_PAINT || msg == WM_MOUSEMOVE || msg == WM_MOUSEWHEEL || msg == WM_RBUTTONUP ||
                       msg == WM_COMMAND;
    return looks && image ? image->GetHandle() : nullptr;
}

// The procedure of both classes; `window` is null while it is being
// destroyed, `image` the bound image or null. A paint calls paint(hdc, rc)
// (the class's ShowDIBitmap) only when there is an image.
template <class Image, class Paint>
LRESULT ImageWindowProc(ClickWait wait, TyxChildMDI* window, Image* image, int bitCount, Paint paint, HWND hWnd,
                        UINT msg, WPARAM wParam, LPARAM lParam)
{
    void* block = BlockFor(msg, image);
    if (msg != WM_PAINT)
        return ImageWindowMessage(wait, window, block, bitCount, hWnd, msg, wParam, lParam);
    if (image) {
        RECT rc;
        HDC hdc = BeginPaint(hWnd, &rc);
        paint(hdc, rc);
        EndPaint(hWnd);
    }
    RefreshReadout(hWnd, block, bitCount);
    return 1;
}

// The click-wait state of a window class: its protected statics.
template <class Window>
ClickWait ClickWaitOf()
{
    struct Access : Window {
        static ClickWait Get()
        {
            return ClickWait{Access::m_bGetCoord, Access::m_nXPos, Access::m_nYPos, Access::m_CmpHWND};
        }
    };
    return Access::Get();
}

inline void ReportImageWindowError(int id, const char* className, const char* method)
{
    LibraryApplication().Error(id, (std::string(className) + "::" + method).c_str());
}

// For the destructors: closes the window and frees its image for another one.
template <class Image>
void ReleaseImageWindow(HWND& hWnd, Image*& bound)
{
    if (hWnd && SendMessage(hWnd, WM_QUERYENDSESSION, 0, 0))
        MdiDestroy(TyxWindowMDI::GetClient(), hWnd);
    ForgetShownImage(&bound);
    if (bound)
        bound->m_bBound = 0;
    bound = nullptr;
    hWnd = nullptr;
}

// An image destroyed while shown: the window shows nothing from then on.
template <class Image>
void ShownImageGone(void* slot, void* hWnd)
{
    *static_cast<Image**>(slot) = nullptr;
    InvalidateWindow(*static_cast<HWND*>(hWnd), true);
}

// Notes (or, with null, forgets) the image a window shows.
template <class Image>
void NoteWindowImage(Image*& bound, HWND& hWnd)
{
    NoteShownImage(&bound, bound, &ShownImageGone<Image>, &hWnd);
}

enum class ImageBinding { Refused, Same, New };

// Binds image in place of bound, unless it is empty or shown elsewhere
// (reported); binding the image already shown changes nothing.
template <class Image>
ImageBinding BindImage(Image*& bound, HWND& hWnd, Image& image, const char* className)
{
    const SIZE size = image.getSize();
    if (size.cx <= 0 || size.cy <= 0) {
        ReportImageWindowError(20040, className, "SetDIBitmap");
        return ImageBinding::Refused;
    }
    if (&image == bound)
        return ImageBinding::Same;
    if (image.m_bBound == 1) {
        ReportImageWindowError(20041, className, "SetDIBitmap");
        return ImageBinding::Refused;
    }
    if (bound)
        bound->m_bBound = 0;
    bound = &image;
    image.m_bBound = 1;
    NoteWindowImage(bound, hWnd);
    return ImageBinding::New;
}

// SetDIBitmap with a pointer: false, and error 20040, for null.
inline bool ImageGiven(const void* image, const char* className)
{
    if (!image)
        ReportImageWindowError(20040, className, "SetDIBitmap");
    return image != nullptr;
}

// SetDIBitmap: binds the image; the image already shown is repainted under
// the new title, a new one placed by place(w, h) at its zoomed size, which
// returns 1 when that created the window (PlaceWindow with the class's style).
template <class Image, class Place>
void ShowImage(TyxChildMDI& window, Image*& bound, HWND& hWnd, Image& image, const char* title,
               const char* className, Place place)
{
    switch (BindImage(bound, hWnd, image, className)) {
    case ImageBinding::Refused:
        return;
    case ImageBinding::Same:
        window.Update(0);
        window.SetTitel(title);
        return;
    case ImageBinding::New:
        break;
    }
    const SIZE content = ZoomedContentSize(image.getSize(), TyxApplication::GetZoom());
    if (place(content.cx, content.cy))
        AddImageCommands(hWnd);
}

template <class Image>
Image* UnbindImage(HWND hWnd, Image*& bound)
{
    Image* image = bound;
    if (!image)
        return nullptr;
    image->m_bBound = 0;
    bound = nullptr;
    ForgetShownImage(&bound);
    InvalidateWindow(hWnd, true);
    return image;
}

// BitmapSize: the client area the image's size, or that times the zoom.
template <class Image>
void SizeToImage(TyxChildMDI& window, Image* bound, int bUseZoom)
{
    if (!bound)
        return;
    const SIZE client = BitmapClientSize(bound->getSize(), bUseZoom, TyxApplication::GetZoom());
    window.SizeClientArea(client.cx, client.cy);
}

// Client width (or height) over the image's.
template <class Image>
double WinBmpRelation(HWND hWnd, Image* bound, bool horizontal, const char* className)
{
    if (!bound) {
        ReportImageWindowError(20042, className, "GetWinBmpRelation");
        return -1.0;
    }
    const RECT client = GetClientRect(hWnd);
    const SIZE size = bound->getSize();
    return horizontal ? double(client.right) / size.cx : double(client.bottom) / size.cy;
}

// Handle and image by reference: both are read again after the wait.
template <class Image>
void WaitForImageClick(ClickWait wait, const HWND& hWnd, Image* const& bound, const char* className, POINT& pt)
{
    // The user has closed the frame: the program ends, as at the next pad
    // operation, instead of reporting the window that went with it.
    if (IsQuitPending())
        throw TyxEndMainException();
    if (!bound || !IsWindow(hWnd)) {
        pt = POINT{-1, -1};
        ReportImageWindowError(20042, className, "GetMousePos");
        return;
    }
    RunClickWait(wait, hWnd);
    if (wait.xPos < 0 || wait.yPos < 0) {
        pt = POINT{wait.xPos, wait.yPos};
        return;
    }
    // The image may have been unbound while the program waited.
    if (!bound) {
        pt = POINT{-1, -1};
        return;
    }
    pt = ClickToImage(wait.xPos, wait.yPos, WinBmpRelation(hWnd, bound, true, className),
                      WinBmpRelation(hWnd, bound, false, className));
}

} // namespace quol
