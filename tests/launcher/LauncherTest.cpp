// The launcher quol: where it finds a lesson's program, and its window, whose
// double-click starts a lesson as a process of its own.
#include "Launcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A program that notes its start in a file beside it.
void fakeProgram(const fs::path& path)
{
    // The fixture creates only bin, so the programs folder comes into being here; an ofstream does
    // not create missing folders and would fail without a word.
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before anyone runs it. $0 is the path it was started by, which puts the marker beside the
    // program: zhk_demo leaves zhk_demo.started.
    std::ofstream(path) << "#!/bin/sh\necho \"$0\" > \"$0.started\"\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Keeps handling Qt events between looks at the disk, so the window stays alive while the other
// process starts. Gives up after 20 seconds; the last look decides, so a file that appears right
// at the deadline still counts.
bool waitForFile(const fs::path& path)
{
    QDeadlineTimer deadline(20000);
    while (!fs::exists(path) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return fs::exists(path);
}

// Gives each test its own temporary tree, removed again with m_dir. Only bin exists at the start;
// a test that needs programs writes them itself.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        bin = root / "bin";
        // The tests compare paths as text, so the joined path is normalised; a leftover ".." would
        // differ from an equal path written without it.
        programs = (bin / kProgramsFromLauncher).lexically_normal();
        fs::create_directories(bin);
    }
    QTemporaryDir m_dir;
    fs::path root, bin, programs;
};

TEST_F(LauncherTest, FindsAProgramBesideItselfFirstThenInTheInstalledFolder)
{
    fakeProgram(programs / "zhk_demo");
    fakeProgram(programs / "faltung_demo");
    // faltung_demo now lies in both folders, which is what shows the order of the search; zhk_demo
    // lies only in the installed one.
    fakeProgram(bin / "faltung_demo");
    // Not executable: not a program.
    std::ofstream(programs / "linear_demo") << "data";

    EXPECT_EQ(LessonProgram("zhk_demo", bin.string()), (programs / "zhk_demo").string());
    EXPECT_EQ(LessonProgram("faltung_demo", bin.string()), (bin / "faltung_demo").string());
    EXPECT_EQ(LessonProgram("linear_demo", bin.string()), "");
    EXPECT_EQ(LessonProgram("rangfolge_demo", bin.string()), "");
    EXPECT_EQ(LessonProgram("zhk_demo", ""), "");
    EXPECT_EQ(FindLesson("zhk_demo")->name, std::string("zhk_demo"));
    EXPECT_EQ(FindLesson("../zhk_demo"), nullptr);
}

TEST_F(LauncherTest, WindowListsEveryLessonAndADoubleClickStartsIt)
{
    fakeProgram(programs / "transform2d_demo");
    LessonChooser chooser(bin.string());
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(std::size_t(list->count()), kLessonCount);
    // Stays -1 if no lesson has the name, and the assertion after the loop then stops the test
    // before item(-1) is used.
    int row = -1;
    for (std::size_t i = 0; i < kLessonCount; ++i) {
        const QListWidgetItem* item = list->item(int(i));
        EXPECT_EQ(item->text(), QString::fromUtf8(kLessons[i].title) + "\n" + QString::fromUtf8(kLessons[i].text));
        if (std::string(kLessons[i].name) == "transform2d_demo")
            row = int(i);
    }
    ASSERT_GE(row, 0);

    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    for (const QLabel* label : chooser.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("gestartet")) << "a single click only selects";
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(waitForFile(programs / "transform2d_demo.started")) << "the lesson was not started";
    EXPECT_TRUE(chooser.isVisible()) << "the list stays open for the next lesson";
}

TEST_F(LauncherTest, ALessonThatIsNotInstalledIsReportedInTheWindow)
{
    LessonChooser chooser(bin.string());
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // Any row would do: this test writes no program, so no lesson can be found.
    const QRect rect = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    bool reported = false;
    for (const QLabel* label : chooser.findChildren<QLabel*>())
        reported = reported || label->text().contains("kann nicht gestartet werden");
    EXPECT_TRUE(reported);
    EXPECT_TRUE(fs::is_empty(bin));
}

// Each lesson's item is tall enough for its title and description as the
// style wraps them at the list's width, and no item reaches into the next.
TEST_F(LauncherTest, EveryItemFitsItsWrappedTextAtAnyWidth)
{
    LessonChooser chooser(bin.string());
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    for (const int width : {560, 420, 300}) {
        chooser.resize(width, 700);
        // The list lays its items out again a moment after a resize.
        QTest::qWait(300);
        // Lets the first row pass at top 0.
        int previousBottom = -1;
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            const QRect rect = list->visualItemRect(item);
            // Wrapped as the style wraps it when it draws the item: at the
            // room beside the icon, less the text margins.
            QStyle* style = list->style();
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            const int icon = item->icon().actualSize(list->iconSize()).width(); // 0 without the icon theme
            // Example: an item 300 wide with a 32 pixel icon and margin 3 leaves 300 - 32 - 12 =
            // 256 for the text.
            const int textWidth = rect.width() - icon - 4 * margin;
            QString text = item->text();
            // QTextLayout does not break at '\n'; the line separator keeps title and description
            // on lines of their own, as the height needs.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(text, list->font());
            QTextOption wrap;
            wrap.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrap);
            qreal height = 0;
            layout.beginLayout();
            // The width must be set before the next createLine, since it decides how much text
            // this line takes. An invalid line means the text is used up.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(textWidth);
                height += line.height();
            }
            layout.endLayout();
            const QRect needed(0, 0, textWidth, qCeil(height));
            EXPECT_GE(rect.height(), needed.height())
                << "at width " << width << ": " << item->text().section('\n', 0, 0).toStdString() << " is cut";
            EXPECT_GE(rect.top(), previousBottom) << "at width " << width << ": row " << row << " overlaps the one above";
            // QRect::bottom() is top + height - 1, so one more is the first free row of pixels: an
            // item 40 high at top 0 gives 40, where the next may start.
            previousBottom = rect.bottom() + 1;
        }
    }
}

} // namespace
