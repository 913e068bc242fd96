#include "MessageLoop.h"

#include "Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUOL_HAVE_XCB 1
#endif

namespace quol {
namespace {

bool g_quit = false;
std::exception_ptr g_kept;
constexpr std::chrono::microseconds kPollInterval{1000};
std::chrono::steady_clock::time_point g_lastPoll{};
bool g_escape = false;
UserWaitHook g_hook;

// Keys typed after an answer and before the next wait (while the program
// computes, or later in the same batch of events as the answering key) are
// held here and handed to the next wait's window, one wait at a time, as a
// platform queue would: a quick second press of an arrow is a second step,
// not a second answer to the wait that is already over.
bool g_answered = false;
bool g_keepTypedAhead = false;
bool g_replaying = false;
std::deque<std::unique_ptr<QKeyEvent>> g_held;
std::vector<int> g_heldDown; // keys whose press is held: their release is held too

// The window of the wait that was answered. Keys typed to another window
// meanwhile (an image window's Ctrl+F4, the frame's menu) go on as before.
// Not known after a run started from the menu or a dialog: any window.
QPointer<QWidget> g_answerWindow;
bool g_answerWindowKnown = false;

// While a wait at a known window runs or was just answered, the frame takes
// the activation whenever the program builds windows (a new image window, a
// closed dialog). Plain keys typed to it then are for the wait's window, as
// long as the student did not click into the frame since the wait began.
QPointer<QWidget> g_clickedWindow;
std::vector<int> g_awayDown; // keys whose press was taken from the frame
bool g_replayPosted = false;
int g_modalDepth = 0;

bool Holding() { return (g_answered && g_keepTypedAhead) || !g_held.empty(); }

QWidget* TopLevelOf(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == receiver)
            return top;
    return nullptr;
}

bool TypedToFrameForWait(QObject* receiver, const QKeyEvent* key)
{
    if (!g_answerWindowKnown || !g_answerWindow || !g_answerWindow->isVisible() || g_modalDepth > 0)
        return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false; // Ctrl+F4, the menu's mnemonics: meant for the frame
    QWidget* top = TopLevelOf(receiver);
    return top && top != g_answerWindow && top != g_clickedWindow && qobject_cast<QMainWindow*>(top) &&
           !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

void ReplayHeld();

// Keys taken from the frame while the wait is still open answer it at once.
void PostReplay()
{
    if (g_replayPosted)
        return;
    g_replayPosted = true;
    QTimer::singleShot(0, qApp, [] {
        g_replayPosted = false;
        if (!g_answered)
            ReplayHeld();
    });
}

bool ForAnswerWindow(QObject* receiver)
{
    if (!g_answerWindowKnown)
        return true;
    if (!g_answerWindow)
        return false;
    if (receiver->isWindowType())
        return g_answerWindow->windowHandle() == receiver;
    return static_cast<QWidget*>(receiver)->window() == g_answerWindow;
}

// Whether a key event is held back for the next wait.
bool HoldKey(QObject* receiver, QKeyEvent* key)
{
    const bool away = TypedToFrameForWait(receiver, key);
    if (key->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        for (auto it = g_heldDown.begin(); it != g_heldDown.end(); ++it)
            if (*it == key->key()) {
                g_heldDown.erase(it);
                g_held.emplace_back(key->clone());
                return true;
            }
        // A button clicks on the release: it follows its press.
        for (auto it = g_awayDown.begin(); it != g_awayDown.end(); ++it)
            if (*it == key->key()) {
                g_awayDown.erase(it);
                g_held.emplace_back(key->clone());
                if (!g_answered)
                    PostReplay();
                return true;
            }
        return false;
    }
    if (!away && (!Holding() || !ForAnswerWindow(receiver)))
        return false;
    // A key held down while the program is busy: its repeats are not kept,
    // or the value would run on after the key was let go.
    if (key->isAutoRepeat())
        return true;
    g_held.emplace_back(key->clone());
    if (key->type() == QEvent::KeyPress) {
        g_heldDown.push_back(key->key());
        if (away)
            g_awayDown.push_back(key->key());
    }
    if (away && !g_answered)
        PostReplay();
    return true;
}

// A menu or dialog of the program closed while a wait runs at a known window:
// that window takes the keyboard back (else it stays with the frame).
void ReturnKeyboardToWait()
{
    QTimer::singleShot(0, qApp, [] {
        if (g_answered || !g_answerWindowKnown || !g_answerWindow || !g_answerWindow->isVisible() ||
            g_modalDepth > 0 || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        g_answerWindow->raise();
        g_answerWindow->activateWindow();
    });
}

// Notes every Escape key-down anywhere in the application, and holds the
// keys typed ahead. A key from the window system comes to its window first
// and is decided there; passed on, it goes to the focused control and then
// up its parents as the same event.
class EscapeWatcher : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress && receiver->isWidgetType()) {
            g_clickedWindow = static_cast<QWidget*>(receiver)->window();
            return false;
        }
        if (type == QEvent::Hide && receiver->isWidgetType() && qobject_cast<QMenu*>(receiver) &&
            static_cast<QWidget*>(receiver)->isWindow()) {
            ReturnKeyboardToWait();
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || g_replaying)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            g_escape = true;
        if (!receiver->isWidgetType() && !receiver->isWindowType())
            return false;
        const bool passedOn = event == m_passing && m_last && receiver->isWidgetType() && PassesTo(m_last, receiver);
        m_passing = event;
        m_last = receiver;
        if (passedOn)
            return false;
        if (HoldKey(receiver, key)) {
            m_passing = nullptr;
            return true;
        }
        return false;
    }

private:
    // The way one key event travels: its window, the focused control, the
    // control's parents.
    static bool PassesTo(QObject* from, QObject* to)
    {
        auto* widget = static_cast<QWidget*>(to);
        if (from->isWindowType())
            return widget->window()->windowHandle() == from;
        return from->isWidgetType() && widget->isAncestorOf(static_cast<QWidget*>(from));
    }

