// The readout, the wheel zoom, the context menu, Ctrl+C and a click wait with
// real input events on a real X server with a window manager (Xvfb, openbox,
// xdotool). The test starts them, runs itself again as a child process on that
// display (the program half) and moves, clicks and types there; the child
// reports each thing it saw on its standard output. Skipped where these
// programs (and xprop) are missing.
#include "ImageWindowRules.h"
#include "Probes.h"
#include "ScriptedUser.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr const char* kPrefix = "quol: ";

BYTE GreyAt(int x, int y) { return BYTE(x * 5 + y * 3); }

void Say(const std::string& line)
{
    std::printf("%s%s\n", kPrefix, line.c_str());
    std::fflush(stdout);
}

// An answer that waits, at the blocking waits, until `ready` holds.
void Until(ScriptedUser& user, const std::string& what, std::function<bool()> ready, std::function<void()> then)
{
    ScriptedUser::Answer a{what,
                           [ready](const ScriptedUser::WaitState& s) {
                               return s.point == quol::WaitPoint::Blocking && !s.modal && ready();
                           },
                           [then](ScriptedUser&, const ScriptedUser::WaitState&) { then(); }, 0, false};
    user.Add(std::move(a));
}

bool MenuOpen(QWidget* content)
{
    for (QMenu* menu : content->findChildren<QMenu*>())
        if (menu->isVisible())
            return true;
    return false;
}

// The program half, run by the test's own child process on the X display.
void RunProgram()
{
    ScriptedUser user;
    QWidget* content = nullptr;
    Until(
        user, "frame shown",
        [&] {
            QMainWindow* frame = ScriptedUser::Frame();
            return content && content->isVisible() && frame->isMaximized() && frame->windowHandle()->isExposed();
        },
        [&] {
            const QPoint at = content->mapToGlobal(QPoint(0, 0));
            Say("window " + std::to_string(at.x()) + " " + std::to_string(at.y()));
        });
    Until(user, "readout", [] { return ScriptedUser::StatusText() == "x 10  y 5  g 65"; }, [] { Say("readout"); });
    Until(user, "zoom", [&] { return content->width() == 150; }, [] { Say("zoom"); });
    Until(user, "menu", [&] { return MenuOpen(content); }, [] { Say("menu"); });
    Until(
        user, "copy", [] { return QApplication::clipboard()->image().size() == QSize(150, 120); },
        [] {
            QApplication::clipboard()->clear();
            Say("copy");
        });
    Until(user, "Ctrl+C", [] { return QApplication::clipboard()->image().size() == QSize(150, 120); },
          [] { ScriptedUser::ClickPad(6); }); // STEP: on to the click wait
    Until(user, "click wait", [] { return quol::AnyClickWaitRunning(); }, [] { Say("waiting"); });
    Until(user, "the click", [] { return !quol::AnyClickWaitRunning(); }, [] {});
    user.CloseFrame();
    user.Run([&](LessonApplication& app) {
        TyxApplication::SetZoom(2.0);
        TyxDIBitmap image(50, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                image.SetPixel(x, y, GreyAt(x, y));
        GreyProbe window(image, const_cast<char*>("Bild"));
        content = window.Widget();
        app.m_pCtrl->Wait(1);
        POINT pt{-99, -99};
        window.GetMousePos(pt);
        Say("clicked " + std::to_string(pt.x) + " " + std::to_string(pt.y));
    });
    EXPECT_TRUE(user.Ok()) << user.Report();
}

// A program run to its end, with a bound.
bool RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Outside processes get ready in their own time: looks again every 50 ms, for at most 15 s.
bool Poll(const std::function<bool()>& ready)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > 15000)
            return false;
        QThread::msleep(50);
    }
    return true;
}

class Desktop {
public:
    bool Start(std::string& why)
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                why = std::string(tool) + " is not installed";
                return false;
            }
        if (!m_dir.isValid()) {
            why = "no temporary folder";
            return false;
        }
        // Beside other servers starting at the same moment a display can
        // refuse openbox: then a new server and window manager are started.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Stop();
            if (StartOnce(why))
                return true;
        }
        return false;
    }

    ~Desktop() { Stop(); }

    bool Xdo(const QStringList& args) { return RunTool("xdotool", args, env); }

    QProcessEnvironment env;

