// A lesson program derives from this class, overrides TyxMain and defines
// exactly one global instance; the shell linked into the program does the rest.
#pragma once

#include "quol.h"

class LessonApplication : public TyxApplication {
public:
    LessonApplication();
    virtual void TyxMain() = 0;

    // The program's one global instance (the last one constructed).
    static LessonApplication* Instance();
};

// The whole entry shell; main() of every lesson program calls it.
int RunLessonShell(int argc, char** argv);
