// The QApplication of a lesson program and of the test programs. An exception
// that a window's handler lets through is kept instead of crossing Qt's event
// dispatch (Qt is not built for that); the open modal dialog is closed, and the
// library's loop that was waiting (GetMessage, PeekMessage) throws it again,
// in the lesson's own stack.
#pragma once

#include <QApplication>

namespace quol {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quol
