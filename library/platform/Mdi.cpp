/*
 * Builds a lesson program's main window on Qt: a frame with menu bar and status line, the MDI area
 * inside it, and the window list, child layout and help viewer that go with them. Menu choices and
 * close requests travel as messages to the frame's procedure, which hands what it does not treat
 * itself to DefFrameProc. The frame has to exist before CreateMdiClient, which stores in it the
 * first child id and window menu that RebuildWindowList and DefFrameProc share. Handles are
 * resolved again on each call, and one of the wrong kind gives null, a zero size or no effect.
 */
#include "Mdi.h"

#include "Paths.h"
#include "Text.h"
#include "Window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>

namespace quol {
namespace {

QString Show(const char* text) { return QString::fromUtf8(Cp1252ToUtf8(text ? text : "")); }

class FrameWindow : public QMainWindow, public MessageTarget {
public:
    explicit FrameWindow(WNDPROC proc) : m_proc(proc) {}
    // The body runs before Qt deletes the child widgets, so the procedure still finds the frame
    // and its children during WM_DESTROY. A frame that never reached Create sends nothing.
    ~FrameWindow() override
    {
        if (m_created)
            m_proc(HandleOf(this), WM_DESTROY, 0, 0);
    }
    void Create()
    {
        // Set before the call, so a procedure that throws in WM_CREATE still gets its WM_DESTROY.
        m_created = true;
        m_proc(HandleOf(this), WM_CREATE, 0, 0);
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_proc(HandleOf(this), msg, wParam, lParam);
    }

    // Entry i of the window list has the command id firstChildId + i; CreateMdiClient replaces the
    // default.
    int firstChildId = 900;
    QPointer<QMenu> windowMenu;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The procedure decides; the default processing destroys the frame.
        event->ignore();
        HandleMessage(WM_CLOSE, 0, 0);
    }

private:
    WNDPROC m_proc;
    bool m_created = false;
};

FrameWindow* FrameOf(HWND frame) { return dynamic_cast<FrameWindow*>(ObjectOf(frame)); }

// Marks the entries the rebuild may delete; the menu's fixed entries lack it and survive.
const char* const kWindowListProperty = "quolWindowList";

void RebuildWindowList(FrameWindow* frame, QMdiArea* area)
{
    QMenu* menu = frame->windowMenu;
    if (!menu)
        return;
    // actions() returns a list of its own, so deleting an action, which also takes it out of the
    // menu, does not disturb the loop.
    for (QAction* a : menu->actions())
        if (a->property(kWindowListProperty).toBool())
            delete a;
    // Must be the same order DefFrameProc indexes. With firstChildId 900 the second window gets id
    // 901, and 901 - 900 = 1 finds it again.
    const auto windows = area->subWindowList();
    if (windows.isEmpty())
        return;
    auto* separator = menu->addSeparator();
    separator->setProperty(kWindowListProperty, true);
    for (int i = 0; i < windows.size(); ++i) {
        const int id = frame->firstChildId + i;
        // A single & would mark a shortcut letter, so "A&B" becomes "&1 A&&B". The title is filled
        // in last, which leaves a %1 inside it untouched.
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(windows[i]->windowTitle()).replace(QLatin1Char('&'), QLatin1String("&&"))), menu);
        a->setObjectName(QString::number(id));
        a->setProperty(kWindowListProperty, true);
        a->setCheckable(true);
        a->setChecked(windows[i] == area->currentSubWindow());
        // Goes through the frame's procedure, so a choice takes effect only if that passes
        // WM_COMMAND on to DefFrameProc.
        QObject::connect(a, &QAction::triggered, frame,
                         [frame, id] { frame->HandleMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); });
        menu->addAction(a);
    }
}

// Accepts the content widget or the sub-window itself, since MdiGetActive can return either.
QMdiSubWindow* SubWindowOf(QMdiArea* area, QWidget* child)
{
    for (QMdiSubWindow* sub : area->subWindowList())
        if (sub == child || sub->widget() == child)
            return sub;
    return nullptr;
}

} // namespace

