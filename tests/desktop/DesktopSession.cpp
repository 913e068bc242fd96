/*
 * Runs a program on an X server and window manager of its own and drives it with xdotool as a user
 * would. StartDesktop has to succeed before Launch, which copies the sample data to a temporary
 * root and starts the program there. A test then alternates between At, which takes the next line
 * of the program's wait trace and waits for the right window to have the focus, and input such as
 * Keys, Type or Click. m_traceSeen counts the trace lines used; m_answering and m_inputs hold what
 * was sent since, for the failure report.
 */
#include "DesktopSession.h"

#include "Text.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>

namespace {

// Limit for the next trace line in At. It is longer than the one for the focus because the program
// may have to compute before it waits again.
constexpr int kWaitForProgramMs = 20000;
constexpr int kWaitForActiveMs = 8000;
constexpr int kPollMs = 25;
constexpr int kFindAreaMs = 3000;
// A loaded machine may take a while to start an X server and its window manager.
constexpr int kStartMs = 20000;
// The X server and the window manager each get the full start time in an attempt, so a start that
// keeps failing can take about 2 * (20 + 20) = 80 seconds.
constexpr int kStartAttempts = 2;

// Reads the bytes as UTF-8, so a Cp1252 text has to go through Cp1252ToUtf8 first.
QString Q(const std::string& s) { return QString::fromStdString(s); }

void Pause() { QThread::msleep(kPollMs); }

// The Python that carries Pillow: the system's own (Debian's python3-pil),
// which a per-user interpreter earlier on the path may not have.
QString PillowPython()
{
    // The search runs once per process and its result is kept, an empty one too, since each try
    // starts an interpreter.
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import PIL.ImageGrab")});
            if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// Copies a directory with everything below it and stops at the first file that fails. QFile::copy
// does not overwrite, so a target that already holds one of the files makes the copy fail.
bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the source is kept: with from = /a/DATEN, the file /a/DATEN/x/y.bmp goes
        // to x/y.bmp below the target.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// xdotool searches window names by regular expression and accepts a partial match. Escaping makes
// dots and brackets in a title literal, and the anchors demand the whole name: "a.b" becomes
// "^a\.b$".
std::string RegexFor(const std::string& title)
{
    return "^" + QRegularExpression::escape(Q(title)).toStdString() + "$";
}

// Asks the process to end, forces it after 2 seconds, and leaves the pointer null. An empty
// pointer is accepted, so StartDesktop and the destructor can call this whatever has been started.
void Kill(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    process.reset();
}

// A process's state letter and its processor time in ticks (user + system),
// from /proc/<pid>/stat, whose fields follow the command's closing parenthesis.
bool ReadStat(qint64 pid, char& state, long long& cpu)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The last parenthesis is searched because the command name may itself contain some: in "42
    // (a) b) S 1" the state is the S after the second one.
    const qsizetype paren = line.lastIndexOf(')');
    if (paren < 0)
        return false;
    // Skipping ") " makes the state, field 3 of the line, index 0. User and system time, fields 14
    // and 15, are therefore at 11 and 12, and 13 entries are the least needed.
    const QList<QByteArray> fields = line.mid(paren + 2).split(' ');
    if (fields.size() < 13 || fields[0].isEmpty())
        return false;
    state = fields[0].at(0);
    cpu = fields[11].toLongLong() + fields[12].toLongLong();
    return true;
}

} // namespace

// A QElapsedTimer has no valid time until it is started, so the constructor does it.
DesktopSession::Clock::Clock() { timer.start(); }

// Returns an empty string when all the tools are found, otherwise a text such as "missing Xvfb,
// xprop". Python with Pillow and gdb are not asked for here, because Screenshot and Diagnosis do
// without them.
std::string DesktopSession::Unavailable()
{
    std::string missing;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing.empty() ? std::string() : "missing " + missing;
}

