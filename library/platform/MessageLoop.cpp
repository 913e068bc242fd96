#include "MessageLoop.h"

#include "Text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace quol {
namespace {

bool g_quit = false;
std::exception_ptr g_kept;
constexpr std::chrono::microseconds kPollInterval{1000};
std::chrono::steady_clock::time_point g_lastPoll{};
bool g_escape = false;
UserWaitHook g_hook;

// Notes every Escape key-down anywhere in the application.
class EscapeWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                g_escape = true;
        }
        return false;
    }
};

void EnsureWatcher()
{
    static QPointer<EscapeWatcher> watcher;
    if (!watcher && qApp) {
        watcher = new EscapeWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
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
}

bool TakeEscapeKey()
{
    const bool pressed = g_escape;
    g_escape = false;
    return pressed;
}

void ClearEscapeKey() { g_escape = false; }

namespace {

// Once the dialog is on screen: it is the active window and some control of
// it has the focus, so that the first key typed reaches it.
void ActivateWhenShown(QPointer<QDialog> dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog || !dialog->isVisible())
            return;
        dialog->raise();
        dialog->activateWindow();
        if (!dialog->focusWidget())
            if (QWidget* first = dialog->nextInFocusChain(); first && first != dialog && dialog->isAncestorOf(first))
                first->setFocus(Qt::TabFocusReason);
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
        if (event->type() == QEvent::WindowActivate && !m_done) {
            m_done = true;
            WriteTrace(m_kind, m_detail);
        }
        return false;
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
    delete g_pendingTrace.data();
}

int ExecModal(QDialog* dialog)
{
    EnsureWatcher();
    TraceWait("modal", Utf8ToCp1252(dialog->windowTitle().toStdString()), dialog);
    ActivateWhenShown(dialog);
    if (g_hook)
        OfferModal(dialog);
    const int result = dialog->exec();
    EndTraceWait();
    return result;
}

UserWaitHook SetUserWaitHook(UserWaitHook hook)
{
    UserWaitHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

} // namespace quol