HWND CreateFrameWindow(const char* title, HMENU menu, WNDPROC proc, const QIcon& icon)
{
    if (!proc || !qApp)
        return nullptr;
    auto* frame = new FrameWindow(proc);
    frame->setWindowTitle(Show(title));
    frame->setWindowIcon(icon);
    if (auto* bar = qobject_cast<QMenuBar*>(MenuOf(menu)))
        frame->setMenuBar(bar);
    // The status line of the pixel readout; made now, so the client area is
    // measured without it changing later.
    frame->statusBar()->setObjectName(QStringLiteral("status"));
    frame->move(0, 0);
    // Last, so that WM_CREATE finds title, icon, menu bar and status bar in place. The caller has
    // no handle yet; the procedure must use the one it is passed.
    frame->Create();
    return HandleOf(frame);
}

HWND CreateMdiClient(HWND frameHandle, HMENU windowMenu, int firstChildId)
{
    FrameWindow* frame = FrameOf(frameHandle);
    if (!frame)
        return nullptr;
    auto* area = new QMdiArea(frame);
    area->setObjectName(QStringLiteral("1"));
    area->setBackground(QApplication::palette().dark());
    frame->setCentralWidget(area);
    frame->firstChildId = firstChildId;
    // Ctrl+F4 is the close request of the active child; its procedure decides.
    auto* closeChild = new QAction(frame);
    closeChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeChild->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(closeChild, &QAction::triggered, area, [area] {
        // Closing the content, not the sub-window, is what makes a ChildWindow turn the request
        // into WM_CLOSE.
        if (QMdiSubWindow* sub = area->currentSubWindow())
            (sub->widget() ? sub->widget() : static_cast<QWidget*>(sub))->close();
    });
    frame->addAction(closeChild);
    // Alt+- opens the active child's window menu (restore, move, size, minimise, maximise).
    auto* childMenu = new QAction(frame);
    childMenu->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Minus));
    childMenu->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(childMenu, &QAction::triggered, area, [area] {
        if (QMdiSubWindow* sub = area->currentSubWindow())
            sub->showSystemMenu();
    });
    frame->addAction(childMenu);
    frame->windowMenu = qobject_cast<QMenu*>(MenuOf(windowMenu));
    // With the area as context the connection ends when the area does, so the rebuild never sees a
    // deleted one.
    if (frame->windowMenu)
        QObject::connect(frame->windowMenu, &QMenu::aboutToShow, area,
                         [frame, area] { RebuildWindowList(frame, area); });
    return HandleOf(area);
}

LRESULT DefFrameProc(HWND frameHandle, HWND client, UINT msg, WPARAM wParam, LPARAM)
{
    FrameWindow* frame = FrameOf(frameHandle);
    if (!frame)
        return 0;
    if (msg == WM_CLOSE) {
        // Destroyed from the event loop, never from inside one of its own handlers.
        frame->hide();
        // Two close requests may queue two deletions; the second then finds null and does nothing.
        QPointer<FrameWindow> guard(frame);
        QMetaObject::invokeMethod(qApp, [guard] { delete guard.data(); }, Qt::QueuedConnection);
        return 0;
    }
    if (msg == WM_COMMAND) {
        QMdiArea* area = MdiAreaOf(client);
        // Ids below the first child id give a negative index, and ids past the last window fail
        // the size check; both are ignored here.
        const int index = int(LOWORD(wParam)) - frame->firstChildId;
        if (area && index >= 0 && index < area->subWindowList().size())
            area->setActiveSubWindow(area->subWindowList().at(index));
    }
    return 0;
}

QMdiArea* MdiAreaOf(HWND client) { return qobject_cast<QMdiArea*>(WidgetOf(client)); }