// Starts no process. The case name becomes a directory whose old contents are deleted, so two
// sessions running at once need different names.
DesktopSession::DesktopSession(const std::string& caseName) : m_case(caseName)
{
    m_artifacts = std::string(QUOL_BINARY_DIR) + "/desktop-artifacts/" + caseName;
    QDir(Q(m_artifacts)).removeRecursively();
    QDir().mkpath(Q(m_artifacts));
}

// Has to run while the test is still the current one, since HasFailure asks about that test. The
// output and the trace are saved first: Kill destroys the QProcess with its buffered output, and
// the temporary root goes with the members. The programs then end before the X server they are
// connected to.
DesktopSession::~DesktopSession()
{
    const bool failed = ::testing::Test::HasFailure();
    if (failed && m_program) {
        QFile log(Q(m_artifacts + "/program-output.txt"));
        if (log.open(QIODevice::WriteOnly))
            log.write(m_program->readAll());
    }
    if (failed)
        QFile::copy(m_root.filePath(QStringLiteral("trace.txt")), Q(m_artifacts + "/wait-trace.txt"));
    Kill(m_program);
    Kill(m_wm);
    Kill(m_xvfb);
    if (!failed)
        QDir(Q(m_artifacts)).removeRecursively();
}

// Sets DISPLAY in the child's environment only, so the test process keeps its own. The first
// argument is the program and must exist. No shell is involved, so blanks in the others need no
// quoting.
void DesktopSession::StartTool(QProcess& p, const std::vector<std::string>& args) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Q(m_display));
    p.setProcessEnvironment(env);
    QStringList rest;
    for (std::size_t i = 1; i < args.size(); ++i)
        rest << Q(args[i]);
    p.start(Q(args[0]), rest);
}

// For queries: returns the trimmed standard output and ignores the exit code. A tool that does not
// start or does not end in time gives an empty string, which callers take as "not found" or "not
// yet".
std::string DesktopSession::Run(const std::vector<std::string>& args, int timeoutMs)
{
    QProcess p;
    StartTool(p, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

// For actions: unlike Run, it turns every failure of the tool into a test failure. Remembered
// commands are listed by NoEffect if the program does not react.
void DesktopSession::Input(const std::vector<std::string>& args, bool remember)
{
    if (remember)
        m_inputs.push_back(args);
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    // A loaded machine may fail to start a process; one that did not start
    // sent nothing, so it may start once more.
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        StartTool(p, args);
        if (!p.waitForStarted(8000)) {
            if (attempt == 0) {
                Pause();
                continue;
            }
            ADD_FAILURE() << "could not start: " << line;
            return;
        }
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(1000);
            ADD_FAILURE() << "did not end: " << line;
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "failed (" << p.exitCode() << "): " << line << "\n"
                          << QString::fromUtf8(p.readAllStandardError()).toStdString();
        }
        // Once the tool has started there is no second try, even after an error, because part of
        // its keys or clicks may have been sent already.
        return;
    }
}

// Lets Xvfb choose a free display and reads the number back through a pipe, so that sessions
// running side by side do not compete for one.
bool DesktopSession::StartDisplay()
{
    int fds[2];
    // Close-on-exec keeps both ends out of other child processes. The copy that dup2 makes as
    // descriptor 3 does not inherit the flag and so stays open in Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    m_xvfb = std::make_unique<QProcess>();
    const int writeEnd = fds[1];
    // Xvfb writes the number of the free display it took to descriptor 3.
    m_xvfb->setChildProcessModifier([writeEnd] { dup2(writeEnd, 3); });
    m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // The parent must give up its write end. Otherwise read would see no end of file when Xvfb
    // dies, and the loop would run to its time limit.
    close(fds[1]);
    std::string number;
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces, "1" and then "2\n", so reading goes on to the line end. The
    // short poll lets the clock be checked in between.
    while (clock.elapsed() < kStartMs && number.find('\n') == std::string::npos) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 200) > 0) {
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, std::size_t(n));
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty())
        return false;
    m_display = ":" + number;
    return true;
}