    const QEvent* m_passing = nullptr;
    QPointer<QObject> m_last;
};

constexpr int kActivationFallbackMs = 1000;

// The modal dialog that is on screen but has not had the keyboard yet.
QPointer<QDialog> g_comingDialog;

#ifdef QUOL_HAVE_XCB
// The window for a key whose own window is gone. Between a dialog's closing
// and the next window's activation no window has Qt's focus: then the wait's
// window, a modal dialog, the frame, so that the key is kept.
QWindow* StandInWindow()
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    auto usable = [](QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->handle(); };
    if (g_answerWindowKnown && usable(g_answerWindow))
        return g_answerWindow->windowHandle();
    if (QWidget* modal = QApplication::activeModalWidget(); usable(modal))
        return modal->windowHandle();
    QWidget* any = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (usable(top)) {
            if (qobject_cast<QMainWindow*>(top))
                return top->windowHandle();
            if (!any)
                any = top;
        }
    return any ? any->windowHandle() : nullptr;
}

// X sends a key to the window that has the keyboard at the X server. Between a
// modal dialog's showing and the window manager's handing it the keyboard
// that is the window the dialog blocks, and after a dialog closed it may be
// the closed one's, gone already: Qt drops such keys unseen. They are
// readdressed (the coming dialog, else StandInWindow) and take the way of
// every key typed ahead.
class KeysTypedAhead : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        QWindow* addressed = nullptr;
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && xcb_window_t(window->winId()) == key->event)
                addressed = window;
        QWindow* target = nullptr;
        QWindow* dialog = g_comingDialog && g_comingDialog->isVisible() ? g_comingDialog->windowHandle() : nullptr;
        if (dialog && addressed != dialog)
            target = dialog;
        else if (!dialog && !addressed)
            target = StandInWindow();
        if (!target || !target->handle())
            return false;
        key->event = xcb_window_t(target->winId());
        key->child = XCB_NONE;
        return false;
    }
};
#endif

void EnsureWatcher()
{
    static QPointer<EscapeWatcher> watcher;
    if (!watcher && qApp) {
        watcher = new EscapeWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
#ifdef QUOL_HAVE_XCB
        // One for the process; an application object of a later run finds it again.
        static KeysTypedAhead keys;
        qApp->installNativeEventFilter(&keys);
#endif
    }
}

bool CallHook(WaitPoint point, QWidget* modal)
{
    // Re-entered when an answer opens a modal dialog: the hook answers that too.
    if (!g_hook)
        return false;
    const UserWaitHook hook = g_hook;
    return hook(point, modal);
}

// Our loops run without a Qt event loop, which alone would carry out
// deleteLater (a closed window that deletes itself); they do it here, where
// no handler of any window is on the stack.
void DeleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool DispatchPending()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const bool any = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
    if (qApp)
        DeleteLaterObjects();
    return any;
}

