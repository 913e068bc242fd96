// The binding, sizing and click logic that the grey-value and the true-colour
// image window share. Each takes the window's own handle and image pointer,
// its class name for the error locations and, for the click, its wait state.
#pragma once

#include "ChildWindow.h"
#include "ImageBindings.h"
#include "ImageWindowRules.h"
#include "Mdi.h"
#include "TyxApplication.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <string>

namespace quol {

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
    if (bound) {
        bound->m_bBound = 0;
        NoteImageHidden(bound);
    }
    bound = nullptr;
    hWnd = nullptr;
}

enum class ImageBinding { Refused, Same, New };

// Binds image in place of bound, unless it is empty or shown elsewhere
// (reported); binding the image already shown changes nothing.
template <class Image>
ImageBinding BindImage(Image*& bound, Image& image, const char* className)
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
    if (bound) {
        bound->m_bBound = 0;
        NoteImageHidden(bound);
    }
    bound = &image;
    image.m_bBound = 1;
    NoteImageShown(&image, [&bound] { bound = nullptr; });
    return ImageBinding::New;
}

template <class Image>
Image* UnbindImage(HWND hWnd, Image*& bound)
{
    Image* image = bound;
    if (!image)
        return nullptr;
    image->m_bBound = 0;
    NoteImageHidden(image);
    bound = nullptr;
    InvalidateWindow(hWnd, true);
    return image;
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