// Returns true once the window manager has announced itself on the root window.
bool DesktopSession::StartWindowManager()
{
    m_wm = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Q(m_display));
    m_wm->setProcessEnvironment(env);
    m_wm->setProcessChannelMode(QProcess::MergedChannels);
    m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartMs) {
        // A running openbox process is not enough: this property appears when it has taken over
        // the display. Windows opened before that might get no frame or focus.
        if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
            return true;
        Pause();
    }
    return false;
}

// Builds the layout the program expects: bin as working directory, with DATEN and the help file
// beside it. The program works on copies, so it may change its samples without touching those of
// the build.
bool DesktopSession::PrepareSandbox()
{
    if (!m_root.isValid())
        return false;
    const QString programs = QStringLiteral(QUOL_PROGRAM_DIR);
    // The parent of the program directory: for /b/run/bin it is /b/run.
    const QString runtime = QFileInfo(programs).absolutePath();
    QDir().mkpath(m_root.filePath(QStringLiteral("bin")));
    QDir().mkpath(m_root.filePath(QStringLiteral("runtime")));
    // Access for the owner alone, as is required of the directory named by XDG_RUNTIME_DIR.
    QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(runtime + QStringLiteral("/tyx.hlp"), m_root.filePath(QStringLiteral("tyx.hlp")));
    return CopyTree(runtime + QStringLiteral("/DATEN"), m_root.filePath(QStringLiteral("DATEN")));
}

// Returns an empty string on success, otherwise the problem of the last attempt. Every attempt
// begins by ending what the one before left running, the window manager ahead of its server.
std::string DesktopSession::StartDesktop()
{
    std::string problem;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        Kill(m_wm);
        Kill(m_xvfb);
        m_display.clear();
        if (!StartDisplay()) {
            m_display.clear();
            problem = "Xvfb did not start";
            continue;
        }
        if (StartWindowManager())
            return {};
        problem = "openbox did not start on " + m_display;
    }
    // An empty display name marks the desktop as absent: Launch refuses to start and Screenshot
    // does nothing.
    m_display.clear();
    return problem;
}

// Needs a running desktop. A relative program name is looked up in the build's program directory,
// an absolute one is used as it is. It is meant for one start per session, since a second copy of
// the sample data would meet the files of the first.
bool DesktopSession::Launch(const std::string& program, const std::vector<std::string>& arguments)
{
    if (m_display.empty()) {
        ADD_FAILURE() << "no X server";
        return false;
    }
    if (!PrepareSandbox()) {
        ADD_FAILURE() << "could not copy the sample data";
        return false;
    }
    const QString path = QFileInfo(Q(program)).isAbsolute() ? Q(program)
                                                            : QStringLiteral(QUOL_PROGRAM_DIR "/") + Q(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Q(m_display));
    // Together with the removal of WAYLAND_DISPLAY this keeps the window on the session's own X
    // server, even when the tests are run from a Wayland desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
    // The program is to write its waits to this file, which TraceLines reads. Without it At would
    // run into its time limit.
    env.insert(QStringLiteral("QUOL_WAIT_TRACE"), m_root.filePath(QStringLiteral("trace.txt")));
    // Inserted last, so a test can override the settings above.
    for (const auto& [name, value] : m_extraEnvironment)
        env.insert(Q(name), Q(value));
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(m_root.filePath(QStringLiteral("bin")));
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (const std::string& a : arguments)
        args << Q(a);
    m_program->start(path, args);
    if (!m_program->waitForStarted(5000)) {
        ADD_FAILURE() << "could not start " << path.toStdString();
        return false;
    }
    return true;
}

// Takes effect at the next Launch, so call it before. If a name is given twice, the later value
// wins.
void DesktopSession::SetProgramEnvironment(const std::string& name, const std::string& value)
{
    m_extraEnvironment.emplace_back(name, value);
}

// Gives the path in the temporary root and not in the build's sample data. The file is there only
// after Launch has made the copy.
std::string DesktopSession::Daten(const std::string& name) const
{
    return m_root.filePath(QStringLiteral("DATEN/") + Q(name)).toStdString();
}

