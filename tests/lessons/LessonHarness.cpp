/*
 * Gives a lesson test its own folder tree and lets it look at the running frame. The sandbox fills
 * a temporary folder with generated data and the help file, then makes its bin the current
 * directory; since that is state of the whole process, two sandboxes must not overlap. The window
 * helpers query the live frame and so belong inside a scripted step, while ReadImage loads result
 * files after the run.
 */
#include "LessonHarness.h"

#include "Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Titles come back in code page 1252, where an umlaut is one byte: ü is FC, not C3 BC. Expected
// titles have to use the same encoding.
std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }

} // namespace

// The old directory is saved before anything can change it. ASSERT macros cannot be used in a
// constructor, so each failure is recorded and returns early with m_ok still false.
LessonSandbox::LessonSandbox() : m_previous(QDir::currentPath())
{
    const QDir root(m_root.path());
    if (!m_root.isValid() || !root.mkpath("bin") || !root.mkpath("DATEN")) {
        ADD_FAILURE() << "cannot make the sandbox folders";
        return;
    }
    // Freshly generated sample data: edits in the build's DATEN do not matter here.
    QProcess generator;
    generator.start(QString(QUOL_BINARY_DIR) + "/tools/make_daten/make_daten", {root.filePath("DATEN")});
    // waitForFinished also returns false when the program could not be started. The exit code
    // means something only after a normal exit, so that is tested first.
    if (!generator.waitForFinished(60000) || generator.exitStatus() != QProcess::NormalExit ||
        generator.exitCode() != 0) {
        ADD_FAILURE() << "make_daten failed or did not finish within 60 s";
        return;
    }
    const QString help = QString(QUOL_BINARY_DIR) + "/run/tyx.hlp";
    if (!QFile::copy(help, root.filePath("tyx.hlp"))) {
        ADD_FAILURE() << "cannot copy " << help.toStdString();
        return;
    }
    m_ok = QDir::setCurrent(root.filePath("bin"));
    if (!m_ok)
        ADD_FAILURE() << "cannot enter the sandbox's bin folder";
}

// The body runs before the members are destroyed, so the process has left bin when m_root removes
// the tree; some systems refuse to delete a current directory.
LessonSandbox::~LessonSandbox() { QDir::setCurrent(m_previous); }

std::string LessonSandbox::Daten(const std::string& name) const
{
    return QDir(m_root.path()).filePath(QString::fromStdString("DATEN/" + name)).toStdString();
}

void LessonSandbox::WriteDaten(const std::string& name, const std::string& text) const
{
    // Binary mode keeps the caller's CR LF as it is; text mode on Windows would turn it into CR CR
    // LF.
    std::ofstream out(Daten(name), std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

void Peek(ScriptedUser& user, const std::string& what, std::function<void()> check)
{
    // The step matches a pad stop as well as an open dialog. As check gives no answer, the same
    // wait is still there for the next queued step.
    user.Add({"peek " + what,
              [](const ScriptedUser::WaitState& s) {
                  return s.point == quol::WaitPoint::Blocking || s.point == quol::WaitPoint::Modal;
              },
              [check](ScriptedUser&, const ScriptedUser::WaitState&) { check(); }});
}

std::vector<std::string> WindowTitles()
{
    std::vector<std::string> titles;
    QMainWindow* frame = ScriptedUser::Frame();
    QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
    if (!area)
        return titles;
    // Creation order keeps the indexes stable; stacking order would change whenever another window
    // is activated.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        titles.push_back(Cp(sub->windowTitle()));
    return titles;
}

std::vector<int> WindowWidths()
{
    std::vector<int> widths;
    QMainWindow* frame = ScriptedUser::Frame();
    QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
    if (!area)
        return widths;
    // A subwindow without content counts as -1 instead of being left out, so each index matches
    // the one in WindowTitles.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        widths.push_back(sub->widget() ? sub->widget()->width() : -1);
    return widths;
}

void ReadImage(TyxDIBitmap& image, const std::string& path)
{
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        ADD_FAILURE() << "missing " << path; // the readers would offer the open dialog
        return;
    }
    const int saved = TyxApplication::bReportErr;
    TyxApplication::bReportErr = 0;
    // Only all-lower or all-upper endings count as BMP; any other name, such as "a.Bmp", goes to
    // the ASC reader.
    const bool bmp = path.size() > 4 && (path.ends_with(".bmp") || path.ends_with(".BMP"));
    if (!(bmp ? image.ReadBmp(path.c_str()) : image.ReadAsc(path.c_str())))
        ADD_FAILURE() << "cannot read " << path;
    // Reached after a failed read too, since ADD_FAILURE does not return; the flag is shared by
    // the whole program.
    TyxApplication::bReportErr = saved;
}
