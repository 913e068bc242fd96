#include "ChildWindow.h"

#include "DibLayout.h"
#include "Mdi.h"
#include "Text.h"
#include "Window.h"

#include <QAction>
#include <QHelpEvent>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quol {
namespace {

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
        // Moves without a button pressed are wanted too (the pixel readout).
        setMouseTracking(true);
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

    ~ChildWindow() override { Deliver(WM_DESTROY, 0, 0); }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_proc(HandleOf(this), msg, wParam, lParam);
    }

    void* pointer = nullptr;
    QPainter* painter = nullptr;

    // Paints the client area onto an outside painter (a copy of what is shown).
    void PaintOnto(QPainter& p)
    {
        painter = &p;
        Deliver(WM_PAINT, 0, 0);
        painter = nullptr;
    }

    void SendCommand(int id) { Deliver(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintOnto(p);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The platform delivers a release only where the pointer is.
        const QPoint pos = event->position().toPoint();
        if (!rect().contains(pos))
            return;
        if (event->button() == Qt::LeftButton)
            Deliver(WM_LBUTTONUP, 0, Where(pos));
        else if (event->button() == Qt::RightButton)
            Deliver(WM_RBUTTONUP, 0, Where(pos));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // With a button held the pointer may be dragged out of the window.
        const QPoint pos = event->position().toPoint();
        if (rect().contains(pos))
            Deliver(WM_MOUSEMOVE, 0, Where(pos));
        else
            Deliver(WM_MOUSELEAVE, 0, 0);
    }

    void leaveEvent(QEvent*) override { Deliver(WM_MOUSELEAVE, 0, 0); }
    void hideEvent(QHideEvent*) override { Deliver(WM_MOUSELEAVE, 0, 0); }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        event->accept();
        // Fine-grained wheels (touchpads) add up to whole notches.
        m_wheel += event->angleDelta().y();
        const QPoint pos = event->position().toPoint();
        const LPARAM where = rect().contains(pos) ? Where(pos) : 0;
        bool turned = false;
        while (std::abs(m_wheel) >= kNotch) {
            const int delta = m_wheel > 0 ? kNotch : -kNotch;
            m_wheel -= delta;
            turned = true;
            Deliver(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, delta), where);
        }
        // The pixel under the pointer is another one now.
        if (turned && rect().contains(pos))
            Deliver(WM_MOUSEMOVE, 0, Where(pos));
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The menu opens on the release of the right button (WM_RBUTTONUP),
        // where the procedure knows whether the button means something else.
        event->accept();
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The procedure decides; its default processing destroys the child.
        event->ignore();
        Deliver(WM_CLOSE, 0, 0);
    }

private:
    static constexpr int kNotch = 120;

    static LPARAM Where(QPoint pos)
    {
        return static_cast<LPARAM>((pos.x() & 0xffff) | ((pos.y() & 0xffff) << 16));
    }

    void Deliver(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        try {
            HandleMessage(msg, wParam, lParam);
        } catch (...) {
            // Window procedures of children report nothing; a failure to draw stays invisible.
        }
    }

    WNDPROC m_proc;
    int m_wheel = 0;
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
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != sub && (*it)->isVisible() && !(*it)->isMinimized()) {
            area->setActiveSubWindow(*it);
            return;
        }
}

QPainter* PainterOf(HDC hdc) { return reinterpret_cast<QPainter*>(hdc); }

// The sub-window also carries the actions of its system menu.
const char* const kCommandProperty = "quolChildCommand";

QList<QAction*> CommandsOf(QMdiSubWindow* sub)
{
    QList<QAction*> commands;
    for (QAction* action : sub->actions())
        if (action->property(kCommandProperty).toBool())
            commands.append(action);
    return commands;
}

