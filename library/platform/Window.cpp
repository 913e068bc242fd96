#include "Window.h"

#include "Text.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetrics>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <unordered_map>

namespace quol {
namespace {

const char* const kHandleProperty = "quolHandle";

// Maps handle numbers to objects without owning them. Numbers start above zero, so 0 stays free to
// mean null.
struct HandleTable {
    std::unordered_map<std::uintptr_t, QPointer<QObject>> objects;
    std::uintptr_t next = 0x1000;
};

// Never destroyed: handles are looked up from destructors of globals at exit.
HandleTable& Table()
{
    static HandleTable* table = new HandleTable;
    return *table;
}

// The number is also stored on the object as a property, so asking again gives the same handle
// without searching the table: the first object gets 0x1000, the next 0x1004.
std::uintptr_t Register(QObject* object)
{
    if (!object)
        return 0;
    const QVariant known = object->property(kHandleProperty);
    if (known.isValid())
        return known.value<qulonglong>();
    HandleTable& table = Table();
    const std::uintptr_t id = table.next;
    table.next += 4;
    table.objects[id] = object;
    object->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(id));
    // Removes the entry along with the object, so the table does not grow with closed windows. The
    // number itself is not given out again, because next only counts up.
    QObject::connect(object, &QObject::destroyed, [id] { Table().objects.erase(id); });
    return id;
}

QObject* Lookup(std::uintptr_t id)
{
    if (!id)
        return nullptr;
    HandleTable& table = Table();
    const auto it = table.objects.find(id);
    return it == table.objects.end() ? nullptr : it->second.data();
}

QString Show(const char* text) { return QString::fromUtf8(Cp1252ToUtf8(text ? text : "")); }

// The search covers all descendants, so controls inside group boxes are found too. Id 12 matches
// the object name "12"; without a match the result is null, which the callers test.
QWidget* Item(HWND dialog, int id)
{
    QWidget* w = WidgetOf(dialog);
    return w ? w->findChild<QWidget*>(QString::number(id)) : nullptr;
}

QAction* MenuItem(HMENU menu, int id)
{
    QObject* m = MenuOf(menu);
    if (!m)
        return nullptr;
    // If several actions carry the same id, the first one found stands for all: enabling and
    // querying then concern that one alone.
    const auto actions = m->findChildren<QAction*>(QString::number(id));
    return actions.isEmpty() ? nullptr : actions.first();
}

} // namespace

HWND HandleOf(QObject* object) { return reinterpret_cast<HWND>(Register(object)); }
HMENU MenuHandleOf(QObject* menu) { return reinterpret_cast<HMENU>(Register(menu)); }
QObject* ObjectOf(HWND handle) { return Lookup(reinterpret_cast<std::uintptr_t>(handle)); }
// The cast gives null for an object that is no widget, so IsWindow is false for it even while it
// is alive.
QWidget* WidgetOf(HWND handle) { return qobject_cast<QWidget*>(ObjectOf(handle)); }
QObject* MenuOf(HMENU menu) { return Lookup(reinterpret_cast<std::uintptr_t>(menu)); }

bool IsWindow(HWND handle) { return WidgetOf(handle) != nullptr; }

// Once the QApplication has ended, Qt has taken down every window itself and
// a widget may not be touched again; the process is ending, so it is left.
void DestroyWindow(HWND handle)
{
    if (qApp)
        delete WidgetOf(handle);
}

// Follows the same exit rule as DestroyWindow. A stale handle gives null, and deleting null does
// nothing.
void DestroyMenu(HMENU menu)
{
    if (qApp)
        delete MenuOf(menu);
}

void ShowWindow(HWND handle, int command)
{
    QWidget* w = WidgetOf(handle);
    if (!w)
        return;
    switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        // The window system sizes a maximised window later; the caller
        // measures the client area right after this.
        for (int i = 0; i < 10 && w->isVisible(); ++i) {
            // Lets the resize events arrive while user input is held back, so no click or key is
            // handled in the middle of this call. Ten rounds are the limit, as a window manager
            // may settle on another size than the one compared below.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const QScreen* screen = w->screen();
            if (!screen || w->frameGeometry().size() == screen->availableGeometry().size())
                break;
        }
        break;
    // SW_SHOWNORMAL, SW_SHOW and any unknown command end here alike.
    default: w->show(); break;
    }
}

bool IsWindowVisible(HWND handle)
{
    QWidget* w = WidgetOf(handle);
    return w && w->isVisible();
}

bool IsWindowEnabled(HWND handle)
{
    QWidget* w = WidgetOf(handle);
    return w && w->isEnabled();
}

void SetActiveWindow(HWND handle)
{
    if (QWidget* w = WidgetOf(handle)) {
        w->activateWindow();
        w->setFocus();
    }
}

void ActivateForInput(HWND handle)
{
    QWidget* w = WidgetOf(handle);
    if (!w)
        return;
    // The handle may name a child; minimising, raising and activating concern the top-level window
    // around it.
    w = w->window();
    if (w->isMinimized())
        w->showNormal();
    else if (!w->isVisible())
        w->show();
    w->raise();
    w->activateWindow();
}

void SetFocus(HWND control)
{
    if (QWidget* w = WidgetOf(control))
        w->setFocus(Qt::OtherFocusReason);
}