void OfferModal(QPointer<QDialog> dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog || !dialog->isVisible())
            return;
        if (CallHook(WaitPoint::Modal, dialog) && dialog && dialog->isVisible())
            OfferModal(dialog);
    });
}

void RethrowKept()
{
    if (!g_kept)
        return;
    std::exception_ptr kept = g_kept;
    g_kept = nullptr;
    std::rethrow_exception(kept);
}

} // namespace

void KeepException(std::exception_ptr exception)
{
    if (!g_kept)
        g_kept = exception;
}

bool GetMessage()
{
    EnsureWatcher();
    // Once the frame has posted the quit, the queue has ended for good: a
    // wait that starts later (a second click wait) must not block forever.
    if (g_quit)
        return false;
    if (CallHook(WaitPoint::Blocking, nullptr)) {
        DispatchPending();
        RethrowKept();
        return true;
    }
    // Without an application there is no queue to wait on: it has ended.
    if (!qApp)
        return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    DeleteLaterObjects();
    RethrowKept();
    return true;
}

bool PeekMessage()
{
    EnsureWatcher();
    const bool acted = CallHook(WaitPoint::Poll, nullptr);
    // Long operators look once per image row, and one pass of the event
    // dispatcher costs microseconds: pass at most once a millisecond, which
    // no user can tell apart, unless the scripted user has just acted.
    const auto now = std::chrono::steady_clock::now();
    if (!acted && now - g_lastPoll < kPollInterval)
        return false;
    g_lastPoll = now;
    const bool any = DispatchPending();
    RethrowKept();
    return any || acted;
}

void PostQuitMessage(int) { g_quit = true; }
bool IsQuitPending() { return g_quit; }

bool ApplicationRunning() { return QCoreApplication::instance() != nullptr; }

void ResetMessageQueue()
{
    EnsureWatcher();
    g_quit = false;
    g_escape = false;
    g_kept = nullptr;
    g_answered = false;
    g_answerWindow = nullptr;
    g_answerWindowKnown = false;
    g_held.clear();
    g_heldDown.clear();
    g_awayDown.clear();
    g_clickedWindow = nullptr;
}

bool TakeEscapeKey()
{
    const bool pressed = g_escape;
    g_escape = false;
    return pressed;
}

void ClearEscapeKey() { g_escape = false; }

void NoteAnswer(bool keepTypedAhead)
{
    g_answered = true;
    g_keepTypedAhead = keepTypedAhead;
}

void BeginAnswer(QWidget* window)
{
    g_answered = false;
    g_answerWindow = window ? window->window() : nullptr;
    g_answerWindowKnown = window != nullptr;
    g_clickedWindow = nullptr;
    if (!window) {
        g_held.clear();
        g_heldDown.clear();
        g_awayDown.clear();
        return;
    }
    ReplayHeld();
}

namespace {

// Hands the held keys to the wait's window, one after the other, until one of
// them answers the wait.
void ReplayHeld()
{
    QPointer<QWidget> top = g_answerWindowKnown ? g_answerWindow : nullptr;
    while (!g_held.empty() && !g_answered && top) {
        std::unique_ptr<QKeyEvent> key = std::move(g_held.front());
        g_held.pop_front();
        QWidget* to = top->focusWidget();
        if (!to || !to->isEnabled() || !to->isVisible())
            to = top;
        // Its release, if still to come, goes where a release goes now (the
        // key still marked down belongs to the last press held of it).
        const bool pressedAgain = std::any_of(g_held.begin(), g_held.end(), [&](const auto& later) {
            return later->type() == QEvent::KeyPress && later->key() == key->key();
        });
        if (key->type() == QEvent::KeyPress && !pressedAgain)
            for (auto it = g_heldDown.begin(); it != g_heldDown.end(); ++it)
                if (*it == key->key()) {
                    g_heldDown.erase(it);
                    break;
                }
        g_replaying = true;
        QCoreApplication::sendEvent(to, key.get());
        g_replaying = false;
    }
    if (!top) {
        g_held.clear();
        g_heldDown.clear();
        g_awayDown.clear();
    }
}

} // namespace

namespace {

// Keys typed ahead before the dialog came (while it builds its view, on a
// loaded machine a while) go to it once it is on screen, in their order.
class ReplayOnActivation : public QObject {
public:
    explicit ReplayOnActivation(QDialog* dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            if (g_comingDialog == m_dialog)
                g_comingDialog = nullptr;
            Replay();
        }
        return false;
    }
    void Replay()
    {
        if (m_done || !m_dialog)
            return;
        m_done = true;
        g_answered = false;
        g_answerWindow = m_dialog;
        g_answerWindowKnown = true;
        ReplayHeld();
    }

private:
    QPointer<QDialog> m_dialog;
    bool m_done = false;
};

