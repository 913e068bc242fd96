/*
 * Gives Qt's MDI subwindows the face of window classes with message procedures. RegisterChildClass
 * ties a name to a procedure, and CreateMdiChild puts a ChildWindow with that procedure inside a
 * QMdiSubWindow. Qt events then reach the procedure as messages, and it paints through BeginPaint
 * and StretchDIBits. The handle names the inner ChildWindow; moving, sizing, showing and closing
 * go from there to the subwindow around it. With a stale handle the calls do nothing or return an
 * empty value.
 */
#include "ChildWindow.h"

#include "Bitmaps.h"
#include "DibLayout.h"
#include "Mdi.h"
#include "Text.h"
#include "Window.h"

#include <QCloseEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

namespace quol {
namespace {

constexpr int kApplicationIcon = 1009;

// Class names and their procedures. The map is never deleted, so it stays usable while globals are
// destroyed at exit.
std::map<std::string, WNDPROC>& Classes()
{
    static auto* classes = new std::map<std::string, WNDPROC>;
    return *classes;
}

// The client area of one MDI child. Its events become messages of the
// class procedure; exceptions stop here, never inside Qt's dispatch.
class ChildWindow : public QWidget, public MessageTarget {
public:
    explicit ChildWindow(WNDPROC proc) : m_proc(proc)
    {
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

    // Sent from this destructor, while the object is still a ChildWindow, so the procedure can
    // still reach its stored pointer through the handle.
    ~ChildWindow() override { Deliver(WM_DESTROY, 0, 0); }

    // SendMessage comes in here directly, so an exception from the procedure goes on to the
    // sender; only Deliver swallows it.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_proc(HandleOf(this), msg, wParam, lParam);
    }

    void* pointer = nullptr;
    // Set only while paintEvent runs. BeginPaint hands it out as the HDC, which must not be kept
    // beyond WM_PAINT.
    QPainter* painter = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        painter = &p;
        Deliver(WM_PAINT, 0, 0);
        painter = nullptr;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The platform delivers a release only where the pointer is.
        const QPoint pos = event->position().toPoint();
        if (!rect().contains(pos))
            return;
        // x goes in the low 16 bits, y in the high ones: (5, 3) becomes 5 + 3 * 65536 = 196613.
        const LPARAM where = static_cast<LPARAM>((pos.x() & 0xffff) | ((pos.y() & 0xffff) << 16));
        if (event->button() == Qt::LeftButton)
            Deliver(WM_LBUTTONUP, 0, where);
        else if (event->button() == Qt::RightButton)
            Deliver(WM_RBUTTONUP, 0, where);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The procedure decides; its default processing destroys the child.
        event->ignore();
        Deliver(WM_CLOSE, 0, 0);
    }

private:
    void Deliver(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        try {
            HandleMessage(msg, wParam, lParam);
        } catch (...) {
            // Window procedures of children report nothing; a failure to draw stays invisible.
        }
    }

    WNDPROC m_proc;
};

ChildWindow* ChildOf(HWND hWnd) { return dynamic_cast<ChildWindow*>(ObjectOf(hWnd)); }

QMdiSubWindow* SubOf(HWND hWnd)
{
    ChildWindow* child = ChildOf(hWnd);
    return child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
}

// Minimising hands the activation on to the most recent other open window.
void ActivateAnother(QMdiSubWindow* sub)
{
    QMdiArea* area = sub->mdiArea();
    if (!area || area->activeSubWindow() != sub)
        return;
    const auto order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The list ends with the window activated last, so it is walked from the back.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != sub && (*it)->isVisible() && !(*it)->isMinimized()) {
            area->setActiveSubWindow(*it);
            return;
        }
}

QPainter* PainterOf(HDC hdc) { return reinterpret_cast<QPainter*>(hdc); }

} // namespace

bool RegisterChildClass(const char* className, WNDPROC proc)
{
    if (!className || !proc)
        return false;
    // A name already taken keeps its first procedure, and the result is false.
    return Classes().emplace(className, proc).second;
}

bool IsChildClassRegistered(const char* className)
{
    return className && Classes().count(className) != 0;
}

// The area owns the subwindow, which owns the content, so the caller gets only a handle. No
// creation message is sent, and the stored pointer is null until SetWindowPointer; messages that
// arrive before then find null. cx and cy size the whole subwindow, title bar included.
HWND CreateMdiChild(HWND client, const char* className, const char* title, int x, int y, int cx, int cy)
{
    QMdiArea* area = MdiAreaOf(client);
    const auto it = Classes().find(className ? className : "");
    if (!area || it == Classes().end())
        return nullptr;
    auto* content = new ChildWindow(it->second);
    content->setWindowTitle(QString::fromUtf8(Cp1252ToUtf8(title ? title : "")));
    // No close item: image windows are closed by the program or the frame's menu.
    const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowMinMaxButtonsHint;
    QMdiSubWindow* sub = area->addSubWindow(content, flags);
    sub->setWindowIcon(ResourceIcon(kApplicationIcon));
    sub->move(x, y);
    sub->resize(cx, cy);
    sub->show();
    return HandleOf(content);
}

