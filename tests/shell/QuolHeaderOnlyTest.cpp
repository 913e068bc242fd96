// A program that knows nothing but quol.h builds, links and runs under the shell.
#include "quol.h"

#include <gtest/gtest.h>

namespace {

class OnlyQuolHeader : public LessonApplication {
public:
    int runs = 0;
    void TyxMain() override
    {
        ++runs;
        m_pCtrl->SetText("Hallo");
        // The way the library ends a program once its frame is gone.
        throw TyxEndMainException();
    }
};

TEST(QuolHeader, LessonWithOnlyTheOneHeaderRunsThroughTheShell)
{
    OnlyQuolHeader lesson;
    EXPECT_EQ(RunLesson(lesson, nullptr), 0);
    EXPECT_EQ(lesson.runs, 1);
    LessonApplication::ResetForNewRun();
}

} // namespace
