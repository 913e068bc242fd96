// The scripted user's answers for image windows, the list box and the matrix
// dialog, and the screenshot helper.
#include "ScriptedUser.h"

#include "Text.h"
#include "TyxBitmap24Window.h"
#include "TyxBitmapWindow.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

constexpr const char* kListDialog = "IDD_TYXLISTBOX";
constexpr const char* kMatrixDialog = "MATRIX3X3";
// Controls are found by object name, which is the control's id in decimal; this is the id of the
// list inside the list box dialog.
constexpr int kList = 1011;

// Library texts are CP1252 and Qt's are Unicode, so each text that is compared or recorded passes
// through Cp or Uni. Both go by way of UTF-8.
std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }
QString Uni(const std::string& s) { return QString::fromUtf8(quol::Cp1252ToUtf8(s.c_str())); }

// The click-wait state of the two image window classes.
struct GreyWait : TyxBitmapWindow {
    // Deriving makes the window class's static members reachable from here; no object is needed.
    // The flag is 1 while a click is awaited, and m_CmpHWND is then the window that waits.
    static bool Waiting() { return m_bGetCoord == 1; }
    static HWND Window() { return m_CmpHWND; }
};
struct ColourWait : TyxBitmap24Window {
    static bool Waiting() { return m_bGetCoord == 1; }
    static HWND Window() { return m_CmpHWND; }
};

// A pad stop is a Blocking point too, so the flags of the two window classes are needed to tell a
// click wait from it.
bool AtClickWait(const ScriptedUser::WaitState& s)
{
    return s.point == quol::WaitPoint::Blocking && !s.modal && (GreyWait::Waiting() || ColourWait::Waiting());
}

// Null when neither class waits for a click. That can happen in the answers that also play at pad
// stops, and they turn it into a failure.
QWidget* WaitingWindow()
{
    if (GreyWait::Waiting())
        return quol::WidgetOf(GreyWait::Window());
    if (ColourWait::Waiting())
        return quol::WidgetOf(ColourWait::Window());
    return nullptr;
}

// The modal pointer is null outside Modal points, so it is tested before its name is read.
bool IsDialog(const ScriptedUser::WaitState& s, const char* name)
{
    return s.point == quol::WaitPoint::Modal && s.modal && s.modal->objectName() == QLatin1String(name);
}

// Ids used below: 1 OK, 2 Abbrechen and 3 Speichern in the list box; 102 OK and 103 Abbrechen in
// the matrix dialog.
QAbstractButton* Button(QWidget* dialog, int id)
{
    return dialog ? dialog->findChild<QAbstractButton*>(QString::number(id)) : nullptr;
}

QListWidget* ListOf(QWidget* dialog)
{
    return dialog ? dialog->findChild<QListWidget*>(QString::number(kList)) : nullptr;
}

// sendEvent delivers at once, so the window's handler has finished when this returns and callers
// can look at the result directly. The argument buttons is the state after the event: it holds the
// button on a press and is empty on a release.
void Mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The key goes straight to the target, wherever the keyboard focus is.
void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Selects the row as a click would.
bool SelectRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    if (!item)
        return false;
    // Scrolling has to come first: visualItemRect gives viewport coordinates, and for a row out of
    // view the click would land outside the viewport.
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    // An item view takes its mouse events on the viewport, not on the list widget itself.
    Mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    return true;
}

} // namespace

// Hidden dialogs are passed over, since a dialog object can outlive its closing and still carry
// the same name.
QDialog* ScriptedUser::OpenDialog(const std::string& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == QString::fromStdString(name))
            return d;
    return nullptr;
}

QWidget* ScriptedUser::ImageWindow(const std::string& title)
{
    auto* area = qobject_cast<QMdiArea*>(quol::WidgetOf(TyxWindowMDI::GetClient()));
    // The cast also gives null when there is no MDI area, so a call without a frame ends here.
    if (!area)
        return nullptr;
    // The title is compared whole, in Unicode. With two windows of the same title the first in the
    // area's list is taken.
    for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->windowTitle() == Uni(title))
            return sub->widget();
    return nullptr;
}

