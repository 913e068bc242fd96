// The long filters pump messages once per row: closing the frame while one
// runs ends the program through the pump, leaving the rows above computed.
#include "ScriptedUser.h"
#include "WorkbenchTestUtil.h"

using namespace wbtest;

namespace {

TEST(FilterPump, ClosingTheFrameDuringMedianEndsTheProgram)
{
    TyxDIBitmap src;
    Random(src, 10, 12, 5);
    TyxWorkbench expected;
    {
        ReportScope off(0);
        expected.Median(src);
    }
    TyxWorkbench wb(10, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            wb.SetPixel(x, y, 77);

    ScriptedUser user;
    user.CloseFrame(true, 4); // at the fifth pump, before row 5
    bool finished = false;
    const int code = user.Run([&](LessonApplication&) {
        wb.Median(src);
        finished = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_FALSE(finished);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x < 9; ++x)
            ASSERT_EQ(wb.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
    for (int y = 5; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(wb.GetPixel(x, y), 77) << x << "," << y;
}

} // namespace
