// Message-loop helpers in place of the platform's message queue. All of the
// library's waits go through these, so the posted quit, the Escape key and the
// test hook (a scripted user answering whenever the program waits) work the
// same in every loop.
#pragma once

#include "quol_types.h"

#include <exception>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace quol {

// Blocks until something happened. False once the quit message was posted,
// and from then on until the queue is reset for a new program run.
bool GetMessage();
// Handles what is pending without waiting (at most once a millisecond);
// true if there was anything.
bool PeekMessage();
// Posted by the frame when it is destroyed.
QUOL_API void PostQuitMessage(int code);
bool IsQuitPending();
// Starts a fresh queue state for a new program run: no quit, no Escape.
QUOL_API void ResetMessageQueue();
// False once the program's application object is gone (the destructors of
// global objects run after it), and before it exists.
bool ApplicationRunning();

// True if the Escape key went down since the last call (or ClearEscapeKey);
// the key itself is still delivered.
bool TakeEscapeKey();
void ClearEscapeKey();
// Type-ahead: once a wait is answered, the keys that follow are held until
// the next wait begins (keepTypedAhead false: only the answer is noted, as in
// GO mode, where keys typed during the run are not kept for a later stop).
void NoteAnswer(bool keepTypedAhead);
// A wait begins at `window`: the held keys go to its focused control, one
// after the other, until one of them answers the wait. Null drops them.
void BeginAnswer(QWidget* window);

// An exception caught where it must not cross Qt's event dispatch; the next
// GetMessage or PeekMessage throws it (the first one kept wins).
void KeepException(std::exception_ptr exception);

// Runs a modal dialog (message boxes, file chooser, modal template dialogs).
// The keys typed ahead go to it once it is on screen; if it was opened during
// a wait (from a window's menu), that wait's window takes the keyboard back
// when it closes.
int ExecModal(QDialog* dialog);

// For harnesses that drive a whole program from outside with real input
// events: when QUOL_WAIT_TRACE names a file, every wait for the user appends
// one line "<kind>\t<detail>" to it (kind: pad, click, idle, modal), so the
// harness knows when the program is ready for the next answer. With a window
// given, the line is written once that window has the keyboard (keys typed
// earlier would still go to the window that had it before).
void TraceWait(const char* kind, const std::string& detail, QWidget* window = nullptr);
// The wait is over: a line still waiting for its window is written now (keys
// typed ahead answered the wait before its window had the keyboard).
void EndTraceWait();

// Where the program waits for the user: a blocking wait of the library's
// loops, a non-blocking look at the queue (GO mode, long operators), or a
// modal dialog on screen (passed as `modal`).
enum class WaitPoint { Blocking, Poll, Modal };
// Returns true if it did something (the waiting loop then re-tests its
// condition instead of blocking). Installed by the scripted user of the tests
// and of answer-file runs; returns the hook it replaces.
using UserWaitHook = std::function<bool(WaitPoint point, QWidget* modal)>;
QUOL_API UserWaitHook SetUserWaitHook(UserWaitHook hook);

} // namespace quol
