#include "Application.h"

#include "MessageLoop.h"

#include <QDialog>

namespace quol {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        KeepException(std::current_exception());
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(0);
        return true;
    }
}

} // namespace quol
