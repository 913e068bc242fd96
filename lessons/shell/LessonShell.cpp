#include "LessonApplication.h"

#include <QApplication>

namespace {
LessonApplication* g_instance = nullptr;
}

LessonApplication::LessonApplication() { g_instance = this; }
LessonApplication* LessonApplication::Instance() { return g_instance; }

// First cut: run the lesson once. The full start/idle loop comes with the frame.
int RunLessonShell(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    TyxApplication::bReportErr = 1;
    if (!g_instance)
        return 0;
    try {
        g_instance->TyxMain();
    } catch (TyxException& e) {
        e.DispError();
    } catch (TyxEndMainException&) {
    }
    return 0;
}
