/*
 * Picks the display platform from the environment, then constructs the Qt application with German
 * texts, and wraps event delivery in a catch-all so that an exception is stored for the waiting
 * loop to throw again.
 */
#include "Application.h"

#include "MessageLoop.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>

namespace quol {
namespace {

bool Set(const char* value) { return value && *value; }

// Runs before QApplication is constructed, which is when Qt picks its platform.
int& PrepareDisplay(int& argc)
{
    const std::string platform = ChooseDisplayPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"),
                                                       std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // Passed on as a reference, because QApplication keeps referring to argc after construction.
    return argc;
}

} // namespace

std::string ChooseDisplayPlatform(const char* qpaPlatform, const char* sessionType, const char* waylandDisplay,
                                  const char* x11Display)
{
    // An empty variable counts as unset. With DISPLAY ":0", session type "wayland" and no chosen
    // platform the result is "xcb"; without DISPLAY it is empty.
    if (Set(qpaPlatform) || !Set(x11Display))
        return {};
    const bool wayland = Set(waylandDisplay) || (Set(sessionType) && std::string(sessionType) == "wayland");
    return wayland ? "xcb" : std::string();
}

Application::Application(int& argc, char** argv) : QApplication(PrepareDisplay(argc), argv)
{
    // The program is German whatever the user's locale: so are Qt's own texts.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
        m_germanQt = translator;
    } else {
        delete translator;
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        KeepException(std::current_exception());
        // Ends the innermost dialog's exec() with the rejected result, so control can return to
        // its caller.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(0);
        return true;
    }
}

} // namespace quol