// Once the dialog is on screen: it is the active window and some control of
// it has the focus, so that the first key typed reaches it.
void ActivateWhenShown(QPointer<QDialog> dialog)
{
    auto* replay = new ReplayOnActivation(dialog);
    g_comingDialog = dialog;
    QPointer<ReplayOnActivation> later(replay);
    QTimer::singleShot(0, dialog, [dialog, later] {
        if (!dialog || !dialog->isVisible())
            return;
        dialog->raise();
        dialog->activateWindow();
        if (!dialog->focusWidget())
            if (QWidget* first = dialog->nextInFocusChain(); first && first != dialog && dialog->isAncestorOf(first))
                first->setFocus(Qt::TabFocusReason);
        // The held keys go to the control that has the focus once the dialog
        // is active (a file chooser focuses its name field only then); without
        // a window manager's word soon, to the focus it has now.
        if (later && dialog->isActiveWindow())
            later->Replay();
        else if (later)
            QTimer::singleShot(kActivationFallbackMs, later, [later] {
                if (later)
                    later->Replay();
            });
    });
}

const char* TracePath()
{
    static const char* const path = std::getenv("QUOL_WAIT_TRACE");
    return path && *path ? path : nullptr;
}

void WriteTrace(const std::string& kind, const std::string& detail)
{
    if (std::FILE* out = std::fopen(TracePath(), "ab")) {
        std::fprintf(out, "%s\t%s\n", kind.c_str(), detail.c_str());
        std::fclose(out);
    }
}

// Writes its line when its window is activated.
class TraceOnActivation : public QObject {
public:
    TraceOnActivation(QWidget* window, std::string kind, std::string detail)
        : QObject(window), m_kind(std::move(kind)), m_detail(std::move(detail))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            Write();
        return false;
    }
    void Write()
    {
        if (m_done)
            return;
        m_done = true;
        WriteTrace(m_kind, m_detail);
    }

private:
    std::string m_kind;
    std::string m_detail;
    bool m_done = false;
};

QPointer<TraceOnActivation> g_pendingTrace;

} // namespace

void TraceWait(const char* kind, const std::string& detail, QWidget* window)
{
    if (!TracePath())
        return;
    EndTraceWait();
    QWidget* top = window ? window->window() : nullptr;
    if (!top || top->isActiveWindow())
        WriteTrace(kind, detail);
    else
        g_pendingTrace = new TraceOnActivation(top, kind, detail);
}

void EndTraceWait()
{
    if (g_pendingTrace)
        g_pendingTrace->Write();
    delete g_pendingTrace.data();
}

int ExecModal(QDialog* dialog)
{
    EnsureWatcher();
    // A dialog opened from a window's menu during a wait (an image window's
    // "save as" at a pad wait) does not answer that wait: afterwards its
    // window takes the keys again.
    const bool waitOpen = g_modalDepth == 0 && !g_answered && g_answerWindowKnown && g_answerWindow;
    const QPointer<QWidget> waitWindow = waitOpen ? g_answerWindow : nullptr;
    TraceWait("modal", Utf8ToCp1252(dialog->windowTitle().toStdString()), dialog);
    // Until it is on screen, keys typed are held for it (any window).
    g_answered = true;
    g_keepTypedAhead = true;
    g_answerWindow = nullptr;
    g_answerWindowKnown = false;
    ActivateWhenShown(dialog);
    if (g_hook)
        OfferModal(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [] { NoteAnswer(true); });
    ++g_modalDepth;
    const int result = dialog->exec();
    --g_modalDepth;
    if (g_comingDialog == dialog)
        g_comingDialog = nullptr;
    EndTraceWait();
    // Back in the dialog that opened this one (a question of the file
    // chooser): that one takes the keys again.
    if (g_modalDepth > 0)
        BeginAnswer(nullptr);
    else if (waitWindow && waitWindow->isVisible()) {
        BeginAnswer(nullptr);
        BeginAnswer(waitWindow);
        ReturnKeyboardToWait();
    }
    return result;
}

UserWaitHook SetUserWaitHook(UserWaitHook hook)
{
    UserWaitHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

} // namespace quol