// Reads the whole file anew on each call. A file that does not exist yet gives no lines, which
// just means that the program has not waited so far.
std::vector<std::string> DesktopSession::TraceLines() const
{
    std::vector<std::string> lines;
    QFile trace(m_root.filePath(QStringLiteral("trace.txt")));
    if (!trace.open(QIODevice::ReadOnly))
        return lines;
    std::istringstream in(trace.readAll().toStdString());
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The active window is what the window manager reports, the focus below is what the X server uses
// for keys. The two can differ for a moment, so WaitActive asks for both.
std::string DesktopSession::ActiveTitle() { return Run({"xdotool", "getactivewindow", "getwindowname"}); }

std::string DesktopSession::FocusTitle() { return Run({"xdotool", "getwindowfocus", "getwindowname"}); }

// Takes exactly the next unread trace line, so a test has to name the program's waits in order
// without leaving one out. The detail needs to match only the beginning: "Schwelle" accepts
// "Schwelle=255", and an empty one accepts any text. Detail and title are given in Cp1252.
bool DesktopSession::At(const std::string& kind, const std::string& detail, const std::string& activeTitle)
{
    const std::string what = kind + " \"" + quol::Cp1252ToUtf8(detail.c_str()) + "\"";
    const std::string active = quol::Cp1252ToUtf8(activeTitle.c_str());
    QElapsedTimer clock;
    clock.start();
    std::string seen;
    for (;;) {
        const std::vector<std::string> lines = TraceLines();
        // Looked at before the program's state, so that a wait written shortly before the program
        // ended is still taken.
        if (lines.size() > m_traceSeen) {
            seen = lines[m_traceSeen];
            ++m_traceSeen;
            const std::size_t tab = seen.find('\t');
            const std::string k = seen.substr(0, tab);
            const std::string d = tab == std::string::npos ? std::string() : seen.substr(tab + 1);
            // Any other wait fails at once instead of running to the time limit, since the program
            // is then at a place the script did not foresee.
            if (k == kind && d.compare(0, detail.size(), detail) == 0)
                break;
            Screenshot("unexpected");
            ADD_FAILURE() << "waited for " << what << ", the program waits at " << quol::Cp1252ToUtf8(seen.c_str());
            return false;
        }
        if (m_program->state() == QProcess::NotRunning) {
            ADD_FAILURE() << "waited for " << what << ", the program has ended with " << m_program->exitCode();
            m_exited = true;
            return false;
        }
        if (clock.elapsed() > kWaitForProgramMs) {
            Screenshot("timeout");
            ADD_FAILURE() << "the program never came to " << what << "\n" << NoEffect() << Diagnosis();
            return false;
        }
        Pause();
    }
    if (!WaitActive(active, what))
        return false;
    // From here on, new input counts as the answer to this wait, so the list starts empty.
    m_answering = active;
    m_inputs.clear();
    Screenshot(kind);
    if (std::getenv("QUOL_DESKTOP_VERBOSE"))
        std::fprintf(stderr, "[%s] at %s after %lld ms\n", m_case.c_str(), what.c_str(), (long long)m_clock.elapsed());
    return true;
}

// What the desktop and the program are doing when a wait does not end: the
// windows, the focus, and where the program's main thread is (gdb, if there).
std::string DesktopSession::Diagnosis()
{
    std::ostringstream out;
    const std::vector<std::string> waits = TraceLines();
    out << "last wait: " << (waits.empty() ? "(none yet)" : quol::Cp1252ToUtf8(waits.back().c_str())) << "\n";
    out << "active window: \"" << ActiveTitle() << "\", input focus: \"" << FocusTitle() << "\"\n";
    // The pattern "." matches every name of at least one character, so windows without a title are
    // left out.
    std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", "."}));
    out << "visible windows:";
    for (std::string id; ids >> id;)
        out << " \"" << Run({"xdotool", "getwindowname", id}) << "\"";
    out << "\n";
    if (!m_program || m_program->state() == QProcess::NotRunning)
        return out.str() + "the program has ended\n";
    const std::string pid = std::to_string(m_program->processId());
    char state = '?';
    long long cpu = 0;
    if (ReadStat(m_program->processId(), state, cpu))
        out << "program state: " << state;
    // The kernel function in which the main thread sleeps, which helps to tell a wait for events
    // from one for a file or a lock.
    QFile wchan(Q("/proc/" + pid + "/wchan"));
    if (wchan.open(QIODevice::ReadOnly))
        out << ", waiting in " << wchan.readAll().toStdString();
    out << "\n";
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return out.str();
    // gdb stops the program while it is attached and lets it go when the batch ends. Reading
    // symbols can be slow, hence the longer limit.
    const std::string trace = Run({"gdb", "-p", pid, "-batch", "-nx", "-ex", "thread apply all bt 30"}, 30000);
    QFile file(Q(m_artifacts + "/backtrace.txt"));
    if (file.open(QIODevice::WriteOnly))
        file.write(trace.c_str());
    // The main thread's frames, by function: enough to tell a wait from work.
    std::istringstream lines(trace);
    bool main = false;
    int frames = 0;
    out << "main thread:";
    for (std::string line; std::getline(lines, line) && frames < 14;) {
        if (line.rfind("Thread ", 0) == 0) {
            // The blank after the number keeps "Thread 10" and the like from being taken for
            // thread 1.
            main = line.find("Thread 1 ") != std::string::npos;
            continue;
        }
        if (!main || line.rfind('#', 0) != 0)
            continue;
        // Both forms of a frame are handled: "#1  0x7f in poll (fds=...)" and "#0  poll (fds=...)"
        // are each cut down to "poll".
        const std::size_t in = line.find(" in ");
        std::string fn = in == std::string::npos ? line.substr(line.find(' ') + 1) : line.substr(in + 4);
        fn = fn.substr(0, fn.find(" ("));
        out << (frames++ ? " < " : " ") << fn;
    }
    out << "\n";
    return out.str();
}

// Read from the wait trace: the program still reports the wait that the last
// input was meant to answer, so that input had no effect.
std::string DesktopSession::NoEffect()
{
    // Equal counts mean that no line followed the one At took last. If a line has come since, the
    // program did react and nothing is reported.
    if (m_inputs.empty() || m_answering.empty() || TraceLines().size() != m_traceSeen)
        return {};
    std::string sent;
    // Parts of a command are joined by blanks and commands by semicolons, as in "xdotool key Tab;
    // xdotool key Return".
    for (const std::vector<std::string>& input : m_inputs)
        for (std::size_t i = 0; i < input.size(); ++i)
            sent += (sent.empty() ? "" : i ? " " : "; ") + input[i];
    return "the input at \"" + m_answering + "\" had no effect (no wait followed it in the trace): " + sent + "\n";
}

// Expects the title in UTF-8, already converted by its callers At and Active.
bool DesktopSession::WaitActive(const std::string& active, const std::string& what)
{
    QElapsedTimer clock;
    clock.start();
    std::string title;
    // Keys go to the window with the input focus, which the window manager
    // may hand over a little after it marks the window active: both, so
    // that no key is sent to the window before it.
    while ((title = ActiveTitle()) != active || FocusTitle() != active) {
        if (clock.elapsed() > kWaitForActiveMs) {
            Screenshot("not-active");
            // If both names printed are the same, the window was active but the input focus had
            // not arrived.
            ADD_FAILURE() << "at " << what << " the active window is \"" << title << "\", not \"" << active << "\"";
            return false;
        }
        Pause();
    }
    return true;
}

// For a window that comes back to the front without a new wait in the trace, which At would need.
// m_traceSeen stays as it is, but input from here on counts as the answer to this window.
bool DesktopSession::Active(const std::string& title)
{
    const std::string active = quol::Cp1252ToUtf8(title.c_str());
    if (!WaitActive(active, "\"" + active + "\" again"))
        return false;
    m_answering = active;
    m_inputs.clear();
    Screenshot("active");
    return true;
}

// Takes xdotool key names separated by blanks: "Tab Return" presses two keys. They go out in one
// process, which keeps their order and the delay between them.
void DesktopSession::Keys(const std::string& keys)
{
    std::vector<std::string> args{"xdotool", "key", "--delay", "60"};
    std::istringstream in(keys);
    std::string key;
    while (in >> key)
        args.push_back(key);
    Input(args);
}

// Sends the text as it stands, blanks included, whereas Keys splits at them.
void DesktopSession::Type(const std::string& text)
{
    Input({"xdotool", "type", "--delay", "40", quol::Cp1252ToUtf8(text.c_str())});
}

// Chains several xdotool commands in one process, so that they are sent without waiting for the
// program in between.
void DesktopSession::TypeAhead(const std::vector<std::string>& commands)
{
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), commands.begin(), commands.end());
    Input(args);
}