// A title too long for its window's title bar shows whole as the bar's tooltip.
class TitleTip : public QObject {
public:
    explicit TitleTip(QMdiSubWindow* sub) : QObject(sub), m_sub(sub) { sub->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QWidget* content = m_sub->widget();
        const bool onTitle = content && help->pos().y() < content->geometry().top();
        if (onTitle && TitleCut(*m_sub))
            QToolTip::showText(help->globalPos(), m_sub->windowTitle(), m_sub);
        else
            QToolTip::hideText();
        return true;
    }

private:
    static bool TitleCut(const QMdiSubWindow& sub)
    {
        QStyleOptionTitleBar option;
        option.initFrom(&sub);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = sub.windowFlags();
        option.titleBarState = int(sub.windowState());
        option.text = sub.windowTitle();
        option.icon = sub.windowIcon();
        option.rect = QRect(0, 0, sub.width(), sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &sub));
        const QRect label = sub.style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &sub);
        return sub.fontMetrics().horizontalAdvance(sub.windowTitle()) > label.width();
    }

    QMdiSubWindow* m_sub;
};

} // namespace

bool RegisterChildClass(const char* className, WNDPROC proc)
{
    if (!className || !proc)
        return false;
    return Classes().emplace(className, proc).second;
}

bool IsChildClassRegistered(const char* className)
{
    return className && Classes().count(className) != 0;
}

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
    // The frame's icon, which the application chose.
    sub->setWindowIcon(area->window()->windowIcon());
    new TitleTip(sub);
    sub->move(x, y);
    sub->resize(cx, cy);
    sub->show();
    return HandleOf(content);
}

LRESULT DefMDIChildProc(HWND hWnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_CLOSE:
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
    if (ChildWindow* child = ChildOf(hWnd); child && child->isVisible())
        child->repaint();
}

