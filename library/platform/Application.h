// The QApplication of a lesson program and of the test programs. An exception
// that a window's handler lets through is kept instead of crossing Qt's event
// dispatch (Qt is not built for that); the open modal dialog is closed, and the
// library's loop that was waiting (GetMessage, PeekMessage) throws it again,
// in the lesson's own stack.
//
// It also sets up the desktop the library needs: Qt's own dialogs speak
// German, and on a Wayland session the program runs through the session's X
// server, because it places its windows at absolute positions and activates
// them, which Wayland does not grant to clients.
#pragma once

#include "quol_types.h"

#include <QApplication>

#include <string>

class QTranslator;

namespace quol {

// The platform to ask Qt for, from the environment: "xcb" on a Wayland session
// that also offers an X display, unless the user chose a platform
// (QT_QPA_PLATFORM); empty: leave Qt's choice alone.
std::string ChooseDisplayPlatform(const char* qpaPlatform, const char* sessionType, const char* waylandDisplay,
                                  const char* x11Display);

class QUOL_API Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Whether Qt's German texts (standard buttons, file dialog) were found.
    bool HasGermanTranslations() const { return m_germanQt != nullptr; }

private:
    QTranslator* m_germanQt = nullptr;
};

} // namespace quol