ScriptedUser& ScriptedUser::ClickImage(int x, int y, bool right, const std::string& title)
{
    // This text describes the answer in reports: ClickImage(3, 4, true) gives "right click at (3,
    // 4) in the waiting window".
    const std::string what = std::string(right ? "right" : "left") + " click at (" + std::to_string(x) + ", " +
                             std::to_string(y) + ") in " + (title.empty() ? "the waiting window" : "'" + title + "'");
    return Add({what, AtClickWait, [x, y, right, title](ScriptedUser& user, const WaitState& s) {
                    // The window is looked up when the answer is played, not when it is queued,
                    // because the lesson has usually not created it by then. For the same reason
                    // the arguments are captured by value.
                    QWidget* target = title.empty() ? WaitingWindow() : ImageWindow(title);
                    if (!target) {
                        user.Fail("no image window '" + title + "'", s);
                        return;
                    }
                    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
                    Mouse(target, QEvent::MouseButtonPress, QPoint(x, y), button, button);
                    Mouse(target, QEvent::MouseButtonRelease, QPoint(x, y), button, Qt::NoButton);
                }});
}

ScriptedUser& ScriptedUser::CloseImage(const std::string& title)
{
    return Add({"close request to " + (title.empty() ? std::string("the waiting window") : "'" + title + "'"),
                AtClickWait, [title](ScriptedUser& user, const WaitState& s) {
                    QWidget* target = title.empty() ? WaitingWindow() : ImageWindow(title);
                    // ImageWindow and WaitingWindow give the client widget. The close request has
                    // to go to the MDI child around it, which is its parent.
                    auto* sub = target ? qobject_cast<QMdiSubWindow*>(target->parentWidget()) : nullptr;
                    if (!sub) {
                        user.Fail("no image window '" + title + "'", s);
                        return;
                    }
                    sub->close();
                }});
}

// No button is held, so this is a hover move. Qt passes such moves on only to widgets that have
// mouse tracking switched on.
void ScriptedUser::MouseMove(QWidget* window, int x, int y)
{
    Mouse(window, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::NoButton);
}

void ScriptedUser::MouseLeave(QWidget* window)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window, &leave);
}

