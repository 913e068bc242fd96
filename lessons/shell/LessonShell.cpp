#include "quol.h"

#include "Application.h"
#include "MessageLoop.h"
#include "Platform.h"
#include "Window.h"
#include "WorkFolder.h"

#include <QApplication>

#include <clocale>
#include <string>

namespace {

LessonApplication* g_instance = nullptr;

// The program's own instance handle; resources are the library's in any case.
HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x400000)); }

constexpr int kShowMaximized = 3;
constexpr int kShowNormal = 1;

} // namespace

LessonApplication::LessonApplication() { g_instance = this; }
LessonApplication* LessonApplication::Instance() { return g_instance; }

void LessonApplication::ResetForNewRun()
{
    delete m_pCtrl;
    m_pCtrl = nullptr;
    TyxControl::ResetClassState();
    quol::ResetMessageQueue();
    hMainWnd = nullptr;
    bWait = 0;
    bIsRunning = 0;
    bWaitCursor = 0;
    hCursor = quol::LoadStandardCursor(false);
    quol::SetCursor(hCursor);
    nZoom = 1.0;
    TyxChildMDI::InitPos();
    bColorsOK = 1;
}

namespace {
// Reaches the frame's class-wide handles to clear them once its run is over.
struct FrameHandles : TyxWindowMDI {
    static void Forget()
    {
        hWndFrame = nullptr;
        hWndClient = nullptr;
    }
};
} // namespace

int RunLesson(LessonApplication& app, char* cmdLine)
{
    LessonApplication::ResetForNewRun();

    TyxApplication::bReportErr = 1;
    app.Init(nullptr, ProgramInstance(), cmdLine, kShowNormal);
    int code = 0;
    {
        TyxWindowMDI frame;
        frame.Show(kShowMaximized);
        app.GetInfo(TyxWindowMDI::GetFrame());
        if (app.InitPalette()) {
            try {
                for (;;) {
                    try {
                        app.TyxMain();
                    } catch (TyxException& e) {
                        e.DispError();
                    }
                    if (TyxApplication::m_pCtrl)
                        TyxApplication::m_pCtrl->Hide();
                    if (!app.Execute())
                        break;
                    TyxApplication::SetZoom(1.0);
                    TyxChildMDI::InitPos();
                    TyxControl::noStop = 0;
                }
            } catch (TyxEndMainException&) {
                code = 0;
            } catch (...) {
                quol::ShowMessageBox(nullptr,
                                     "Unbekannte Exception!\n(Bereichsüberschreitung?)\n"
                                     "Die Exception wird weiter an Win32 gegeben!",
                                     "TyxException", quol::kBoxOk | quol::kBoxIconError);
                code = -1;
            }
        }
    }
    // The process would end here and take its windows along; a run inside a
    // longer-lived process must not leave them behind, nor a stale frame
    // handle that would make the next PumpMsg end a program that is over.
    quol::DestroyWindow(TyxWindowMDI::GetFrame());
    FrameHandles::Forget();
    return code;
}

int RunLessonShell(int argc, char** argv)
{
    quol::Application qapp(argc, argv);
    // The program ends through its own loops, not when Qt sees no window left.
    QApplication::setQuitOnLastWindowClosed(false);
    // Numbers are written and read the C way, whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    // "..\\DATEN" and "..\\tyx.hlp" are relative to the current directory; an
    // installed program gets a folder of the student's own.
    quol::EnterWorkFolder();
    static std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += ' ';
        cmdLine += argv[i];
    }
    if (!g_instance)
        return 0;
    return RunLesson(*g_instance, cmdLine.data());
}