// The position is in pixels of the whole screen. The short sleep between move and click gives the
// window under the pointer time to notice it.
void DesktopSession::Click(int x, int y, int button)
{
    // Without --sync, which never returns when the pointer is there already.
    Input({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", std::to_string(button)});
}

// Returns 0 when no visible window has this title. The search only narrows the choice; the name is
// then compared exactly, and the first match is taken.
unsigned long DesktopSession::WindowId(const std::string& titleCp1252)
{
    const std::string title = quol::Cp1252ToUtf8(titleCp1252.c_str());
    std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", RegexFor(title)}));
    std::string id;
    while (ids >> id)
        if (Run({"xdotool", "getwindowname", id}) == title)
            return std::stoul(id);
    return 0;
}

// Gives the window's inner area on the screen, without the frame. When there is no such window the
// rectangle stays as constructed, so callers check Valid first.
ScreenRect DesktopSession::Window(const std::string& title)
{
    ScreenRect r;
    const unsigned long id = WindowId(title);
    if (!id)
        return r;
    // xwininfo's absolute position (xdotool's counts the frame twice under
    // a reparenting window manager).
    std::istringstream in(Run({"xwininfo", "-id", std::to_string(id)}));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = QString::fromStdString(line.substr(0, colon)).trimmed().toStdString();
        // A line like "Width: 400" gives 400, as atoi skips the blanks. Lines whose value is no
        // number do no harm, because their key is not among the four below.
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key == "Absolute upper-left X")
            r.x = value;
        else if (key == "Absolute upper-left Y")
            r.y = value;
        else if (key == "Width")
            r.w = value;
        else if (key == "Height")
            r.h = value;
    }
    return r;
}