void ScriptedUser::Wheel(QWidget* window, int x, int y, int delta, bool ctrl)
{
    const QPointF at(x, y);
    // Only the vertical angle delta is set, with no pixel delta and no scroll phase, as from a
    // plain mouse wheel.
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      ctrl ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

std::string ScriptedUser::StatusText()
{
    QMainWindow* frame = Frame();
    return frame ? Cp(frame->statusBar()->currentMessage()) : std::string();
}

namespace {
// Wider than AtClickWait: it also holds at pad stops, so pointer moves and context menus can be
// played while the pad waits.
bool AtQuietWait(const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Blocking && !s.modal; }
} // namespace

ScriptedUser& ScriptedUser::MoveOverImage(int x, int y, const std::string& title)
{
    const std::string what = "pointer to (" + std::to_string(x) + ", " + std::to_string(y) + ") in " +
                             (title.empty() ? "the waiting window" : "'" + title + "'");
    return Add({what, AtQuietWait, [x, y, title](ScriptedUser& user, const WaitState& s) {
                    // An empty title works only while a click is awaited. At a pad stop there is
                    // no waiting window, so the title has to be given or the answer fails.
                    QWidget* target = title.empty() ? WaitingWindow() : ImageWindow(title);
                    if (!target)
                        user.Fail("no image window '" + title + "'", s);
                    else
                        MouseMove(target, x, y);
                }});
}

ScriptedUser& ScriptedUser::LeaveImage(const std::string& title)
{
    return Add({"pointer out of " + (title.empty() ? std::string("the waiting window") : "'" + title + "'"),
                AtQuietWait, [title](ScriptedUser& user, const WaitState& s) {
                    QWidget* target = title.empty() ? WaitingWindow() : ImageWindow(title);
                    if (!target)
                        user.Fail("no image window '" + title + "'", s);
                    else
                        MouseLeave(target);
                }});
}

ScriptedUser& ScriptedUser::ImageMenu(const std::string& title, const std::string& entry, int x, int y)
{
    const std::string what = "context menu of '" + title + "'" + (entry.empty() ? "" : ": " + entry);
    return Add({what, AtQuietWait, [title, entry, x, y](ScriptedUser& user, const WaitState& s) {
                    // Unlike the pointer answers, this one looks the window up by title in every
                    // case and does not fall back to the waiting window.
                    QWidget* target = ImageWindow(title);
                    if (!target) {
                        user.Fail("no image window '" + title + "'", s);
                        return;
                    }
                    Mouse(target, QEvent::MouseButtonPress, QPoint(x, y), Qt::RightButton, Qt::RightButton);
                    Mouse(target, QEvent::MouseButtonRelease, QPoint(x, y), Qt::RightButton, Qt::NoButton);
                    QMenu* menu = nullptr;
                    // Looked for only after the release has been handled, so the menu must open
                    // without running a loop of its own. Menus from earlier clicks may still exist
                    // as hidden children, hence the visibility test.
                    for (QMenu* m : target->findChildren<QMenu*>(QStringLiteral("imageMenu")))
                        if (m->isVisible())
                            menu = m;
                    if (!menu) {
                        user.Fail("no context menu opened in '" + title + "'", s);
                        return;
                    }
                    std::vector<std::string> entries;
                    QAction* chosen = nullptr;
                    for (QAction* action : menu->actions()) {
                        const std::string text = Cp(action->text());
                        // A greyed entry is recorded with a leading "-", but the comparison uses
                        // the plain text. Asking for a greyed entry therefore finds it and still
                        // does not choose it.
                        entries.push_back(action->isEnabled() ? text : "-" + text);
                        if (text == entry && action->isEnabled())
                            chosen = action;
                    }
                    user.m_imageMenus.push_back(entries);
                    // The menu is closed before the action runs, because the action may open a
                    // dialog, which should not have an open popup over it.
                    menu->close();
                    if (chosen)
                        chosen->trigger();
                    else if (!entry.empty())
                        user.Fail("the context menu has no usable entry '" + entry + "'", s);
                }});
}

// A dialog in which no list is found is still recorded, with its title and no lines.
void ScriptedUser::RecordList(QDialog* dialog)
{
    ShownList shown{Cp(dialog->windowTitle()), {}};
    if (QListWidget* list = ListOf(dialog))
        for (int i = 0; i < list->count(); ++i)
            shown.lines.push_back(Cp(list->item(i)->text()));
    m_lists.push_back(std::move(shown));
}

ScriptedUser& ScriptedUser::ListAnswer(const std::string& what, std::function<void(ScriptedUser&, QDialog*)> act)
{
    return Add({"list box: " + what, [](const WaitState& s) { return IsDialog(s, kListDialog); },
                [act](ScriptedUser& user, const WaitState& s) {
                    auto* dialog = static_cast<QDialog*>(s.modal);
                    // Recorded before the action, which may close the dialog. Each answer adds one
                    // record, so ListChoose(2) followed by ListOk() leaves two entries in Lists()
                    // for the same dialog.
                    user.RecordList(dialog);
                    act(user, dialog);
                }});
}

ScriptedUser& ScriptedUser::ListChoose(int line)
{
    return ListAnswer("choose line " + std::to_string(line), [line](ScriptedUser& user, QDialog* d) {
        if (!SelectRow(ListOf(d), line - 1))
            user.Fail("the list has no line " + std::to_string(line), {quol::WaitPoint::Modal, d});
    });
}

ScriptedUser& ScriptedUser::ListDoubleClick(int line)
{
    return ListAnswer("double-click line " + std::to_string(line), [line](ScriptedUser& user, QDialog* d) {
        QListWidget* list = ListOf(d);
        if (!SelectRow(list, line - 1)) {
            user.Fail("the list has no line " + std::to_string(line), {quol::WaitPoint::Modal, d});
            return;
        }
        // Taken after SelectRow, which may have scrolled the list and so moved the row.
        const QPoint at = list->visualItemRect(list->item(line - 1)).center();
        // Together with the press and release from SelectRow this gives Qt's usual order for a
        // double click: press, release, double click, release.
        Mouse(list->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    });
}

ScriptedUser& ScriptedUser::ListOk(int line)
{
    return ListAnswer(line > 0 ? "line " + std::to_string(line) + " + OK" : "OK", [line](ScriptedUser& user, QDialog* d) {
        if (line > 0 && !SelectRow(ListOf(d), line - 1)) {
            user.Fail("the list has no line " + std::to_string(line), {quol::WaitPoint::Modal, d});
            return;
        }
        Button(d, 1)->click();
    });
}

ScriptedUser& ScriptedUser::ListCancel()
{
    return ListAnswer("Abbrechen", [](ScriptedUser&, QDialog* d) { Button(d, 2)->click(); });
}

ScriptedUser& ScriptedUser::ListEscape()
{
    return ListAnswer("Escape", [](ScriptedUser&, QDialog* d) { Key(d, Qt::Key_Escape); });
}

ScriptedUser& ScriptedUser::ListSave(const std::string& path)
{
    return ListAnswer("Speichern as '" + path + "'", [path](ScriptedUser& user, QDialog* d) {
        // The save dialog (and a message box after it) open inside this
        // answer; they are answered from the nested loops they run.
        auto busy = std::make_shared<bool>(true);
        // Counts the dialogs answered during the click; still 0 afterwards means that no save
        // dialog appeared.
        auto answered = std::make_shared<int>(0);
        auto step = std::make_shared<std::function<void()>>();
        // The function re-arms itself through this weak pointer. A captured shared pointer to
        // itself would form a cycle and never be freed.
        std::weak_ptr<std::function<void()>> weak = step;
        *step = [&user, path, busy, answered, weak] {
            // A timer may still be queued when the click has returned. This stops it before it
            // touches user or a dialog that belongs to a later answer.
            if (!*busy)
                return;
            QWidget* top = QApplication::activeModalWidget();
            if (auto* files = qobject_cast<QFileDialog*>(top)) {
                ++*answered;
                if (path.empty()) {
                    static_cast<QDialog*>(files)->reject();
                } else {
                    files->selectFile(QString::fromStdString(path));
                    // QFileDialog declares accept() protected, so it is called through QDialog.
                    // The call is virtual and still runs the file dialog's own version.
                    static_cast<QDialog*>(files)->accept();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(top)) {
                ++*answered;
                RecordBox(box, user.m_boxes);
                // OK is preferred, then Yes. A box with neither is ended by done(0), so that its
                // nested loop returns in that case too.
                QAbstractButton* b = box->button(QMessageBox::Ok);
                if (!b)
                    b = box->button(QMessageBox::Yes);
                if (b)
                    b->click();
                else
                    box->done(0);
            }
            // Checks again on the next turn of the event loop, also when nothing was open this
            // time. Only answered dialogs count towards the limit of 100, which stops a box that
            // keeps coming back.
            if (auto again = weak.lock(); again && *answered < 100)
                QTimer::singleShot(0, qApp, *again);
        };
        // Armed before the click, because the click returns only after the dialogs it opens have
        // ended; a timer set afterwards would come too late to answer them.
        QTimer::singleShot(0, qApp, *step);
        Button(d, 3)->click();
        *busy = false;
        if (*answered == 0)
            user.Fail("'Speichern' opened no save dialog", {quol::WaitPoint::Modal, d});
    });
}

ScriptedUser& ScriptedUser::MatrixAnswer(const std::string& what, std::function<void(ScriptedUser&, QDialog*)> act)
{
    return Add({"matrix: " + what, [](const WaitState& s) { return IsDialog(s, kMatrixDialog); },
                [act](ScriptedUser& user, const WaitState& s) {
                    auto* dialog = static_cast<QDialog*>(s.modal);
                    std::vector<std::string> fields;
                    for (int k = 1; k <= 9; ++k) {
                        auto* edit = dialog->findChild<QLineEdit*>(QString::number(k));
                        // A missing field is recorded as an empty text, so each record has nine
                        // entries and the positions stay right.
                        fields.push_back(edit ? Cp(edit->text()) : std::string());
                    }
                    // Taken before the answer acts, so Matrices() holds the values the dialog
                    // proposed, not those that Matrix() types in.
                    user.m_matrices.push_back(std::move(fields));
                    act(user, dialog);
                }});
}

ScriptedUser& ScriptedUser::Matrix(const std::vector<std::string>& fields, bool ok)
{
    return MatrixAnswer(ok ? "fill + OK" : "fill + Abbrechen", [fields, ok](ScriptedUser& user, QDialog* d) {
        // An empty list keeps the proposal. Any other count than nine is a failure, so five fields
        // do not leave a half-filled matrix behind.
        if (!fields.empty() && fields.size() != 9) {
            user.Fail("a matrix answer needs nine fields", {quol::WaitPoint::Modal, d});
            return;
        }
        // The fields carry the ids 1 to 9, so fields[0] goes to "1" and fields[8] to "9".
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (auto* edit = d->findChild<QLineEdit*>(QString::number(k + 1)))
                edit->setText(Uni(fields[k]));
        Button(d, ok ? 102 : 103)->click();
    });
}

ScriptedUser& ScriptedUser::MatrixEscape()
{
    return MatrixAnswer("Escape", [](ScriptedUser&, QDialog* d) { Key(d, Qt::Key_Escape); });
}

ScriptedUser& ScriptedUser::MatrixCloseBox()
{
    // close() sends the dialog a close event, as its close box would, so the dialog's own handling
    // decides whether it goes.
    return MatrixAnswer("close box", [](ScriptedUser&, QDialog* d) { d->close(); });
}

ScriptedUser& ScriptedUser::CheckDialog(const std::string& name, const std::string& what, std::function<void(QWidget*)> check)
{
    // Nothing is recorded and no button is pressed. The dialog stays open after the check, so
    // another answer has to follow for it.
    return Add({"check " + what, [name](const WaitState& s) { return IsDialog(s, name.c_str()); },
                [check](ScriptedUser&, const WaitState& s) { check(s.modal); }});
}

bool ScriptedUser::Screenshot(const std::string& path)
{
    QMainWindow* frame = Frame();
    if (!frame)
        return false;
    // The frame, then the pad and the dialogs where they stand on screen.
    QRect all = frame->geometry();
    std::vector<QWidget*> tops;
    // The frame is left out because it is drawn first, as the background. Other top-level windows,
    // such as menus, do not get into the picture.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != frame && w->isVisible() && w->isWindow() && (qobject_cast<QDialog*>(w) || w == Pad())) {
            tops.push_back(w);
            // The picture grows to hold each window. With a frame at (100, 100) of 800x600 and a
            // dialog at (50, 120) of 200x100, it starts at (50, 100) and measures 850x600; the
            // frame is drawn at (50, 0) and the dialog at (0, 20).
            all |= w->geometry();
        }
    QImage picture(all.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and parts that no window covers would otherwise show
    // them.
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(frame->geometry().topLeft() - all.topLeft(), frame->grab());
    for (QWidget* w : tops) {
        const QPoint at = w->geometry().topLeft() - all.topLeft();
        // grab() does not include the window system's frame, so a black line of one pixel around
        // each window sets it off from what lies below.
        painter.fillRect(QRect(at - QPoint(1, 1), w->size() + QSize(2, 2)), Qt::black);
        painter.drawPixmap(at, w->grab());
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    return picture.save(QString::fromStdString(path), "PNG");
}
