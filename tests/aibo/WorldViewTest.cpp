// aibo_sim --view: the window follows the robot as commands arrive, shows the
// picture a program receives, and its latch buttons and "Zurücksetzen" act on
// the robot. Headless (offscreen) where that is enough; on a real X server
// (Xvfb, openbox, clicks through xdotool) for the window as shown.
#include "AiboTest.h"

#include "../../tools/aibo_sim/CameraPicture.h"
#include "TyxAibo.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

using namespace aibo_test;

extern char** environ;

namespace {

// One "ansicht" report of the window, read back from the console.
struct Report {
    // Millimetres and degrees, comparable with the whole numbers ModelPose reads.
    double x = 0, y = 0, heading = 0;
    // The same spot twice: inWindow indexes the saved picture of the window, onScreen counts from
    // the corner of the screen.
    QPoint inWindow, onScreen;
    // -1 means the report had no such line, which keeps it apart from a reported count of 0.
    int pathPoints = -1, commands = -1;
    std::string camera, sent;
    // Name to on/off state and screen position, the position being what a simulated mouse click
    // needs. The reset button is kept here too, with its state fixed at false.
    std::map<std::string, std::pair<bool, QPoint>> switches;
    std::string text;
};

// The search resumes one character after a hit, so overlapping hits count as well: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Asks the window for its report (and a picture of itself when file is given).
bool AskView(aibo_sim::StandInProcess& standIn, Report& r, const std::string& file = {})
{
    // The log keeps earlier reports, so the wait below is for one more end line than there was
    // before asking. Waiting for the mere presence of the line would succeed at once on a second
    // call and parse the old report.
    const std::size_t before = Count(standIn.Log(), "Ansicht: Ende");
    if (!standIn.Console(file.empty() ? "ansicht" : "ansicht " + file))
        return false;
    std::string log;
    // The lambda stores the log it has just counted, so the parsing below works on the very text
    // that met the condition.
    if (!Eventually([&] { return Count(log = standIn.Log(), "Ansicht: Ende") > before; }, 20.0))
        return false;
    r.text = log.substr(log.rfind("Ansicht: Roboter"));
    std::istringstream lines(r.text);
    std::string line;
    // A line is taken when sscanf fills all the fields of a pattern; a partial match falls through
    // to the next one. Widths such as %63s leave room for the terminating zero in their buffers.
    while (std::getline(lines, line)) {
        int wx, wy, sx, sy, n;
        char name[64], state[8], sum[16];
        if (std::sscanf(line.c_str(), "Ansicht: Roboter x=%lf y=%lf Richtung=%lf Fenster=%d,%d Bildschirm=%d,%d", &r.x,
                        &r.y, &r.heading, &wx, &wy, &sx, &sy) == 7) {
            r.inWindow = {wx, wy};
            r.onScreen = {sx, sy};
        } else if (std::sscanf(line.c_str(), "Ansicht: Weg %d Punkte", &n) == 1) {
            r.pathPoints = n;
        } else if (std::sscanf(line.c_str(), "Ansicht: Befehle %d", &n) == 1) {
            r.commands = n;
        } else if (std::sscanf(line.c_str(), "Ansicht: Kamerabild %15s", sum) == 1) {
            r.camera = sum;
        } else if (std::sscanf(line.c_str(), "Ansicht: gesendet Bild %d %15s", &n, sum) == 2) {
            // The picture's number has to be there for the match but is not kept.
            r.sent = sum;
        } else if (std::sscanf(line.c_str(), "Ansicht: Schalter %63s %7s Bildschirm=%d,%d", name, state, &sx, &sy) ==
                   4) {
            r.switches[name] = {std::string(state) == "an", QPoint(sx, sy)};
        } else if (std::sscanf(line.c_str(), "Ansicht: Schalter %63s Bildschirm=%d,%d", name, &sx, &sy) == 3) {
            // Form without a state, as for the reset button. On "Zuruecksetzen Bildschirm=640,700"
            // the pattern above reads "Bildsch" as the state, then fails on "irm=", returns 2 and
            // leaves the line to this one.
            r.switches[name] = {false, QPoint(sx, sy)};
        }
    }
    return true;
}

// The model's own pose, from the console's "status".
bool ModelPose(aibo_sim::StandInProcess& standIn, int& x, int& y, int& heading)
{
    // Same counting as in AskView, so that a pose printed by an earlier "status" is not mistaken
    // for the answer.
    const std::size_t before = Count(standIn.Log(), "Position (");
    standIn.Console("status");
    std::string log;
    if (!Eventually([&] { return Count(log = standIn.Log(), "Position (") > before; }))
        return false;
    // Reads from the last position in the log; anything but three whole numbers makes the call
    // fail.
    return std::sscanf(log.c_str() + log.rfind("Position ("), "Position (%d, %d) mm, Richtung %d", &x, &y, &heading) ==
           3;
}

// Checksum over the whole packet as eight lower-case hex digits, compared as text with the sums in
// the window's report.
std::string Hex(const TyxYuv10& packet)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  aibo_sim::PacketChecksum(reinterpret_cast<const unsigned char*>(&packet), sizeof packet));
    return text;
}

