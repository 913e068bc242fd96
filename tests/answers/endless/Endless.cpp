// A student's program that never ends by itself: after GO its loop only looks
// at the queue.
#include "quol.h"

class Endless : public LessonApplication {
public:
    void TyxMain() override
    {
        m_pCtrl->SetText("Immer weiter");
        for (;;)
            m_pCtrl->Wait(0);
    }
};

Endless theApp;
