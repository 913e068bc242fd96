// main() of every test program: GoogleTest inside an offscreen QApplication.
#include "Application.h"
#include "ScriptedUser.h"
#include "Unattended.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen platform says so for every raise() and size hint; that is noise here.
QtMessageHandler g_previous = nullptr;

void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    g_previous = qInstallMessageHandler(QuietOffscreen);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    quol::Application app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As in the lesson programs: numbers the C way, whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    InstallUnattendedUser();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