// The position is given in the units of a dialog cx by cy large and scaled to the real window, so
// font and scale factor do not matter. With x = 50, cx = 200 and a window 400 wide at 100, the
// click goes to 100 + 50 * 400 / 200 = 200.
void DesktopSession::ClickDialog(const std::string& title, double x, double y, double cx, double cy)
{
    const ScreenRect r = Window(title);
    if (!r.Valid()) {
        ADD_FAILURE() << "no window \"" << title << "\" to click in";
        return;
    }
    Click(r.x + int(x * r.w / cx), r.y + int(y * r.h / cy));
}

void DesktopSession::ClickCloseBox(const std::string& title)
{
    const unsigned long id = WindowId(title);
    const ScreenRect r = Window(title);
    if (!id || !r.Valid()) {
        ADD_FAILURE() << "no window \"" << title << "\" to close";
        return;
    }
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom: the title bar
    // is the top extent; the close box is its rightmost button.
    const std::string extents = Run({"xprop", "-id", std::to_string(id), "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    const std::size_t eq = extents.find('=');
    // Without four numbers or without a top extent there is no title bar to aim at.
    if (eq == std::string::npos ||
        std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4 || top <= 0) {
        ADD_FAILURE() << "no title bar on \"" << title << "\": " << extents;
        return;
    }
    // Aims at the middle of a square button as high as the title bar, 2 pixels further left. With
    // r.x = 100, r.w = 300, right = 1 and top = 20 this is x = 389, 10 pixels above the inner
    // area.
    Click(r.x + r.w + right - top / 2 - 2, r.y - top / 2);
}

// Returns xprop's line unparsed, for the test to search for action names. It is empty when there
// is no such window.
std::string DesktopSession::AllowedActions(const std::string& title)
{
    const unsigned long id = WindowId(title);
    return id ? Run({"xprop", "-id", std::to_string(id), "_NET_WM_ALLOWED_ACTIONS"}) : std::string();
}

// Goes through Run and is therefore not remembered as input to the program. Only a missing window
// counts as a failure here.
void DesktopSession::Minimize(const std::string& title)
{
    if (const unsigned long id = WindowId(title))
        Run({"xdotool", "windowminimize", std::to_string(id)});
    else
        ADD_FAILURE() << "no window \"" << title << "\" to minimise";
}

// Returns the program's exit code, -1001 if it crashed, and -1000 if none was started or it is
// still running.
int DesktopSession::WaitForExit(int seconds)
{
    if (!m_program)
        return -1000;
    // waitForFinished also returns false for a process that had already ended, so the state
    // decides.
    if (!m_program->waitForFinished(seconds * 1000) && m_program->state() != QProcess::NotRunning) {
        Screenshot("still-running");
        ADD_FAILURE() << "the program did not end within " << seconds << " s";
        return -1000;
    }
    m_exited = true;
    return m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -1001;
}

// FindArea works on the screenshots, so a test that uses it should ask this first.
bool DesktopSession::CanScreenshot() { return !PillowPython().isEmpty(); }

// Finds the first area of a colour, given as 0xRRGGBB, from the top row down and from left to
// right. An empty rectangle after the time limit means that there was none.
ScreenRect DesktopSession::FindArea(unsigned rgb, int w, int h)
{
    // A window just shown may not be painted yet on a loaded machine: a few
    // screenshots before the area counts as missing.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Screenshot("find");
        char name[64];
        // Has to be built just as Screenshot names its file, with the step number it has just
        // raised. If no picture was made the image is empty, and the loops below do not run.
        std::snprintf(name, sizeof name, "%02d-find.png", m_step);
        const QImage image = QImage(Q(m_artifacts + "/" + name)).convertToFormat(QImage::Format_RGB32);
        auto is = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == rgb; };
        for (int y = 0; y + h <= image.height(); ++y)
            for (int x = 0; x + w <= image.width(); ++x) {
                // Only a pixel whose left and upper neighbours have another colour can be the
                // area's corner. This passes over the inside of larger areas.
                if (!is(x, y) || (x > 0 && is(x - 1, y)) || (y > 0 && is(x, y - 1)))
                    continue;
                // Tests the other corners and the centre instead of each pixel. Text elsewhere in
                // the area does not disturb the match, and an area larger than w by h can match as
                // well.
                if (is(x + w - 1, y) && is(x, y + h - 1) && is(x + w - 1, y + h - 1) && is(x + w / 2, y + h / 2))
                    return ScreenRect{x, y, w, h};
            }
        if (clock.elapsed() > kFindAreaMs)
            return ScreenRect{};
        QThread::msleep(200);
    }
}

// Does nothing without Pillow or a display, so pictures are no condition for a test. The step
// becomes part of the file name and must not contain a slash.
void DesktopSession::Screenshot(const std::string& step)
{
    const QString python = PillowPython();
    if (python.isEmpty() || m_display.empty())
        return;
    char name[64];
    // The number rises only when a picture is attempted, so the files sort in the order of the
    // steps: 01-active.png, 02-find.png.
    std::snprintf(name, sizeof name, "%02d-%s.png", ++m_step, step.c_str());
    const std::string path = m_artifacts + "/" + name;
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys\nfrom PIL import ImageGrab\nImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])"),
                     Q(m_display), Q(path)});
    p.waitForFinished(10000);
}