int MinimumCaptionWidth(const char* caption)
{
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    // Room for a window manager's icon and three buttons beside the title
    // (openbox draws all of them also for a dialog of fixed size).
    return metrics.horizontalAdvance(Show(caption)) + 8 * metrics.height() + 16;
}

void SetWindowText(HWND handle, const char* text)
{
    if (QWidget* w = WidgetOf(handle))
        w->setWindowTitle(Show(text));
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // MessageTarget is not a QObject, so qobject_cast cannot reach it; dynamic_cast crosses over
    // to the window's other base class. The handler runs before this call returns. A result of 0
    // may come from the handler or mean that there was none.
    auto* target = dynamic_cast<MessageTarget*>(ObjectOf(handle));
    return target ? target->HandleMessage(msg, wParam, lParam) : 0;
}

// Enters the control in the handle table on first request; an id that is not found gives a null
// handle.
HWND GetDlgItem(HWND dialog, int id) { return HandleOf(Item(dialog, id)); }

// The kinds are tried in turn, and a widget that is none of them gets the text as its window
// title. GetDlgItemText does not read that title back: it returns an empty text for such a widget.
void SetDlgItemText(HWND dialog, int id, const char* text)
{
    QWidget* w = Item(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(Show(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(Show(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Show(text));
        // Like the platform's edit control: a long text shows its beginning.
        edit->setCursorPosition(0);
    } else if (w)
        w->setWindowTitle(Show(text));
}

std::string GetDlgItemText(HWND dialog, int id, std::size_t maxChars)
{
    QWidget* w = Item(dialog, id);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        text = edit->text();
    // Lossless, like the file dialog: a path shown in a field comes back as it was.
    std::string result = PathToCp1252(text.toStdString());
    // maxChars counts bytes, and a carried letter takes several. "A" followed by 0x81 "416;" is 6
    // bytes; cut to 4 it ends in 0x81 "41" without a ';', so the text shrinks to "A".
    if (result.size() > maxChars) {
        result.resize(maxChars);
        // Never half a carried letter: cut before one that does not fit whole.
        const std::size_t mark = result.rfind('\x81');
        if (mark != std::string::npos && result.find(';', mark) == std::string::npos)
            result.resize(mark);
    }
    return result;
}

void EnableDlgItem(HWND dialog, int id, bool enable)
{
    if (QWidget* w = Item(dialog, id))
        w->setEnabled(enable);
}

bool IsDlgButtonChecked(HWND dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(Item(dialog, id));
    return button && button->isChecked();
}

void CheckDlgButton(HWND dialog, int id, bool checked)
{
    // Qt ignores this for a button that is not checkable, and it does not let the checked radio
    // button of an exclusive group be unchecked.
    if (auto* button = qobject_cast<QAbstractButton*>(Item(dialog, id)))
        button->setChecked(checked);
}

void ShowDlgItem(HWND dialog, int id, bool show)
{
    if (QWidget* w = Item(dialog, id))
        w->setVisible(show);
}

void SetDlgItemFocus(HWND dialog, int id)
{
    if (QWidget* w = Item(dialog, id))
        w->setFocus(Qt::OtherFocusReason);
}

void SelectDlgItemText(HWND dialog, int id)
{
    // Selected backwards: the cursor at the start shows a long text's beginning.
    if (auto* edit = qobject_cast<QLineEdit*>(Item(dialog, id)))
        edit->setSelection(int(edit->text().size()), -int(edit->text().size()));
}

void EnableMenuItem(HMENU menu, int id, bool enable)
{
    if (QAction* a = MenuItem(menu, id))
        a->setEnabled(enable);
}

bool IsMenuItemEnabled(HMENU menu, int id)
{
    QAction* a = MenuItem(menu, id);
    return a && a->isEnabled();
}

namespace {
int g_depthOverride = 0;
} // namespace

int DisplayBitsPerPixel()
{
    // A negative override counts as none, just like 0. Without any screen the depth is taken as
    // 32.
    if (g_depthOverride > 0)
        return g_depthOverride;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 32;
}

void OverrideDisplayBitsPerPixel(int bits) { g_depthOverride = bits; }

namespace {
// Cursor handles are mere marks to compare with, not addresses: they must not be dereferenced.
HCURSOR const kArrow = reinterpret_cast<HCURSOR>(std::uintptr_t(1));
HCURSOR const kWait = reinterpret_cast<HCURSOR>(std::uintptr_t(2));
// True while our one entry lies on Qt's stack of override cursors.
bool g_overridden = false;
} // namespace

HCURSOR LoadStandardCursor(bool wait) { return wait ? kWait : kArrow; }

// One override cursor for the whole application: the frame, its children and
// the pad all show the current cursor.
void SetCursor(HCURSOR cursor)
{
    if (!qApp)
        return;
    if (cursor == kWait) {
        // Qt stacks override cursors, and each set needs its own restore. Changing the entry
        // already there keeps the stack at one, so wait, wait, arrow ends with the normal cursor
        // after a single restore. Any handle other than kWait, null included, takes the restoring
        // branch.
        if (g_overridden)
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
        g_overridden = true;
    } else if (g_overridden) {
        QApplication::restoreOverrideCursor();
        g_overridden = false;
    }
}

} // namespace quol
