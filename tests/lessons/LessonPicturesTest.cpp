// A picture of each lesson at a typical step with its sample data, the pointer
// over the first image window (its pixel shows in the status line). Saved as
// screenshots/lessons/<lesson>.png under the build folder, or into the folder named by
// QUOL_SCREENSHOT_DIR (scripts/screenshots.sh makes the pictures of docs/ so).
#include "BinarisierungDemo.h"
#include "FaltungDemo.h"
#include "FertigungDemo.h"
#include "LessonHarness.h"
#include "LinearDemo.h"
#include "RangfolgeDemo.h"
#include "Transform2dDemo.h"
#include "ZhkDemo.h"

#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int kBeenden = 101;

std::string Folder()
{
    const char* chosen = std::getenv("QUOL_SCREENSHOT_DIR");
    const QString folder = chosen && *chosen ? QString::fromLocal8Bit(chosen) : QString(QUOL_BINARY_DIR) + "/screenshots/lessons";
    QDir().mkpath(folder);
    return folder.toStdString();
}

// The pointer over the middle of the first image window, then the picture.
bool Shoot(const std::string& file)
{
    QMainWindow* frame = ScriptedUser::Frame();
    QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
    if (area && !area->subWindowList().isEmpty())
        if (QWidget* content = area->subWindowList().first()->widget())
            ScriptedUser::MouseMove(content, content->width() / 2, content->height() / 2);
    return ScriptedUser::Screenshot(file);
}

using Script = std::function<void(ScriptedUser&, const LessonSandbox&, const std::function<void()>& shoot)>;

template <class Lesson>
void Picture(const std::string& name, const Script& script)
{
    LessonSandbox sandbox;
    ASSERT_TRUE(sandbox.Ok());
    ScriptedUser user;
    Lesson lesson;
    const std::string file = Folder() + "/" + name + ".png";
    bool saved = false;
    script(user, sandbox, [&] { Peek(user, "picture", [&] { saved = Shoot(file); }); });
    EXPECT_EQ(user.Run([&](LessonApplication&) { lesson.TyxMain(); }), 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_TRUE(saved) << "could not write " << file;
}

TEST(LessonPictures, Binarisierung)
{
    Picture<BinarisierungDemo>("binarisierung_demo", [](ScriptedUser& user, const LessonSandbox& s, auto& shoot) {
        user.ListOk();
        user.PickFile(s.Daten("zellen.bmp"));
        user.Arrow(1000).Arrow(1000).Arrow(1000); // ">": threshold 158
        shoot();
        user.End().Step().Menu(kBeenden);
    });
}

TEST(LessonPictures, Linear)
{
    Picture<LinearDemo>("linear_demo", [](ScriptedUser& user, const LessonSandbox& s, auto& shoot) {
        user.ListOk();
        user.PickFile(s.Daten("zellen.bmp"));
        user.Arrow(1007).Arrow(1001).Arrow(1001); // mult - 0.5, add + 10
        shoot();
        user.End().Menu(kBeenden);
    });
}

TEST(LessonPictures, Transform2d)
{
    Picture<Transform2dDemo>("transform2d_demo", [](ScriptedUser& user, const LessonSandbox&, auto& shoot) {
        user.ListOk();
        user.Matrix({"1", "0", "20", "0", "1", "0", "0", "0", "1"});
        shoot(); // the next matrix dialog over the moved square
        user.Matrix({"1", "0", "100", "0", "1", "0", "0", "0", "1"});
        user.Step(); // out of range
        user.ListOk().Menu(kBeenden);
    });
}

TEST(LessonPictures, Faltung)
{
    Picture<FaltungDemo>("faltung_demo", [](ScriptedUser& user, const LessonSandbox&, auto& shoot) {
        user.ListOk();
        user.Yes(); // the sample ASCII image
        user.Matrix({});
        shoot(); // the result list over input and result
        user.ListCancel().Step().Menu(kBeenden);
    });
}

TEST(LessonPictures, Rangfolge)
{
    Picture<RangfolgeDemo>("rangfolge_demo", [](ScriptedUser& user, const LessonSandbox&, auto& shoot) {
        user.ListOk();
        user.Yes();      // the sample ASCII image
        user.ListOk(4); // dilation of the original
        user.ListOk(9); // erosion of that: a closing
        shoot();        // the operator menu again
        user.ListCancel().Step().Menu(kBeenden);
    });
}

TEST(LessonPictures, Zhk)
{
    Picture<ZhkDemo>("zhk_demo", [](ScriptedUser& user, const LessonSandbox&, auto& shoot) {
        user.ListOk();
        user.No();   // the sample bitmap BUS128.BMP
        user.No();   // 8-neighbourhood
        user.Go();   // the first pass in one run
        user.Step(); // before the final labels
        shoot();
        user.Step().Menu(kBeenden);
    });
}

TEST(LessonPictures, Fertigung)
{
    Picture<FertigungDemo>("fertigung_demo", [](ScriptedUser& user, const LessonSandbox&, auto& shoot) {
        user.Step();
        user.Yes();           // automatic threshold
        user.Go();            // the search in one run
        user.EnterValue("0"); // demo mode 0
        user.Step().Step();   // border components, world coordinates
        user.ListOk().ListOk();
        shoot();
        user.Step().Menu(kBeenden);
    });
}

} // namespace
