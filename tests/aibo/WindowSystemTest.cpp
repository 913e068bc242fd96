// On a real X server (Xvfb with openbox): a robot program is closed with
// Alt+F4, a real key press the window manager turns into a close request,
// while it waits for a robot that stays busy, and while it is idle with a
// global robot object still connected. The program must end with exit code 0
// at once. Skipped where Xvfb, openbox, xdotool or xprop are missing. The idle case
// also through the program's own close path, without a window system.
#include "AiboTest.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

extern char** environ;

namespace {

// A child process with extra environment variables; output into a file.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output,
          int extraFd = -1)
    {
        std::vector<std::string> envs = env;
        for (char** e = environ; *e; ++e)
            envs.push_back(*e);
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (std::string& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : envs)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (extraFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    // The exit status within timeoutSeconds, or -1000 when it is still running.
    int Wait(double timeoutSeconds)
    {
        aibo_test::Stopwatch watch;
        while (watch.Seconds() < timeoutSeconds) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            ::poll(nullptr, 0, 20);
        }
        return -1000;
    }

private:
    pid_t m_pid = -1;
};

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command line and returns its first output line.
std::string Output(const std::string& command)
{
    std::string line;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p))
            line = buf;
        ::pclose(p);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Runs a shell command line and returns all its output.
std::string Everything(const std::string& command)
{
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        ::pclose(p);
    }
    return text;
}

// A program closed by the window manager (Alt+F4): the robot program's mode,
// what it prints once it is where the close must come, and what it must
// never print.
struct Closing {
    const char* name;
    const char* mode;
    const char* ready;
    const char* never;
};

void PrintTo(const Closing& c, std::ostream* out) { *out << c.name; }

class AiboWindowSystem : public testing::TestWithParam<Closing> {};

