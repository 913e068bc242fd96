// A lesson program derives from this class, overrides TyxMain and defines
// exactly one global instance; the entry shell (the quol_shell library linked
// into the program, which also defines this class's functions) does the rest:
//
//     class MyLesson : public LessonApplication {
//         void TyxMain() override { m_pCtrl->SetText("Hallo"); m_pCtrl->Wait(1); }
//     };
//     MyLesson theApp;
#pragma once

#include "quol_types.h"

#include "TyxApplication.h"

class QUOL_API LessonApplication : public TyxApplication {
public:
    LessonApplication();
    virtual void TyxMain() = 0;

    // The program's one global instance (the last one constructed).
    static LessonApplication* Instance();

    // Class-wide state as after loading the library, for a new run in the
    // same process.
    static void ResetForNewRun();
};

// The whole program on an already running QApplication: start-up, the
// run/idle loop and the ends. Returns the exit code (0, or -1 after an
// unknown exception). cmdLine may be null.
int RunLesson(LessonApplication& app, char* cmdLine);

// main() of every lesson program: creates the application and runs the
// global instance.
int RunLessonShell(int argc, char** argv);
