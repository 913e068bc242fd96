// Every fault mode of the stand-in at the level a student uses: TyxAibo in a
// program under the real shell, and the remote-control dialog. Each call
// returns within its bound with its failure result, the frame keeps handling
// events meanwhile (a timer ticks), and closing the frame during a robot wait
// ends the program normally.
#include "AiboTest.h"
#include "RobotTestSupport.h"

#include "TyxAibo.h"
#include "TyxAiboRemote.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMainWindow>
#include <QTimer>

#include <csignal>
#include <fstream>

using namespace aibo_test;
using namespace robot_test;

namespace {

struct Fault {
    const char* name;
    std::vector<std::string> args;
    bool connects;
    double connectMax; // seconds
    // Only when it connects:
    double updateMax = 0;
    bool newImage = false;
    int battery = 0; // GetBatteryRest
    bool busy = false; // IsBusy
    double disconnectMax = 0;
    double queryMax = 1.0; // IsBusy, GetBatteryRest, the head pitch of the panel's distance lines
    // The robot answers "busy" for ever: the disconnect waits until it stops
    // answering (the stand-in is ended first).
    bool staysBusy = false;
};

// Three value requests that are never answered, each after the reply
// time-out of one to two seconds.
constexpr double kUnansweredQueriesMax = 3 * 2.0 * kTimeScale + 0.5;
// The longest UpdateImage, with room for a loaded machine.
constexpr double kUpdateMax = static_cast<int>(TyxAibo::kUpdateImageMs) / 1000.0 * kTimeScale + 0.5;

// A value request that is never answered to its end: the first costs the
// whole reply limit, the two further attempts end at the first wrong byte
// of the echo (one drip apart).
constexpr double kDripQueryMax = (static_cast<int>(TyxAiboRCode::kReplyMs) / 1000.0 + 4.0) * kTimeScale + 0.5;

const std::vector<Fault>& Faults()
{
    static const std::vector<Fault> faults = {
        {"none", {}, true, 2.0, 1.0, true, 87, false, 2.0},
        {"refuse", {"--fault", "refuse"}, false, 1.0},
        {"close_on_accept", {"--fault", "close-on-accept"}, false, 1.0},
        {"greeting_name_0", {"--fault", "greeting-name:0"}, false, 1.0},
        {"greeting_name_7", {"--fault", "greeting-name:7"}, false, 1.0},
        {"greeting_version", {"--fault", "greeting-version"}, false, 1.0},
        {"greeting_level", {"--fault", "greeting-level"}, false, 1.0},
        {"version_250", {"--fault", "version-250"}, false, 1.5},
        {"silent", {"--fault", "silent"}, false, 3.0},
        {"bad_echo", {"--fault", "bad-echo"}, true, 2.0, 1.0, true, -1, false, 2.0},
        {"value_70000", {"--fault", "value-70000"}, true, 2.0, 1.0, true, 4464, true, 2.0, 1.0, true},
        {"image_empty", {"--fault", "image-empty"}, true, 2.0, 2.0, false, 87, false, 2.0},
        {"image_empty_3", {"--fault", "image-empty:3"}, true, 2.0, 1.0, true, 87, false, 2.0},
        {"image_too_long", {"--fault", "image-too-long"}, true, 2.0, 3.0, false, 87, false, 2.0},
        {"image_negative", {"--fault", "image-negative"}, true, 2.0, 3.0, false, 87, false, 2.0},
        {"image_short", {"--fault", "image-short"}, true, 2.0, 3.0, false, 87, false, 2.0},
        {"image_cut", {"--fault", "image-cut"}, true, 2.0, 1.0, false, 87, false, 2.0},
        {"image_silent", {"--fault", "image-silent"}, true, 2.0, 3.0, false, 87, false, 2.0},
        {"trickle", {"--fault", "trickle", "--trickle-ms", ScaledMs(900)}, false, 3.0},
        {"junk", {"--fault", "junk"}, true, 2.0, 1.0, true, 87, false, 2.0},
        // The echo, then digits without end: 127 of them saturate the value
        // (IsBusy reads -1), later requests find digits where the echo belongs.
        {"flood", {"--fault", "flood"}, true, 2.0, 1.0, true, -1, false, 2.0},
        {"drip", {"--fault", "drip", "--trickle-ms", ScaledMs(900)}, true, 2.0, 1.0, true, -1, false, kDripQueryMax,
         kDripQueryMax},
        // Bytes a few milliseconds apart, each wait shorter than the frame's
        // slice: the frame must still get its turns. The camera packet does
        // not arrive within the reply time-out.
        {"drip_fast", {"--fault", "drip", "--trickle-ms", "5"}, true, 2.0, 1.0, true, -1, false, 2.0, 2.0},
        {"trickle_fast", {"--fault", "trickle", "--trickle-ms", "1"}, true, 2.0, 3.0, false, 87, false, 2.0},
        // The right echo, then letters without end and without the zero byte: no value.
        {"value_junk", {"--fault", "value-junk"}, true, 2.0, 1.0, true, -1, false, 2.0},
        // Stops reading at the first motion (Stand): the commands still fit into
        // the buffers, the disconnect's value requests go unanswered.
        {"stop_reading", {"--fault", "stop-reading"}, true, 2.0, 1.0, true, 87, false, kUnansweredQueriesMax},
        // "No image" after 0.95 s (on the tests' scale) each time: the call ends at its bound.
        {"image_empty_slow", {"--fault", "image-empty-slow:" + ScaledMs(950)}, true, 2.0, kUpdateMax, false, 87,
         false, 2.0},
        // 1000-byte pieces 30 ms apart (on the tests' scale): slow, but an image.
        {"image_slow", {"--fault", "image-slow:" + ScaledMs(30)}, true, 2.0, kUpdateMax, true, 87, false, 2.0},
    };
    return faults;
}

std::string FaultName(const testing::TestParamInfo<Fault>& info) { return info.param.name; }
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

// Counts the ticks of a 20 ms timer, which fire only while events are handled.
class Ticker {
public:
    Ticker()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(20);
    }
    int Ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Seconds this thread has run or stood ready to run (/proc's schedstat), or
// -1 where the kernel does not tell.
double BusySeconds()
{
    std::ifstream in("/proc/thread-self/schedstat");
    long long running = 0, ready = 0;
    if (!(in >> running >> ready))
        return -1;
    return double(running + ready) / 1e9;
}

// Runs call, checks its time bound and, for a call that waits, that the
// timer ticked meanwhile. Waiting is the time the thread was blocked: a call
// that spent its time computing (a loaded machine, the sanitizers) or queued
// for a processor has handled no event without having waited.
template <class Call>
auto Timed(const Ticker& ticker, const std::string& what, double maxSeconds, Call call)
{
    const int before = ticker.Ticks();
    const double busyBefore = BusySeconds();
    Stopwatch watch;
    auto result = call();
    const double seconds = watch.Seconds();
    const double busyAfter = BusySeconds();
    const double waited = busyBefore < 0 || busyAfter < 0 ? seconds : seconds - (busyAfter - busyBefore);
    EXPECT_LT(seconds, maxSeconds) << what;
    if (waited > 0.3) {
        EXPECT_GT(ticker.Ticks(), before) << what << ": no event handled during " << seconds << " s, " << waited
                                          << " s of it waiting";
    }
    return result;
}

// An answer that lets polls pass until ready() says the program is inside
// the wait of interest; the frame is closed at the next poll.
void CloseFrameDuring(ScriptedUser& user, std::function<bool()> ready)
{
    ScriptedUser::Answer marker;
    marker.what = "wait for the robot call";
    marker.applies = [ready](const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Poll && ready(); };
    marker.play = [](ScriptedUser&, const ScriptedUser::WaitState&) {};
    marker.strict = false;
    user.Add(marker);
    user.CloseFrame(true);
}

class AiboFaults : public testing::TestWithParam<Fault> {};

TEST_P(AiboFaults, EveryCallReturnsInTimeWithItsFailureResultWhileTheFrameLives)
{
    const Fault& f = GetParam();
    auto standIn = StartStandIn(f.args);
    ASSERT_TRUE(standIn->Started());
    ScriptedUser user;
    if (!f.connects)
        user.Box(quol::kAnswerOk);
    RunWith(user, [&](LessonApplication&) {
        Ticker ticker;
        TyxAibo aibo;
        const bool connected =
            Timed(ticker, "Connect", f.connectMax, [&] { return aibo.Connect(standIn->Address().c_str()); });
        EXPECT_EQ(connected, f.connects);
        if (!connected) {
            ReportErrors quiet(0);
            EXPECT_EQ(aibo.UpdateImage(), -1);
            return;
        }
        EXPECT_EQ(Timed(ticker, "UpdateImage", f.updateMax, [&] { return aibo.UpdateImage(); }), 0);
        EXPECT_EQ(aibo.IsNewImage(), f.newImage);
        EXPECT_EQ(Timed(ticker, "UpdateImage again", f.updateMax, [&] { return aibo.UpdateImage(); }), 1);
        EXPECT_EQ(Timed(ticker, "IsBusy", f.queryMax, [&] { return aibo.IsBusy(); }), f.busy);
        EXPECT_EQ(Timed(ticker, "GetBatteryRest", f.queryMax, [&] { return aibo.GetBatteryRest(); }), f.battery);
        EXPECT_TRUE(Timed(ticker, "Stand", 0.5, [&] { return aibo.Stand(); }));
        if (f.staysBusy)
            standIn->Kill();
        EXPECT_EQ(Timed(ticker, "Disconnect", f.disconnectMax, [&] { return aibo.Disconnect(); }), !f.staysBusy);
    });
    ASSERT_EQ(user.Boxes().size(), f.connects ? 0u : 1u) << (user.Boxes().empty() ? "" : user.Boxes()[0].text);
    if (!f.connects) {
        EXPECT_EQ(user.Boxes()[0].text, "Verbindung zu AIBO konnte nicht hergestellt werden!");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AiboFaults, testing::ValuesIn(Faults()), FaultName);

// The modes whose timing is the fault, again with the stand-in's window open
// (offscreen): the window must not change what the program sees or when.
std::vector<Fault> WithView()
{
    std::vector<Fault> faults;
    for (const Fault& f : Faults())
        for (const char* timed : {"none", "silent", "trickle", "flood", "drip", "drip_fast", "trickle_fast"})
            if (std::string(f.name) == timed) {
                faults.push_back(f);
                faults.back().args.push_back("--view");
            }
    return faults;
}
INSTANTIATE_TEST_SUITE_P(TableWithView, AiboFaults, testing::ValuesIn(WithView()), FaultName);

QWidget* Control(QWidget* dialog, int id) { return dialog->findChild<QWidget*>(QString::number(id)); }

// Clicks a panel button and checks the time the command took.
void TimedClick(const Ticker& ticker, QWidget* dialog, int id, double maxSeconds)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    Timed(ticker, "button " + std::to_string(id), maxSeconds, [&] {
        button->click();
        return 0;
    });
}

ScriptedUser::Answer InDialog(const char* name, std::function<void(QWidget*)> act)
{
    ScriptedUser::Answer a;
    a.what = std::string("dialog ") + name;
    a.applies = [name](const ScriptedUser::WaitState& s) {
        return s.point == quol::WaitPoint::Modal && s.modal && s.modal->objectName() == QLatin1String(name);
    };
    a.play = [act](ScriptedUser&, const ScriptedUser::WaitState& s) { act(s.modal); };
    return a;
}

class AiboRemoteFaults : public testing::TestWithParam<Fault> {};

TEST_P(AiboRemoteFaults, ThePanelAnswersInTimeAndMarksAStaleImage)
{
    const Fault& f = GetParam();
    TempFolder tmp;
    auto standIn = StartStandIn(f.args);
    ASSERT_TRUE(standIn->Started());
    std::unique_ptr<Ticker> ticker;
    std::string title;
    ScriptedUser user;
    user.Add(InDialog("AIBO_IP", [](QWidget* d) { qobject_cast<QAbstractButton*>(Control(d, 1))->click(); }));
    if (f.connects) {
        user.Add(InDialog("AIBOREMOTE", [&](QWidget* d) {
            TimedClick(*ticker, d, 1042, f.updateMax + 0.5); // Update Image
            for (QMdiSubWindow* w : ScriptedUser::Frame()->findChild<QMdiArea*>()->subWindowList())
                title = w->windowTitle().toStdString();
            TimedClick(*ticker, d, 1087, f.queryMax); // distance lines: asks for the head pitch
            TimedClick(*ticker, d, 1043, 0.5); // Walk
            if (f.staysBusy)
                standIn->Kill();
            TimedClick(*ticker, d, 1, f.disconnectMax); // Aufnahme Stop: disconnects
        }));
    } else {
        user.Box(quol::kAnswerOk);
    }
    bool started = !f.connects;
    RunWith(user, [&](LessonApplication&) {
        ticker = std::make_unique<Ticker>();
        TyxAiboRemote remote;
        started = Timed(*ticker, "Start", f.connects ? 60.0 : f.connectMax + 0.5, [&] {
            return remote.Start(standIn->Address().c_str(), tmp.Path("fern.pro").c_str());
        });
        ticker.reset();
    });
    EXPECT_EQ(started, f.connects);
    if (f.connects) {
        EXPECT_EQ(title, f.newImage ? "RGB Nr. 0" : "RGB Nr. 0 (kein neues Bild)");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AiboRemoteFaults, testing::ValuesIn(Faults()), FaultName);

// Closing the frame inside the wait each fault makes the robot object do.
struct Wait {
    const char* name;
    std::vector<std::string> args;
    const char* call; // what is under way when the frame is closed
    bool stopRobot = false; // the robot stops answering after the connect
};

void PrintTo(const Wait& w, std::ostream* out) { *out << w.name; }

class AiboFrameClosed : public testing::TestWithParam<Wait> {};

TEST_P(AiboFrameClosed, DuringARobotWaitEndsTheProgramWithCodeZero)
{
    const Wait& w = GetParam();
    auto standIn = StartStandIn(w.args);
    ASSERT_TRUE(standIn->Started());
    const std::string call = w.call;
    bool inside = false;
    bool after = false;
    ScriptedUser user;
    CloseFrameDuring(user, [&] { return inside; });
    Stopwatch watch;
    const int code = user.Run([&](LessonApplication&) {
        TyxAibo aibo;
        if (call != "Connect") {
            ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
        }
        if (w.stopRobot) {
            ASSERT_TRUE(StopProcess(standIn->Pid()));
        }
        if (call == "Commands") {
            ASSERT_TRUE(aibo.Stand()); // the stand-in stops reading here
        }
        inside = true;
        if (call == "Connect")
            aibo.Connect(standIn->Address().c_str());
        else if (call == "UpdateImage")
            aibo.UpdateImage();
        else if (call == "GetBatteryRest")
            aibo.GetBatteryRest();
        else if (call == "WaitForAibo")
            aibo.WaitForAibo();
        else if (call == "Commands") // until the robot's buffers are full
            while (aibo.MoveHead(0, 0, 0)) {
            }
        after = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(user.Ok()) << user.Report();
    EXPECT_FALSE(after) << "the program went on after its frame was closed";
    // The robot object's destructor (lights off, lying down) does not wait.
    EXPECT_LT(watch.Seconds(), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Table, AiboFrameClosed,
                         testing::Values(Wait{"silent_connect", {"--fault", "silent"}, "Connect"},
                                         Wait{"trickle_connect", {"--fault", "trickle"}, "Connect"},
                                         Wait{"settling_after_connect", {}, "Connect"},
                                         Wait{"image_silent", {"--fault", "image-silent"}, "UpdateImage"},
                                         Wait{"image_empty", {"--fault", "image-empty"}, "UpdateImage"},
                                         Wait{"sensor_of_a_stopped_robot", {}, "GetBatteryRest", true},
                                         Wait{"value_70000", {"--fault", "value-70000"}, "WaitForAibo"},
                                         Wait{"stop_reading", {"--fault", "stop-reading"}, "Commands"}),
                         [](const testing::TestParamInfo<Wait>& info) { return std::string(info.param.name); });

} // namespace