TEST_P(AiboWindowSystem, AltF4EndsTheProgramWithCodeZeroAtOnce)
{
    const Closing& k = GetParam();
    if (!aibo_test::OnPath("Xvfb") || !aibo_test::OnPath("openbox") || !aibo_test::OnPath("xdotool") ||
        !aibo_test::OnPath("xprop"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool or xprop missing";
    char dir[] = "/tmp/quol_x11_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string folder = dir;

    // Xvfb picks a free display and writes its number to the pipe; the
    // window manager is up once it has announced itself on the root window.
    // On a loaded machine that can take a while, and beside other servers
    // starting at the same moment a display can refuse openbox: then a new
    // server and window manager are started.
    std::unique_ptr<Child> xvfb, openbox;
    std::string display;
    bool managed = false;
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
        openbox.reset();
        xvfb.reset();
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        xvfb = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, folder + "/xvfb.txt", pipeFd[1]);
        ::close(pipeFd[1]);
        ASSERT_TRUE(xvfb->Started());
        std::string number;
        pollfd p{pipeFd[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) == 1 && ::read(pipeFd[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFd[0]);
        if (number.empty())
            continue;
        display = "DISPLAY=:" + number;
        openbox = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                          std::vector<std::string>{display}, folder + "/openbox.txt");
        ASSERT_TRUE(openbox->Started());
        bool gone = false;
        managed = aibo_test::Eventually(
            [&] {
                gone = !openbox->Running();
                return gone || Output(display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                                       .find("window id") != std::string::npos;
            },
            20.0) && !gone;
    }
    ASSERT_TRUE(managed) << "no X server with openbox: " << FileText(folder + "/xvfb.txt")
                         << FileText(folder + "/openbox.txt");
    // The first key from xdotool's keyboard changes the server's key map, and
    // openbox then drops and takes again its key bindings: an Alt+F4 in that
    // moment reaches the frame as a plain key. One key before the program
    // starts, with no window to get it, lets that happen first; openbox reads
    // its events in order, so it has taken its bindings again before it
    // manages the frame.
    ASSERT_EQ(std::system((display + " xdotool key shift").c_str()), 0);
    const std::string out = folder + "/program.txt";
    Child program({QUOL_PROGRAM_DIR "/aibo_longrun", k.mode},
                  {display, "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=detect_leaks=0"}, out);
    ASSERT_TRUE(program.Started());

    // Once the program is where the close must come, its frame gets Alt+F4.
    ASSERT_TRUE(aibo_test::Eventually([&] { return FileText(out).find(k.ready) != std::string::npos; }, 20.0))
        << FileText(out);
    std::string window;
    ASSERT_TRUE(aibo_test::Eventually(
        [&] {
            window = Output(display + " xdotool search --name 'Quol - Klassenbibliothek' 2>/dev/null");
            return !window.empty();
        },
        10.0));
    // Activated (asked again until the window manager has done it: a busy
    // machine can lose the first request), then Alt+F4.
    ASSERT_TRUE(aibo_test::Eventually(
        [&] {
            std::system((display + " xdotool windowactivate " + window + " >/dev/null 2>&1").c_str());
            ::usleep(100000);
            return Output(display + " xdotool getactivewindow 2>/dev/null") == window;
        },
        20.0));
    aibo_test::Stopwatch watch;
    ASSERT_EQ(std::system((display + " xdotool key alt+F4").c_str()), 0);
    // WaitForAibo on a robot that stays busy would never end by itself.
    const int code = program.Wait(10.0);
    std::string why;
    if (code == -1000) {
        // Where the program is instead of ending, and what the window system shows.
        const std::string pid = std::to_string(program.Pid());
        why = "active " + Output(display + " xdotool getactivewindow 2>&1") + ", frame " +
              Output(display + " xdotool search --name 'Quol - Klassenbibliothek' 2>&1") + ", focus " +
              Output(display + " xdotool getwindowfocus 2>&1") + "\n" +
              Everything("gdb -p " + pid + " -batch -nx -ex 'thread apply all bt 25' 2>&1");
    }
    EXPECT_EQ(code, 0) << FileText(out) << why;
    EXPECT_EQ(FileText(out).find(k.never), std::string::npos) << FileText(out);
    EXPECT_LT(watch.Seconds(), 5.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Close, AiboWindowSystem,
    testing::Values(
        // During WaitForAibo on a robot that stays busy: the wait does not run to its end.
        Closing{"during_wait_for_aibo", "--busy-wait", "wartet", "zu Ende gewartet"},
        // The program idle, its global robot object still connected to a robot
        // that stays busy: the object goes without waiting for the robot.
        Closing{"global_robot_object_connected", "--global-busy", "verbunden", "FEHLER"},
        // ... or in the middle of a replay: it shows no comparison list (without
        // the application that crashed).
        Closing{"global_robot_object_replaying", "--global-replay", "wiedergabe", "FEHLER"}),
    [](const testing::TestParamInfo<Closing>& info) { return std::string(info.param.name); });

// The same endings without a window system: the frame closed by the
// program's own close path (an answer file's "close frame") while it is idle.
class AiboProgramEnd : public testing::TestWithParam<Closing> {};

TEST_P(AiboProgramEnd, AGlobalRobotObjectLetsTheEndedProgramGoAtOnce)
{
    const Closing& k = GetParam();
    char dir[] = "/tmp/quol_end_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string folder = dir;
    {
        std::ofstream answers(folder + "/answers.txt");
        answers << "close frame\n";
    }
    const std::string out = folder + "/program.txt";
    aibo_test::Stopwatch watch;
    Child program({QUOL_PROGRAM_DIR "/aibo_longrun", k.mode, "--answers", folder + "/answers.txt"},
                  {"QT_QPA_PLATFORM=offscreen", "LSAN_OPTIONS=detect_leaks=0"}, out);
    ASSERT_TRUE(program.Started());
    const int code = program.Wait(30.0);
    EXPECT_EQ(code, 0) << FileText(out);
    EXPECT_NE(FileText(out).find(k.ready), std::string::npos) << FileText(out);
    EXPECT_EQ(FileText(out).find(k.never), std::string::npos) << FileText(out);
    // Connecting takes about half a second; waiting for the busy robot would
    // never end.
    EXPECT_LT(watch.Seconds(), 8.0) << FileText(out);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Close, AiboProgramEnd,
    testing::Values(Closing{"global_robot_object_connected", "--global-busy", "verbunden", "FEHLER"},
                    Closing{"global_robot_object_replaying", "--global-replay", "wiedergabe", "FEHLER"}),
    [](const testing::TestParamInfo<Closing>& info) { return std::string(info.param.name); });

} // namespace
