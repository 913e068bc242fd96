#include "Application.h"

#include "MessageLoop.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quol {
namespace {

bool Set(const char* value) { return value && *value; }

// The variables Qt reads for the system locale (sizes, dates and times in the
// file chooser, the names of file types).
const char* const kLocaleVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_MEASUREMENT",
                                        "LC_MONETARY", "LANG", "LANGUAGE"};
std::vector<std::pair<std::string, std::optional<std::string>>> g_userLocale;

// Qt's formatting follows the program's German, whatever the session's locale:
// German for Qt while the application object reads it, the user's again after.
void GermanForQt()
{
    g_userLocale.clear();
    for (const char* name : kLocaleVariables) {
        const char* value = std::getenv(name);
        g_userLocale.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANGUAGE", "de", 1);
}

void UserLocaleAgain()
{
    for (const auto& [name, value] : g_userLocale)
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    g_userLocale.clear();
    // The C library as the session set it (Qt set it from the German above).
    std::setlocale(LC_ALL, "");
}

// Runs before QApplication is constructed, which is when Qt picks its platform.
int& PrepareDisplay(int& argc)
{
    GermanForQt();
    const std::string platform = ChooseDisplayPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("XDG_SESSION_TYPE"),
                                                       std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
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
    // Read now, while the environment says German; it is not read again.
    (void)QLocale::system().name();
    UserLocaleAgain();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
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