void AddChildCommand(HWND hWnd, int id, const char* text, const char* keys)
{
    ChildWindow* child = ChildOf(hWnd);
    QMdiSubWindow* sub = SubOf(hWnd);
    if (!child || !sub)
        return;
    // On the sub-window, so the key works whether it or the content has the focus.
    auto* action = new QAction(QString::fromUtf8(Cp1252ToUtf8(text ? text : "")), sub);
    action->setObjectName(QString::number(id));
    action->setProperty(kCommandProperty, true);
    if (keys && *keys) {
        action->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QPointer<ChildWindow> target(child);
    QObject::connect(action, &QAction::triggered, sub, [target, id] {
        if (target)
            target->SendCommand(id);
    });
    sub->addAction(action);
}

void PopupChildCommands(HWND hWnd, int x, int y, bool enabled)
{
    ChildWindow* child = ChildOf(hWnd);
    QMdiSubWindow* sub = SubOf(hWnd);
    const QList<QAction*> commands = sub ? CommandsOf(sub) : QList<QAction*>();
    if (!child || commands.isEmpty())
        return;
    auto* menu = new QMenu(child);
    menu->setObjectName(QStringLiteral("imageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : commands) {
        action->setEnabled(enabled);
        menu->addAction(action);
    }
    // The keys stay usable; the command itself checks what it can do.
    QObject::connect(menu, &QMenu::aboutToHide, sub, [commands] {
        for (QAction* action : commands)
            action->setEnabled(true);
    });
    // Without a nested loop: the program goes on while the menu is open.
    menu->popup(child->mapToGlobal(QPoint(x, y)));
}

QImage RenderChild(HWND hWnd, long long maxPixels)
{
    ChildWindow* child = ChildOf(hWnd);
    if (!child || child->width() <= 0 || child->height() <= 0)
        return QImage();
    const double pixels = double(child->width()) * child->height();
    const double scale = maxPixels > 0 && pixels > double(maxPixels) ? std::sqrt(double(maxPixels) / pixels) : 1.0;
    const int w = std::max(1, static_cast<int>(child->width() * scale));
    const int h = std::max(1, static_cast<int>(child->height() * scale));
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(child->palette().color(QPalette::Window));
    QPainter painter(&picture);
    if (scale < 1.0)
        painter.scale(double(w) / child->width(), double(h) / child->height());
    child->PaintOnto(painter);
    painter.end();
    return picture;
}

HDC BeginPaint(HWND hWnd, RECT* client)
{
    ChildWindow* child = ChildOf(hWnd);
    if (client)
        *client = GetClientRect(hWnd);
    return child ? reinterpret_cast<HDC>(child->painter) : nullptr;
}

void EndPaint(HWND) {}

namespace {

// The part `part` of the picture the block makes when stretched to `full`:
// destination pixel x shows source column x / (full width / source width),
// truncated, exactly as a click there is mapped back into the image.
QImage SampleDib(QRect part, QSize full, const BITMAPINFOHEADER* header, const RGBQUAD* colours, const void* bits)
{
    const int w = header->biWidth;
    const int h = header->biHeight;
    const int bpp = header->biBitCount;
    const auto stride = static_cast<std::size_t>(DibStride(w, bpp));
    const double xRelation = double(full.width()) / w;
    const double yRelation = double(full.height()) / h;
    std::vector<int> columns(static_cast<std::size_t>(part.width()));
    for (int i = 0; i < part.width(); ++i)
        columns[static_cast<std::size_t>(i)] = std::min(w - 1, static_cast<int>((part.left() + i) / xRelation));
    QRgb table[256] = {};
    if (bpp == 8)
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
    QImage out(part.size(), QImage::Format_RGB32);
    if (out.isNull()) // out of memory: nothing drawn this time
        return out;
    int previous = -1;
    for (int j = 0; j < part.height(); ++j) {
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(j));
        const int row = std::min(h - 1, static_cast<int>((part.top() + j) / yRelation));
        if (row == previous) {
            std::memcpy(to, out.constScanLine(j - 1), static_cast<std::size_t>(part.width()) * 4);
            continue;
        }
        previous = row;
        // Rows are stored bottom-up.
        const auto* from = static_cast<const BYTE*>(bits) + static_cast<std::size_t>(h - 1 - row) * stride;
        if (bpp == 8) {
            for (int i = 0; i < part.width(); ++i)
                to[i] = table[from[columns[static_cast<std::size_t>(i)]]];
        } else {
            for (int i = 0; i < part.width(); ++i) {
                const BYTE* p = from + 3 * columns[static_cast<std::size_t>(i)];
                to[i] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return out;
}

// What of the device a painter can reach, in its coordinates; empty when the
// painter is transformed (then the platform's own scaling draws).
QRect ReachableArea(QPainter* painter)
{
    if (painter->worldTransform().type() > QTransform::TxTranslate)
        return QRect();
    QRect area;
    if (auto* widget = dynamic_cast<QWidget*>(painter->device()))
        area = widget->visibleRegion().boundingRect();
    else if (painter->device())
        area = QRect(0, 0, painter->device()->width(), painter->device()->height());
    return painter->worldTransform().inverted().mapRect(area);
}

} // namespace

void StretchDIBits(HDC hdc, int xDest, int yDest, int cxDest, int cyDest,
                   const BITMAPINFOHEADER* header, const RGBQUAD* colours, const void* bits)
{
    QPainter* painter = PainterOf(hdc);
    if (!painter || !header || !bits || header->biWidth <= 0 || header->biHeight <= 0)
        return;
    const int w = header->biWidth;
    const int h = header->biHeight;
    const int bpp = header->biBitCount;
    if (bpp != 8 && bpp != 24)
        return;
    if (bpp == 8 && !colours)
        return;
    if (cxDest <= 0 || cyDest <= 0)
        return;
    const QRect dest(xDest, yDest, cxDest, cyDest);
    const QRect reachable = ReachableArea(painter);
    if (!reachable.isEmpty()) {
        // Only what can be seen is sampled, however large the zoom.
        const QRect part = (reachable & dest).translated(-xDest, -yDest);
        if (!part.isEmpty())
            painter->drawImage(part.topLeft() + QPoint(xDest, yDest), SampleDib(part, dest.size(), header, colours, bits));
        return;
    }
    const auto stride = static_cast<qsizetype>(DibStride(w, bpp));
    // A view of the caller's rows, no copy.
    QImage view(static_cast<const uchar*>(bits), w, h, stride,
                bpp == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (bpp == 8) {
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
        view.setColorTable(table);
    }
    // Rows are stored bottom-up: draw the view upside down.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->translate(xDest, yDest + cyDest);
    painter->scale(double(cxDest) / w, -double(cyDest) / h);
    painter->drawImage(QPointF(0, 0), view);
    painter->restore();
}

} // namespace quol