LRESULT DefMDIChildProc(HWND hWnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        // Deferred, since the request may come from the child's own closeEvent, and deleting at
        // once would destroy the object still running. The ChildWindow goes with its subwindow and
        // then sends WM_DESTROY.
        if (QMdiSubWindow* sub = SubOf(hWnd))
            sub->deleteLater();
        return 0;
    case WM_QUERYENDSESSION:
        return 1;
    default:
        return 0;
    }
}

void SetWindowPointer(HWND hWnd, void* value)
{
    if (ChildWindow* child = ChildOf(hWnd))
        child->pointer = value;
}

void* GetWindowPointer(HWND hWnd)
{
    ChildWindow* child = ChildOf(hWnd);
    return child ? child->pointer : nullptr;
}

RECT GetClientRect(HWND hWnd)
{
    ChildWindow* child = ChildOf(hWnd);
    if (!child)
        return RECT{0, 0, 0, 0};
    return RECT{0, 0, child->width(), child->height()};
}

RECT GetWindowRect(HWND hWnd)
{
    QMdiSubWindow* sub = SubOf(hWnd);
    if (!sub)
        return RECT{0, 0, 0, 0};
    const QRect g = sub->geometry();
    // QRect::right() is the last column inside, but this RECT ends one past it: left 10 and width
    // 100 give 110, not 109.
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void MoveWindowTo(HWND hWnd, int x, int y)
{
    if (QMdiSubWindow* sub = SubOf(hWnd))
        sub->move(x, y);
}

void ResizeWindow(HWND hWnd, int cx, int cy)
{
    if (QMdiSubWindow* sub = SubOf(hWnd))
        sub->resize(cx, cy);
}

// Returns whether the child was visible before, as 1 or 0; a stale handle gives 0 too. SW_MINIMIZE
// differs from SW_SHOWMINIMIZED in handing the activation on.
int ShowChild(HWND hWnd, int command)
{
    QMdiSubWindow* sub = SubOf(hWnd);
    if (!sub)
        return 0;
    const int wasVisible = sub->isVisible() ? 1 : 0;
    switch (command) {
    case SW_HIDE: sub->hide(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Restoring also activates, so that the keys (Ctrl+F4) reach this child.
        sub->showNormal();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        ActivateForInput(HandleOf(sub));
        break;
    case SW_SHOWMINIMIZED: sub->showMinimized(); break;
    case SW_MINIMIZE:
        sub->showMinimized();
        ActivateAnother(sub);
        break;
    case SW_SHOWMAXIMIZED: sub->showMaximized(); break;
    default: sub->show(); break;
    }
    return wasVisible;
}

bool IsChildMinimized(HWND hWnd)
{
    QMdiSubWindow* sub = SubOf(hWnd);
    return sub && sub->isMinimized();
}

void InvalidateWindow(HWND hWnd, bool)
{
    // Every paint fills the background first; erase or not looks the same.
    if (ChildWindow* child = ChildOf(hWnd))
        child->update();
}

void UpdateWindow(HWND hWnd)
{
    // repaint delivers WM_PAINT before it returns, whereas the update in InvalidateWindow only
    // queues it.
    if (ChildWindow* child = ChildOf(hWnd); child && child->isVisible())
        child->repaint();
}

HDC BeginPaint(HWND hWnd, RECT* client)
{
    ChildWindow* child = ChildOf(hWnd);
    if (client)
        *client = GetClientRect(hWnd);
    return child ? reinterpret_cast<HDC>(child->painter) : nullptr;
}

// Nothing to release: the painter belongs to paintEvent and ends there.
void EndPaint(HWND) {}

void StretchDIBits(HDC hdc, int xDest, int yDest, int cxDest, int cyDest,
                   const BITMAPINFOHEADER* header, const RGBQUAD* colours, const void* bits)
{
    QPainter* painter = PainterOf(hdc);
    // A negative height, which marks top-down rows, draws nothing.
    if (!painter || !header || !bits || header->biWidth <= 0 || header->biHeight <= 0)
        return;
    const int w = header->biWidth;
    const int h = header->biHeight;
    const int bpp = header->biBitCount;
    if (bpp != 8 && bpp != 24)
        return;
    if (bpp == 8 && !colours)
        return;
    const auto stride = static_cast<qsizetype>(DibStride(w, bpp));
    // A view of the caller's rows, no copy.
    QImage view(static_cast<const uchar*>(bits), w, h, stride,
                bpp == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (bpp == 8) {
        QList<QRgb> table(256);
        // All 256 entries are read whatever biClrUsed says, so colours must hold that many.
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
        view.setColorTable(table);
    }
    // Rows are stored bottom-up: draw the view upside down.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The origin moves to the lower edge and y runs upwards. With yDest 0, cyDest 100 and h 50 the
    // scale is -2: row 0 covers 98 to 100, and row 49 covers 0 to 2 at the top.
    painter->translate(xDest, yDest + cyDest);
    painter->scale(double(cxDest) / w, -double(cyDest) / h);
    painter->drawImage(QPointF(0, 0), view);
    painter->restore();
}

} // namespace quol