std::string TempFolder()
{
    // mkdtemp replaces the X's in this very string, so on success pattern holds the real folder
    // name. An empty result means failure, and removing the folder is up to the caller.
    std::string pattern = (std::filesystem::temp_directory_path() / "quol_view_XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// Walk and turn, then what the plan shows against the model: the body where
// the model says, the camera picture the program just received.
void CheckWalkAndTurn(aibo_sim::StandInProcess& standIn, const std::string& folder)
{
    // A failed ASSERT leaves this function but not the test that called it, so the caller's
    // remaining steps still run.
    TyxAiboTelemetry telemetry;
    TyxAiboRCode rcode;
    ASSERT_TRUE(telemetry.Connect(standIn.Ip()) && rcode.Connect(standIn.Ip()));
    Report start;
    ASSERT_TRUE(AskView(standIn, start));
    // The scenario needs a robot still at its starting pose; the expected numbers further down
    // count from here.
    EXPECT_DOUBLE_EQ(start.x, 0);
    EXPECT_DOUBLE_EQ(start.y, -1200);
    EXPECT_DOUBLE_EQ(start.heading, 90);

    // A quarter turn to the left, half a metre ahead, then an eighth back right.
    ASSERT_TRUE(rcode.SendCommandString("PLAY:ACTION:TURN:90"));
    ASSERT_TRUE(rcode.SendCommandString("PLAY:ACTION:WALK:0:500"));
    ASSERT_TRUE(rcode.SendCommandString("PLAY:ACTION:TURN:-45"));
    // Answered only once the commands before it are carried out; the camera asks on another connection.
    ASSERT_EQ(rcode.GetIntValue("Wait"), 0);
    auto packet = std::make_unique<TyxYuv10>();
    // Fetched before the window is asked, and no other picture is requested in between, so the
    // checksums compared below belong to this packet.
    ASSERT_TRUE(telemetry.GetImageYUV10(*packet));

    int mx = 0, my = 0, mh = 0;
    ASSERT_TRUE(ModelPose(standIn, mx, my, mh));
    // Heading 90 + 90 = 180 points along negative x, so the walk takes x from 0 to -500 and leaves
    // y at -1200. The last turn gives 180 - 45 = 135.
    EXPECT_EQ(mx, -500);
    EXPECT_EQ(my, -1200);
    EXPECT_EQ(mh, 135);
    Report moved;
    const std::string picture = folder + "/window.png";
    ASSERT_TRUE(AskView(standIn, moved, picture));
    // The model's pose arrives in whole millimetres while the window reports fractions, hence the
    // tolerance of 1.
    EXPECT_NEAR(moved.x, mx, 1.0) << moved.text;
    EXPECT_NEAR(moved.y, my, 1.0) << moved.text;
    EXPECT_NEAR(moved.heading, mh, 1e-9) << moved.text;
    EXPECT_EQ(moved.pathPoints, 2) << "start and the end of the walk; turns add none";
    // The "Wait" query sent in between does not count as a command.
    EXPECT_EQ(moved.commands, 3);
    // The plan's scale: half a metre to the left on the screen as well.
    const double pixelsPerMetre = 2.0 * (moved.inWindow.x() - start.inWindow.x()) / -1.0;
    // Half a metre to the left gives a negative difference, doubled for a whole metre and divided
    // by -1 to make it positive: from pixel 300 to 260 is 2 * -40 / -1 = 80.
    EXPECT_GT(pixelsPerMetre, 50);
    EXPECT_EQ(moved.inWindow.y(), start.inWindow.y());
    // The picture of the window has the robot's body there and no longer at the start.
    QImage shot(QString::fromStdString(picture));
    ASSERT_FALSE(shot.isNull()) << moved.text;
    // Exact colour of the robot's body, read at the position the window itself reported, so one
    // picture pixel has to be one window pixel.
    EXPECT_EQ(shot.pixelColor(moved.inWindow), QColor(60, 60, 72));
    EXPECT_NE(shot.pixelColor(start.inWindow), QColor(60, 60, 72));
    // The camera view is the packet the program just received, and is the one sent.
    EXPECT_EQ(moved.camera, Hex(*packet)) << moved.text;
    EXPECT_EQ(moved.sent, Hex(*packet)) << moved.text;

    // "Zurücksetzen" (here from the console, which the button posts) brings the robot back.
    ASSERT_TRUE(standIn.Console("reset"));
    Report back;
    // Asked right after "reset" without a wait, which relies on the console carrying out its lines
    // in order.
    ASSERT_TRUE(AskView(standIn, back));
    EXPECT_DOUBLE_EQ(back.x, 0);
    EXPECT_DOUBLE_EQ(back.y, -1200);
    EXPECT_DOUBLE_EQ(back.heading, 90);
    EXPECT_EQ(back.pathPoints, 1);
    ASSERT_TRUE(ModelPose(standIn, mx, my, mh));
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, -1200);
    EXPECT_EQ(mh, 90);
}

// A real X server with a window manager, for the time of a test.
class Desktop {
public:
    // Any step may fail and return early. m_display then stays empty, Up() is false, and the
    // destructor still clears away whatever was started.
    Desktop()
    {
        m_folder = TempFolder();
        int pipeFd[2];
        if (m_folder.empty() || ::pipe(pipeFd) != 0)
            return;
        // With -displayfd, Xvfb picks a free display number itself and writes it to descriptor 3,
        // where Spawn puts the pipe's write end. This process closes its own copy next; otherwise
        // the read below would never see the end of the pipe if Xvfb died.
        m_xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, pipeFd[1]);
        ::close(pipeFd[1]);
        std::string number;
        pollfd p{pipeFd[0], POLLIN, 0};
        char c = 0;
        // Collects digits up to the newline, so "99\n" becomes display ":99". Ten seconds of
        // silence or a closed pipe also end the loop.
        while (::poll(&p, 1, 10000) == 1 && ::read(pipeFd[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFd[0]);
        if (number.empty())
            return;
        m_display = ":" + number;
        m_openbox = Spawn({"openbox"}, {"DISPLAY=" + m_display}, -1);
        // A window manager sets this property on the root window once it is running. Windows
        // opened before that would not be managed by it.
        Eventually(
            [&] {
                return Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
            },
            10.0);
    }
    ~Desktop()
    {
        // The window manager goes before the server it is connected to, and waitpid collects each
        // process so no zombie remains. The test for pid > 0 matters because kill with -1 would
        // signal every process the user may signal.
        for (pid_t pid : {m_openbox, m_xvfb})
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        // Taking an error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    bool Up() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    const std::string& Folder() const { return m_folder; }
    // A command line on this display; its output lines.
    std::vector<std::string> Lines(const std::string& command) const
    {
        // The DISPLAY prefix holds for the first simple command of the line; one after a pipe or
        // semicolon would not get it.
        std::vector<std::string> lines;
        if (FILE* p = ::popen(("DISPLAY=" + m_display + " " + command).c_str(), "r")) {
            char buf[256];
            // Output lines longer than 255 characters arrive as several entries.
            while (std::fgets(buf, sizeof buf, p)) {
                std::string line = buf;
                while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                    line.pop_back();
                lines.push_back(line);
            }
            ::pclose(p);
        }
        return lines;
    }
    std::string Shell(const std::string& command) const
    {
        const std::vector<std::string> lines = Lines(command);
        // No output gives an empty string, which is how callers recognise that a window or
        // property is not there yet.
        return lines.empty() ? std::string() : lines[0];
    }

private:
    // Starts a program found through PATH and returns its pid, or -1. Its output goes to a file
    // named after it in m_folder, so the folder must exist first; fd3, unless negative, becomes
    // the child's descriptor 3.
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int fd3)
    {
        std::vector<std::string> a = args, e = env;
        // The inherited variables go behind the given ones, because a lookup normally takes the
        // first match and the DISPLAY passed in has to win.
        for (char** v = environ; *v; ++v)
            e.push_back(*v);
        // These arrays point into the strings of a and e, which must not change or grow until the
        // spawn is done.
        std::vector<char*> argv, envp;
        for (std::string& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : e)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (m_folder + "/" + args[0] + ".txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Has to follow the opening of descriptor 1, so that error output lands in the same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (fd3 >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::string m_folder, m_display;
    pid_t m_xvfb = -1, m_openbox = -1;
};

// The stand-in's window on the given display (empty: headless).
std::unique_ptr<aibo_sim::StandInProcess> StartWithView(const std::string& display, std::vector<std::string> args = {})
{
    args.push_back("--view");
    if (display.empty())
        return StartStandIn(args);
    // The child takes its environment from this process, whose own Qt stays offscreen.
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The child gets its copy of the environment when it is created, so both variables can be
    // changed back straight afterwards.
    auto standIn = StartStandIn(args);
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    return standIn;
}

} // namespace

TEST(AiboWorldView, ThePictureShownIsWhatAProgramDecodes)
{
    auto standIn = StartStandIn();
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    ASSERT_GE(aibo.UpdateImage(), 0);
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    auto packet = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(telemetry.GetImageYUV10(*packet));
    const QImage shown = aibo_sim::CameraPicture(reinterpret_cast<const unsigned char*>(packet.get()), sizeof *packet);
    ASSERT_EQ(shown.size(), QSize(aibo_sim::kCameraWidth, aibo_sim::kCameraHeight));
    // This picture and the packet come from two separate requests; they can match because nothing
    // moves the robot in between.
    TyxDIBitmap24 rgb = aibo.GetRGB24();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (y == shown.height() - 1 && x < 16)
                continue; // the robot object blacks these out itself
            const RGBTRIPLE p = rgb.GetP(x, y);
            // Adds one for each pixel that differs, so a failure reports a single total instead of
            // thousands of messages.
            differing += shown.pixelColor(x, y) != QColor(p.rgbtRed, p.rgbtGreen, p.rgbtBlue);
        }
    EXPECT_EQ(differing, 0);
    // Data shorter than a packet gives a null picture.
    EXPECT_TRUE(aibo_sim::CameraPicture(reinterpret_cast<const unsigned char*>(packet.get()), 1000).isNull());
}

TEST(AiboWorldView, HeadlessTheWindowFollowsWalkAndTurnAndResets)
{
    auto standIn = StartWithView("", {"--busy-ms", "0"});
    ASSERT_TRUE(standIn->Started());
    const std::string folder = TempFolder();
    CheckWalkAndTurn(*standIn, folder);
    // Reached even if the scenario stopped at a failed ASSERT, so the folder does not stay behind.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(AiboWorldView, TheLastTenCommandsAndTheLatchesFromTheConsole)
{
    auto standIn = StartWithView("");
    ASSERT_TRUE(standIn->Started());
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    // i % 9 + 1 runs from 1 to 9 and then 1 to 3, which makes twelve commands, two more than the
    // window lists.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(rcode.SendCommandString(("SET:Back_" + std::to_string(i % 9 + 1) + ":1").c_str()));
    ASSERT_TRUE(standIn->Console("touch Back_ON"));
    Report r;
    ASSERT_TRUE(AskView(*standIn, r));
    EXPECT_EQ(r.commands, 10);
    EXPECT_TRUE(r.switches["Back_ON"].first) << r.text;
    EXPECT_FALSE(r.switches["Head_ON"].first) << r.text;
    EXPECT_EQ(r.switches.size(), 13u) << "twelve latches and the reset button";
}

TEST(AiboWorldView, EndsCleanlyOnQuitAndOnSigterm)
{
    // 0 stands for the round that is ended by the console word instead of a signal.
    for (int sig : {0, SIGTERM}) {
        SCOPED_TRACE(sig ? "SIGTERM" : "quit");
        auto standIn = StartWithView("");
        ASSERT_TRUE(standIn->Started());
        Report r;
        ASSERT_TRUE(AskView(*standIn, r)); // the window is up
        if (!sig) {
            ASSERT_TRUE(standIn->Console("quit"));
        }
        int status = -1;
        ASSERT_TRUE(standIn->SignalAndWait(sig, 10000, status)) << standIn->Log();
        // WIFEXITED is false for a process killed by a signal, so a SIGTERM that is not handled
        // fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(standIn->Log().find("AIBO-Ersatz beendet."), std::string::npos) << standIn->Log();
    }
}

TEST(AiboWorldView, WithoutADisplayViewSaysSoAndTheConsoleStandInNeedsNone)
{
    // Copied into strings, since a pointer from getenv may not outlive the changes to the
    // environment below.
    const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    // Both children are created while neither variable is set; the values are put back before
    // anything is checked.
    aibo_sim::StandInProcess viewing(QUOL_PROGRAM_DIR "/aibo_sim", {"--view"});
    aibo_sim::StandInProcess console(QUOL_PROGRAM_DIR "/aibo_sim", {});
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (!savedDisplay.empty())
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    EXPECT_FALSE(viewing.Started());
    EXPECT_NE(viewing.Error().find("Keine Anzeige fuer --view"), std::string::npos) << viewing.Error();
    EXPECT_TRUE(console.Started()) << console.Error();
}

TEST(AiboWorldViewOnXServer, WalkTurnCameraAndAClickedLatch)
{
    if (!OnPath("Xvfb") || !OnPath("openbox") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb, openbox or xdotool missing";
    Desktop desktop;
    ASSERT_TRUE(desktop.Up());
    auto standIn = StartWithView(desktop.Display(), {"--busy-ms", "0"});
    ASSERT_TRUE(standIn->Started());
    // Mapped by the window manager before anything is read from it.
    ASSERT_TRUE(Eventually(
        [&] { return !desktop.Shell("xdotool search --onlyvisible --name 'AIBO-Ersatz' 2>/dev/null").empty(); }, 20.0))
        << standIn->Log();
    CheckWalkAndTurn(*standIn, desktop.Folder());

    // A real click on a latch: the program's touch sensor reports it.
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    EXPECT_FALSE(aibo.GetTouchBack());
    Report r;
    ASSERT_TRUE(AskView(*standIn, r));
    // The window reports this position itself, so it holds wherever the window manager has placed
    // the window.
    const QPoint at = r.switches["Back_ON"].second;
    ASSERT_EQ(std::system(("DISPLAY=" + desktop.Display() + " xdotool mousemove " + std::to_string(at.x()) + " " +
                           std::to_string(at.y()) + " click 1")
                              .c_str()),
              0);
    // xdotool returns once the click is sent, not when it has taken effect. The log line shows
    // that it has, and only then is the touch sensor asked.
    EXPECT_TRUE(Eventually([&] { return standIn->Log().find("Beruehrt: Back_ON = 1") != std::string::npos; }, 10.0))
        << standIn->Log();
    EXPECT_TRUE(aibo.GetTouchBack());
    ASSERT_TRUE(AskView(*standIn, r));
    EXPECT_TRUE(r.switches["Back_ON"].first) << r.text;

    // And the button "Zurücksetzen", clicked, after another walk.
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    ASSERT_TRUE(rcode.SendCommandString("PLAY:ACTION:WALK:0:300"));
    // Still the position from the last report; the window has not been moved since.
    const QPoint reset = r.switches["Zuruecksetzen"].second;
    ASSERT_EQ(std::system(("DISPLAY=" + desktop.Display() + " xdotool mousemove " + std::to_string(reset.x()) + " " +
                           std::to_string(reset.y()) + " click 1")
                              .c_str()),
              0);
    EXPECT_TRUE(Eventually([&] { return standIn->Log().find("Zurueckgesetzt") != std::string::npos; }, 10.0));
    int x = 0, y = 0, heading = 0;
    ASSERT_TRUE(ModelPose(*standIn, x, y, heading));
    EXPECT_EQ(x, 0);
    // Facing 90, the walk of 300 leads to y = -1200 + 300 = -900, so -1200 shows that the click
    // took effect.
    EXPECT_EQ(y, -1200);
    EXPECT_EQ(heading, 90);

    // Closed by the window manager (Alt+F4) with a program still connected: the stand-in ends, code 0.
    const std::vector<std::string> windows =
        desktop.Lines("xdotool search --onlyvisible --name '^AIBO-Ersatz' 2>/dev/null");
    ASSERT_FALSE(windows.empty());
    ASSERT_TRUE(Eventually(
        [&] {
            // More than one window can match the name, so each is activated in turn and any of
            // them may end up active. Activation takes a moment, hence the pause and the repeated
            // tries.
            for (const std::string& window : windows)
                desktop.Shell("xdotool windowactivate " + window + " >/dev/null 2>&1");
            ::usleep(100000);
            const std::string active = desktop.Shell("xdotool getactivewindow 2>/dev/null");
            return std::find(windows.begin(), windows.end(), active) != windows.end();
        },
        20.0))
        << desktop.Shell("xdotool getactivewindow getwindowname 2>&1");
    // The keys go to whichever window has the focus, which is why the wait above comes first.
    desktop.Shell("xdotool key alt+F4");
    int status = -1;
    ASSERT_TRUE(standIn->SignalAndWait(0, 10000, status)) << standIn->Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(standIn->Log().find("AIBO-Ersatz beendet."), std::string::npos);
}
