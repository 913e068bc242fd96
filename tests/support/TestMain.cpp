// main() of every test program: GoogleTest inside an offscreen QApplication.
#include "ScriptedUser.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As in the lesson programs: numbers the C way, whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    InstallUnattendedUser();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