HWND MdiAddChild(HWND client, QWidget* content)
{
    QMdiArea* area = MdiAreaOf(client);
    if (!area || !content)
        return nullptr;
    // The sub-window takes ownership of the content, whose handle, not the sub-window's,
    // identifies the child from now on.
    QMdiSubWindow* sub = area->addSubWindow(content);
    sub->show();
    return HandleOf(content);
}

void MdiCascade(HWND client)
{
    if (QMdiArea* area = MdiAreaOf(client))
        area->cascadeSubWindows();
}

void MdiTile(HWND client)
{
    if (QMdiArea* area = MdiAreaOf(client))
        area->tileSubWindows();
}

void MdiIconArrange(HWND client)
{
    QMdiArea* area = MdiAreaOf(client);
    if (!area)
        return;
    // Minimised sub-windows in a row along the bottom edge.
    int x = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        // In a viewport 600 high, a minimised window 30 high goes to y = 570.
        sub->move(x, area->viewport()->height() - sub->height());
        x += sub->width();
    }
}

HWND MdiGetActive(HWND client)
{
    QMdiArea* area = MdiAreaOf(client);
    // The current sub-window is the active one also while the frame itself is not active.
    QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
    if (!sub)
        return nullptr;
    return HandleOf(sub->widget() ? static_cast<QWidget*>(sub->widget()) : sub);
}

void MdiDestroy(HWND client, HWND child)
{
    QMdiArea* area = MdiAreaOf(client);
    if (!area)
        return;
    // Deletes at once, content included, without asking through WM_CLOSE. Do not call it from one
    // of that child's own event handlers; DefMDIChildProc defers its deletion for that case.
    if (QMdiSubWindow* sub = SubWindowOf(area, WidgetOf(child)))
        delete sub;
}

SIZE ClientSize(HWND window)
{
    QWidget* w = WidgetOf(window);
    // The viewport leaves out the area's scroll bars, the central widget the frame's menu and
    // status bars.
    if (auto* area = qobject_cast<QMdiArea*>(w))
        w = area->viewport();
    else if (auto* main = qobject_cast<QMainWindow*>(w); main && main->centralWidget())
        w = main->centralWidget();
    if (!w)
        return SIZE{0, 0};
    return SIZE{w->width(), w->height()};
}

void SetStatusText(HWND frameHandle, const char* text)
{
    FrameWindow* frame = FrameOf(frameHandle);
    if (!frame)
        return;
    if (text && *text)
        frame->statusBar()->showMessage(Show(text));
    else
        frame->statusBar()->clearMessage();
}

void ShowHelp(HWND owner, const char* file)
{
    static QPointer<QTextBrowser> help;
    QWidget* parent = WidgetOf(owner);
    // One viewer is kept and reused for the same owner; another owner gets a new one. The pointer
    // turns null when the owner is destroyed and takes the viewer along.
    if (!help || help->parentWidget() != parent) {
        delete help.data();
        help = new QTextBrowser(parent);
        // Makes the browser a window of its own although the owner remains its parent.
        help->setWindowFlags(Qt::Window);
        help->setObjectName(QStringLiteral("help"));
        help->setWindowTitle(QStringLiteral("Quol - Hilfe"));
        help->setOpenExternalLinks(false);
        help->resize(640, 520);
    }
    const std::string native = NativePath(file);
    const QString path = QString::fromStdString(native);
    QFile in(path);
    // Only a file: a pipe would block the opening, a device never ends.
    if (IsRegularFile(native) && in.open(QIODevice::ReadOnly)) {
        // Set before the text, so that relative images and links resolve against the help file's
        // folder.
        help->setSearchPaths({QFileInfo(path).absolutePath()});
        help->setHtml(QString::fromUtf8(in.readAll()));
    } else {
        // The name is escaped because it is inserted into HTML.
        help->setHtml(QStringLiteral("<h2>Hilfe</h2><p>Die Hilfedatei <tt>%1</tt> wurde nicht gefunden.</p>")
                          .arg(Show(file).toHtmlEscaped()));
    }
    help->show();
    help->raise();
}

} // namespace quol
