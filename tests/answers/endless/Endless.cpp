// A student's program that never ends by itself: after GO its loop only looks
// at the queue; started with "rechnen" it computes for ever without looking
// at the queue at all.
#include "quol.h"

#include <cstring>

class Endless : public LessonApplication {
public:
    void TyxMain() override
    {
        if (m_pszCmdLine && std::strstr(m_pszCmdLine, "rechnen")) {
            m_pCtrl->SetText("Rechnet");
            volatile unsigned long n = 0;
            for (;;)
                n = n + 1;
        }
        m_pCtrl->SetText("Immer weiter");
        for (;;)
            m_pCtrl->Wait(0);
    }
};

Endless theApp;