private:
    bool StartOnce(std::string& why)
    {
        // Xvfb picks a free display itself and writes its number to descriptor 3.
        const QString numberFile = m_dir.filePath("display");
        QFile::remove(numberFile);
        m_server.start("sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$1\"", "sh",
                              numberFile});
        QString number;
        Poll([&] {
            QFile f(numberFile);
            if (f.open(QIODevice::ReadOnly))
                number = QString::fromLatin1(f.readAll());
            // The number is whole once its line has ended.
            return number.endsWith('\n') || m_server.state() == QProcess::NotRunning;
        });
        number = number.trimmed();
        if (number.isEmpty()) {
            why = "Xvfb did not start";
            return false;
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + number);
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        m_wm.setProcessEnvironment(env);
        m_wm.start("openbox", {});
        // The window manager is there once it has announced itself on the root window.
        bool announced = false;
        Poll([&] {
            announced = RunTool("sh", {"-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}, env);
            return announced || m_wm.state() == QProcess::NotRunning;
        });
        if (announced)
            return true;
        why = "openbox did not start: " + m_wm.readAllStandardError().toStdString();
        return false;
    }

    void Stop()
    {
        for (QProcess* p : {&m_wm, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(1000);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_wm;
};

// Reads the child's reports; false when `line` does not come within the bound.
class Reports {
public:
    explicit Reports(QProcess& child) : m_child(child) {}
    bool Next(const std::string& wanted, std::string* rest = nullptr)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            while (m_child.canReadLine()) {
                const std::string line = m_child.readLine().trimmed().toStdString();
                m_log += line + "\n";
                if (line.rfind(kPrefix, 0) != 0)
                    continue;
                const std::string said = line.substr(std::string(kPrefix).size());
                if (said.rfind(wanted, 0) == 0) {
                    if (rest)
                        *rest = said.substr(wanted.size());
                    return true;
                }
            }
            if (m_child.state() == QProcess::NotRunning && !m_child.canReadLine())
                return false;
            m_child.waitForReadyRead(100);
        }
        return false;
    }
    std::string Log() { return m_log + m_child.readAll().toStdString(); }

private:
    QProcess& m_child;
    std::string m_log;
};

} // namespace

constexpr const char* kProgramHalf = "QUOL_X_PROGRAM_HALF";

TEST(ImageWindowsOnX, ReadoutZoomMenuCopyAndClickWithRealInput)
{
    if (std::getenv(kProgramHalf)) {
        RunProgram();
        return;
    }
    Desktop desktop;
    std::string why;
    if (!desktop.Start(why))
        GTEST_SKIP() << "no X server with a window manager here: " << why;
    QProcess child;
    QProcessEnvironment env = desktop.env;
    env.insert(kProgramHalf, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ImageWindowsOnX.ReadoutZoomMenuCopyAndClickWithRealInput"});
    Reports reports(child);
    struct EndChild {
        QProcess& p;
        ~EndChild()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } endChild{child};

    std::string place;
    ASSERT_TRUE(reports.Next("window ", &place)) << reports.Log();
    int x0 = 0, y0 = 0;
    ASSERT_EQ(std::sscanf(place.c_str(), "%d %d", &x0, &y0), 2) << place;
    const auto at = [&](int x, int y) { return QStringList{"mousemove", QString::number(x0 + x), QString::number(y0 + y)}; };

    // Zoom 2: client (21, 11) is pixel (10, 5).
    ASSERT_TRUE(desktop.Xdo(at(60, 60)) && desktop.Xdo(at(21, 11)));
    EXPECT_TRUE(reports.Next("readout")) << reports.Log();
    // Ctrl + one notch up: zoom 3, 150 pixels wide.
    ASSERT_TRUE(desktop.Xdo({"keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
    EXPECT_TRUE(reports.Next("zoom")) << reports.Log();
    ASSERT_TRUE(desktop.Xdo(at(30, 30) + QStringList{"click", "3"}));
    EXPECT_TRUE(reports.Next("menu")) << reports.Log();
    ASSERT_TRUE(desktop.Xdo({"key", "Down", "Return"})); // "Bild kopieren"
    EXPECT_TRUE(reports.Next("copy")) << reports.Log();
    // Outside a click wait a left click only activates the window.
    ASSERT_TRUE(desktop.Xdo(at(40, 40) + QStringList{"click", "1", "key", "ctrl+c"}));
    EXPECT_TRUE(reports.Next("waiting")) << reports.Log();
    // The pointer wanders over the window before the click at (31, 41): pixel (10, 13).
    ASSERT_TRUE(desktop.Xdo(at(100, 10)) && desktop.Xdo(at(5, 100)) && desktop.Xdo(at(31, 41)));
    ASSERT_TRUE(desktop.Xdo({"click", "1"}));
    std::string clicked;
    EXPECT_TRUE(reports.Next("clicked ", &clicked)) << reports.Log();
    EXPECT_EQ(clicked, "10 13") << reports.Log();
    EXPECT_TRUE(child.waitForFinished(20000)) << reports.Log();
    EXPECT_EQ(child.exitCode(), 0) << reports.Log();
}
