// Test access to the protected state of the window classes.
#pragma once

#include "ChildWindow.h"
#include "quol.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "Text.h"
#include "Window.h"

#include <QWidget>

#include <string>
#include <utility>

// The frame's client size as measured at start-up, set to the numbers of a case.
struct FrameMetrics : TyxApplication {
    static void Set(int x, int y)
    {
        nPixelHor = x;
        nPixelVer = y;
    }
};

template <class Window>
struct Probe : Window {
    using Window::Window;
    HWND Handle() const { return this->m_hWnd; }
    RECT Outer() const { return quol::GetWindowRect(this->m_hWnd); }
    SIZE Client() const
    {
        const RECT r = quol::GetClientRect(this->m_hWnd);
        return SIZE{r.right, r.bottom};
    }
    POINT Place() const
    {
        const RECT r = Outer();
        return POINT{r.left, r.top};
    }
    bool Exists() const { return quol::IsWindow(this->m_hWnd); }
    std::string Title() const
    {
        // As the user sees it: the caption of the sub-window, in CP1252.
        QWidget* w = quol::WidgetOf(this->m_hWnd);
        QWidget* sub = w ? w->parentWidget() : nullptr;
        return sub ? quol::Utf8ToCp1252(sub->windowTitle().toStdString()) : std::string();
    }
    QWidget* Widget() const { return quol::WidgetOf(this->m_hWnd); }
    static POINT Origin() { return POINT{Window::xOrg, Window::yOrg}; }
};

using GreyProbe = Probe<TyxBitmapWindow>;
using ColourProbe = Probe<TyxBitmap24Window>;

// Runs f and returns the text and location of the TyxException it throws
// ("" and "" when it throws none).
template <class F>
std::pair<std::string, std::string> Thrown(F f)
{
    try {
        f();
    } catch (TyxException& e) {
        return {e.GetMsgString() ? e.GetMsgString() : "", e.GetWhere() ? e.GetWhere() : ""};
    }
    return {"", ""};
}
