// A person's run recorded on a real X server (Xvfb with openbox, real key
// presses through xdotool), then its answer lines replayed headless: the two
// records agree. Skipped where the X tools are missing.
#include "LessonHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBoundMs = 10000;

// Xvfb on a free display (-displayfd) and openbox on it, for one test.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char text[16] = {};
        if (poll(&p, 1, kBoundMs) == 1 && read(fds[0], text, sizeof text - 1) > 0)
            m_display = ":" + QString(text).trimmed();
        close(fds[0]);
        if (m_display.size() < 2)
            return;
        StartWindowManager();
    }
    ~XServer()
    {
        for (pid_t pid : {m_wm, m_server})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    const QString& Display() const { return m_display; }
    void StartWindowManager()
    {
        const std::string display = m_display.toStdString();
        m_wm = fork();
        if (m_wm == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // A window manager announces itself on the root window; windows mapped
    // before that are not managed.
    bool WaitForWindowManager()
    {
        QElapsedTimer clock;
        clock.start();
        int starts = 1;
        while (clock.elapsed() < kBoundMs) {
            // Now and then the first connection to a fresh server is refused: start it again.
            if (m_wm > 0 && waitpid(m_wm, nullptr, WNOHANG) == m_wm) {
                m_wm = -1;
                if (starts++ < 5)
                    StartWindowManager();
            }
            QProcess xprop;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", m_display);
            xprop.setProcessEnvironment(env);
            xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            xprop.waitForFinished(kBoundMs);
            if (xprop.readAllStandardOutput().contains("window id"))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    pid_t m_server = -1;
    pid_t m_wm = -1;
    QString m_display;
};

bool Have(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

std::string ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Bounded wait until the transcript has a line starting with `start`.
bool WaitForLine(const QString& transcript, const std::string& start)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kBoundMs) {
        const std::string text = ReadText(transcript);
        if (text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos)
            return true;
        QThread::msleep(20);
    }
    return false;
}

class Desktop {
public:
    explicit Desktop(const QString& display) : m_display(display) {}
    QString Run(const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(kBoundMs);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    }
    // Activates the window with this title, as a click on it would, and presses keys there.
    bool Keys(const QString& title, const QStringList& keys, const QString& typed = QString()) const
    {
        QElapsedTimer clock;
        clock.start();
        QString id;
        while (id.isEmpty() && clock.elapsed() < kBoundMs) {
            // The newest window of that title (a dialog shown again is a new one).
            id = Run({"search", "--name", title}).section('\n', -1);
            if (id.isEmpty())
                QThread::msleep(20);
        }
        if (id.isEmpty()) {
            ADD_FAILURE() << "no window '" << title.toStdString() << "' on " << m_display.toStdString();
            return false;
        }
        Run({"windowactivate", "--sync", id});
        if (!typed.isEmpty())
            Run({"type", "--delay", "5", typed});
        for (const QString& key : keys)
            Run({"key", key});
        return true;
    }

private:
    QString m_display;
};

// The person's part: the binarisation lesson on a fresh X server, answered
// with real key presses. False with the reason when it did not get through;
// `noDesktop` when the X server or its window manager did not come up.
bool PersonRun(const QString& person, std::string& why, bool& noServer, bool& noDesktop)
{
    XServer x;
    noServer = x.Display().isEmpty();
    noDesktop = noServer || !x.WaitForWindowManager();
    if (noDesktop) {
        why = noServer ? "Xvfb did not start" : "openbox did not start";
        return false;
    }
    const QString transcript = QDir(person).filePath("transcript.txt");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", x.Display());
    program.setProcessEnvironment(env);
    program.start(QString(QUOL_PROGRAM_DIR) + "/binarisierung_demo", {"--record", person});

    const Desktop desktop(x.Display());
    struct Step {
        const char* wait;   // the transcript line that says the program waits
        QString window;     // where the keys go
        QStringList keys;
        QString typed;
    };
    const Step steps[] = {
        {"001 list ", "Hinweise zur Benutzung", {"Return"}, {}},
        {"002 file open: ", "ffnen", {"Return"}, "zellen.bmp"}, // "Öffnen..."
        {"003 pad Ende: ", "ControlPad", {"Return"}, {}},      // "Ende" has the focus
        {"004 pad STEP: ", "ControlPad", {"Return"}, {}},
        {"005 idle", "Quol - Klassenbibliothek", {"alt+s", "b"}, {}}, // "&Steuerung", "&Beenden"
    };
    for (const Step& step : steps) {
        if (!WaitForLine(transcript, step.wait) || !desktop.Keys(step.window, step.keys, step.typed)) {
            why = std::string("the program did not get to '") + step.wait + "':\n" + ReadText(transcript);
            program.kill();
            program.waitForFinished();
            return false;
        }
    }
    if (!program.waitForFinished(kBoundMs) || program.exitCode() != 0) {
        why = "the program did not end with 0 after Beenden:\n" + ReadText(transcript);
        program.kill();
        program.waitForFinished();
        return false;
    }
    return true;
}

} // namespace

TEST(RealDisplay, APersonsRecordedRunReplaysHeadlessToTheSameRecord)
{
    if (!Have("Xvfb") || !Have("openbox") || !Have("xdotool") || !Have("xprop"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool or xprop is missing";
    LessonSandbox box;
    ASSERT_TRUE(box.Ok());
    QTemporaryDir folder;
    // A fresh X server or its window manager now and then does not come up on
    // a shared machine: then the desktop part starts again on a new one. A key
    // without effect is a failure, never a reason to type it again.
    QString person;
    std::string whys;
    int noServers = 0;
    for (int attempt = 1; attempt <= 3 && person.isEmpty(); ++attempt) {
        const QString tried = QDir(folder.path()).filePath("person" + QString::number(attempt));
        std::string why;
        bool noServer = false, noDesktop = false;
        if (PersonRun(tried, why, noServer, noDesktop))
            person = tried;
        else
            whys += "attempt " + std::to_string(attempt) + ": " + why + "\n";
        noServers += noServer;
        if (!person.isEmpty() || !noDesktop)
            break;
    }
    // A machine where Xvfb cannot run at all (no socket folder, no rights) has no real display to test on.
    if (noServers == 3)
        GTEST_SKIP() << whys;
    ASSERT_FALSE(person.isEmpty()) << whys;
    const QString transcript = QDir(person).filePath("transcript.txt");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");

    // The answer lines of the person's transcript, as an answer file.
    std::vector<std::string> done;
    std::istringstream lines(ReadText(transcript));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    > ", 0) == 0)
            done.push_back(line.substr(6));
    EXPECT_EQ(done, (std::vector<std::string>{"listbox 1", "open zellen.bmp", "ende", "step", "beenden"}));
    const QString answers = QDir(folder.path()).filePath("answers.txt");
    {
        std::ofstream out(answers.toStdString());
        for (const std::string& line : done)
            out << line << "\n";
    }
    const QString replay = QDir(folder.path()).filePath("replay");
    QProcess headless;
    env.remove("DISPLAY");
    headless.setProcessEnvironment(env);
    headless.start(QString(QUOL_PROGRAM_DIR) + "/binarisierung_demo", {"--answers", answers, "--record", replay});
    ASSERT_TRUE(headless.waitForFinished(kBoundMs));
    EXPECT_EQ(headless.exitCode(), 0) << headless.readAllStandardError().toStdString();

    QProcess check;
    check.start(QString(QUOL_PROGRAM_DIR) + "/quol-check", {person, replay});
    ASSERT_TRUE(check.waitForFinished(kBoundMs));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}
