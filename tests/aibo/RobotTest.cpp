// TyxAibo against the robot stand-in: the texts each command sends, argument
// and connection checks, sensors, recording of a run and its replay.
#include "AiboTest.h"
#include "RobotTestSupport.h"
#include "Unattended.h"

#include "TyxAibo.h"

#include <QTimer>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace aibo_test;
using namespace robot_test;

namespace {

// A robot object connected to a stand-in of its own.
struct Robot {
    // A constructor cannot use ASSERT_*, so the outcome is left in connected, and a test asserts
    // it before it uses aibo.
    explicit Robot(const std::vector<std::string>& args = {}) : standIn(StartStandIn(args))
    {
        connected = standIn->Started() && aibo.Connect(standIn->Address().c_str());
        // The stand-in shows what it receives a little later: let the texts
        // of the connect arrive before anything is counted.
        if (connected) {
            // 14 is the number of texts one Connect sends, as
            // ConnectSwitchesJointsOnAndResetsEveryTouchLatch lists them. Without this wait a late
            // connect text would be counted as sent by the first action.
            EXPECT_TRUE(Eventually([&] { return Commands(*standIn).size() >= 14; })) << standIn->Log();
        }
    }

    // The texts sent by action, bounded by a marker text sent after it.
    std::vector<std::string> SentBy(const std::function<void()>& action)
    {
        // Valid as a starting index because nothing sent earlier is still under way: the
        // constructor waited for the connect texts, and each previous call waited for its marker.
        const std::size_t before = Commands(*standIn).size();
        action();
        // The number makes each marker unique. With a fixed text, an action that sends nothing
        // would find the marker of the previous call at the end and return before its own marker
        // arrived.
        const std::string mark = "MARK " + std::to_string(++marks);
        EXPECT_TRUE(aibo.SendCommandString(mark.c_str()));
        std::vector<std::string> all;
        const bool seen = Eventually([&] {
            all = Commands(*standIn);
            // The marker is sent after the action, so once it is the last text, the texts of the
            // action stand between before and it.
            return !all.empty() && all.back() == mark;
        });
        EXPECT_TRUE(seen) << "the stand-in never showed " << mark << ":\n" << standIn->Log();
        // At least the marker must have been added, or the range below would end before it begins.
        // With before = 14 and three texts sent, all holds 18 entries and the entries 14 to 16 are
        // returned.
        if (!seen || all.size() < before + 1)
            return {};
        return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end() - 1);
    }

    // Declared before aibo and so destroyed after it: the destructor of aibo still finds the
    // process it may have to talk to.
    std::unique_ptr<aibo_sim::StandInProcess> standIn;
    TyxAibo aibo;
    bool connected = false;
    int marks = 0;
};

using Texts = std::vector<std::string>;

// Lower and upper bound of the handshake test are built from this, so they follow a change of the
// time-out.
constexpr double kConnectSeconds = static_cast<int>(TyxAiboConnection::kConnectTimeoutMs) / 1000.0;

} // namespace

TEST(Aibo, ConnectSwitchesJointsOnAndResetsEveryTouchLatch)
{
    auto standIn = StartStandIn();
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    // The order counts as well, since the whole list is compared: joints first, then one reset for
    // each touch latch.
    const Texts expected = {"SET:joints:1",   "AP_DIM:joints:3", "SET:Head_ON:0",  "SET:Head_Pat:0",
                            "SET:Head_Hit:0", "SET:Back_ON:0",   "SET:Jaw_ON:0",   "SET:LFLeg_ON:0",
                            "SET:RFLeg_ON:0", "SET:LRLeg_ON:0",  "SET:RRLeg_ON:0", "SET:RTail_ON:0",
                            "SET:CTail_ON:0", "SET:LTail_ON:0"};
    // Waits for at least the expected number, not for equality, so that a surplus text which has
    // arrived shows up in the comparison below.
    EXPECT_TRUE(Eventually([&] { return Commands(*standIn).size() >= expected.size(); })) << standIn->Log();
    EXPECT_EQ(Commands(*standIn), expected);
}

TEST(Aibo, EveryCommandSendsItsTexts)
{
    Robot robot;
    ASSERT_TRUE(robot.connected) << robot.standIn->Log();
    TyxAibo& a = robot.aibo;
    struct Case {
        const char* what;
        std::function<bool()> call;
        Texts texts;
    };
    // The cases share one connection and run in this order, so Quit must leave it usable for those
    // after it. Walk sends ten times its argument (5 becomes 50). Kick and MoveHead are called
    // with limits of their ranges, which must still be accepted. The first argument of BackLights
    // appears at Back_3, so the order of the arguments is not that of the light numbers.
    const std::vector<Case> cases = {
        {"Stand", [&] { return a.Stand(); }, {"PLAY:ACTION:STAND"}},
        {"Sit", [&] { return a.Sit(); }, {"PLAY:ACTION:SIT"}},
        {"Lie", [&] { return a.Lie(); }, {"PLAY:ACTION:LIE"}},
        {"Stop", [&] { return a.Stop(); }, {"STOP"}},
        {"Quit", [&] { return a.Quit(); }, {"QUIT"}},
        {"Turn", [&] { return a.Turn(-45); }, {"PLAY:ACTION:TURN:-45"}},
        {"Walk", [&] { return a.Walk(5); }, {"PLAY:ACTION:WALK:0:50"}},
        {"Kick 90", [&] { return a.Kick(90); }, {"PLAY:ACTION:KICK:90:100000"}},
        {"Kick -90", [&] { return a.Kick(-90); }, {"PLAY:ACTION:KICK:-90:100000"}},
        {"HeadKickF", [&] { return a.HeadKickF(); }, {"PLAY:ACTION:CONTACT.FRONT.HEAD"}},
        {"HeadKickL", [&] { return a.HeadKickL(); }, {"PLAY:ACTION:CONTACT.FRONT.HEADL"}},
        {"HeadKickR", [&] { return a.HeadKickR(); }, {"PLAY:ACTION:CONTACT.FRONT.HEADR"}},
        {"MoveHead",
         [&] { return a.MoveHead(45, 90, 30); },
         {"AP_GETJOINTS:joints:0:0xC03", "AP_SETW:joints:0:45", "AP_SETW:joints:1:90", "AP_SETW:joints:2:30",
          "AP_MOVEJOINTS:joints:0:0xC03:16"}},
        {"EyeLights",
         [&] { return a.EyeLights(true, false, true, false, false, true); },
         {"SET:Eye_L1:1", "SET:Eye_L2:0", "SET:Eye_L3:1", "SET:Eye_R1:0", "SET:Eye_R2:0", "SET:Eye_R3:1"}},
        {"HeadFrontLights",
         [&] { return a.HeadFrontLights(false, true, false); },
         {"SET:Face_1:0", "SET:Face_2:1", "SET:Face_3:0"}},
        {"SpotLight", [&] { return a.SpotLight(true); }, {"SET:Spot:1"}},
        {"HeadBackLight", [&] { return a.HeadBackLight(true); }, {"SET:Warn:1"}},
        {"TailLights",
         [&] { return a.TailLights(true, true, false); },
         {"SET:Back_7:1", "SET:Back_8:1", "SET:Back_9:0"}},
        {"BackLights",
         [&] { return a.BackLights(true, false, false, false, false, false); },
         {"SET:Back_1:0", "SET:Back_2:0", "SET:Back_3:1", "SET:Back_4:0", "SET:Back_5:0", "SET:Back_6:0"}},
        {"SetWhiteBalance", [&] { return a.SetWhiteBalance(2); }, {"AP_DEVCTL:1:2"}},
        {"SetGain", [&] { return a.SetGain(-3); }, {"AP_DEVCTL:2:-3"}},
        {"SetShutterSpeed", [&] { return a.SetShutterSpeed(1000); }, {"AP_DEVCTL:3:1000"}},
        {"InitTouchBack", [&] { return a.InitTouchBack(); }, {"SET:Back_ON:0"}},
        {"SendCommandString", [&] { return a.SendCommandString("PLAY:ACTION:WAVE"); }, {"PLAY:ACTION:WAVE"}},
    };
    for (const Case& c : cases) {
        // Starts as false, so that a call that was not made fails the check. SentBy takes an
        // action without a result, hence the way round by reference.
        bool result = false;
        EXPECT_EQ(robot.SentBy([&] { result = c.call(); }), c.texts) << c.what;
        EXPECT_TRUE(result) << c.what;
    }
}

TEST(Aibo, AnglesOutOfRangeAreReportedAndNeitherSentNorRecorded)
{
    TempFolder tmp;
    Robot robot;
    ASSERT_TRUE(robot.connected);
    // Recording starts after the connect, so the protocol contains no Connect line and must stay
    // at its bare header.
    ASSERT_TRUE(robot.aibo.Record(tmp.Path("lauf.pro").c_str(), 0));
    {
        // With 0 a refused command just returns false; with 1, further down, the same refusal is
        // thrown with message and place.
        ReportErrors quiet(0);
        // The angles are one degree past a limit: 91 for the kick, 46 for the pitch, -31 for the
        // roll. An empty list means that nothing but the marker arrived.
        EXPECT_EQ(robot.SentBy([&] { EXPECT_FALSE(robot.aibo.Kick(91)); }), Texts{});
        EXPECT_EQ(robot.SentBy([&] { EXPECT_FALSE(robot.aibo.MoveHead(46, 0, 0)); }), Texts{});
        EXPECT_EQ(robot.SentBy([&] { EXPECT_FALSE(robot.aibo.MoveHead(0, 0, -31)); }), Texts{});
    }
    ReportErrors loud(1);
    const Caught kick = Thrown([&] { robot.aibo.Kick(-91); });
    EXPECT_EQ(kick.msg, "Der Kick-Winkel muß zwischen 90 und -90 Grad liegen!");
    EXPECT_EQ(kick.where, "TyxAibo::Kick");
    const Caught head = Thrown([&] { robot.aibo.MoveHead(0, 91, 0); });
    EXPECT_EQ(head.msg, "Die Winkel müssen in einem bestimmten Bereich liegen: -90 <= pitch <= 45; -90 <= yaw <= "
                        "90; -30 <= roll <= 30 !");
    EXPECT_EQ(head.where, "TyxAibo::MoveHead");
    robot.aibo.StopRecord();
    // The markers of SentBy went out during the recording too, so this also shows that
    // SendCommandString leaves no line in the protocol.
    EXPECT_EQ(FileBytes(tmp.Path("lauf.pro")), Protocol(0, "")) << "no protocol line for a refused command";
}

TEST(Aibo, WithoutConnectionCallsReportAndReturnTheirFailureValues)
{
    TyxAibo aibo;
    {
        ReportErrors loud(1);
        struct Case {
            const char* where;
            std::function<void()> call;
        };
        // Kick(500) is out of range as well, yet the missing connection is what must be reported:
        // that check comes before the one of the angle. The place reported for GetPushedBack is
        // "PushedBack", without the Get.
        const std::vector<Case> cases = {
            {"TyxAibo::Stand", [&] { aibo.Stand(); }},
            {"TyxAibo::Kick", [&] { aibo.Kick(500); }},
            {"TyxAibo::MoveHead", [&] { aibo.MoveHead(0, 0, 0); }},
            {"TyxAibo::BackLights", [&] { aibo.BackLights(1, 1, 1, 1, 1, 1); }},
            {"TyxAibo::ShutDown", [&] { aibo.ShutDown(); }},
            {"TyxAibo::IsBusy", [&] { aibo.IsBusy(); }},
            {"TyxAibo::Adjust", [&] { aibo.Adjust(); }},
            {"TyxAibo::SendCommandString", [&] { aibo.SendCommandString("STOP"); }},
            {"TyxAibo::GetDistance", [&] { aibo.GetDistance(); }},
            {"TyxAibo::PushedBack", [&] { aibo.GetPushedBack(); }},
            {"TyxAibo::InitPushedBack", [&] { aibo.InitPushedBack(); }},
            {"TyxAibo::UpdateImage", [&] { aibo.UpdateImage(); }},
        };
        for (const Case& c : cases) {
            const Caught caught = Thrown(c.call);
            EXPECT_EQ(caught.msg, "Es besteht keine Verbindung zu AIBO!") << c.where;
            EXPECT_EQ(caught.where, c.where);
        }
        // Silent failures.
        EXPECT_FALSE(Thrown([&] { EXPECT_FALSE(aibo.Disconnect()); }).thrown);
        // Errors are still loud here, so these two must return false without a message, unlike the
        // calls in the table.
        EXPECT_FALSE(Thrown([&] { EXPECT_FALSE(aibo.SetGain(1)); }).thrown);
    }
    // Without throwing, the caller sees only the return value. Temperatures and head angles use
    // 999, because a negative number can be a real reading there (-7 degrees in
    // SensorsReadTheRobotsVariables). For GetTouchHead the failure looks the same as an untouched
    // head.
    ReportErrors quiet(0);
    EXPECT_EQ(aibo.GetBatteryRest(), -1);
    EXPECT_EQ(aibo.GetBatteryTemp(), 999);
    EXPECT_EQ(aibo.GetBodyTemp(), 999);
    EXPECT_EQ(aibo.GetDistance(), -1);
    EXPECT_EQ(aibo.GetBrightness(), -1);
    EXPECT_EQ(aibo.GetHeadPitch(), 999);
    EXPECT_EQ(aibo.GetHeadYaw(), 999);
    EXPECT_EQ(aibo.GetHeadRoll(), 999);
    EXPECT_FALSE(aibo.GetTouchHead());
    EXPECT_EQ(aibo.UpdateImage(), -1);
}

TEST(Aibo, ConnectShowsWhyItFailed)
{
    auto refusing = StartStandIn({"--fault", "refuse"});
    struct Case {
        std::string address;
        const char* text;
    };
    // One case for each way to be malformed: a number above 255, a number too few, one too large
    // even for 64 bits, an empty number, an empty text. The last address is well formed, so it
    // gets past the parsing and fails at the connection.
    const std::vector<Case> cases = {
        {"127.0.0.256", "Ungültige IP-Adresse!"},
        {"127.0.0", "Ungültige IP-Adresse!"},
        {"127.0.0.99999999999999999999", "Ungültige IP-Adresse!"},
        {"127..0.1", "Ungültige IP-Adresse!"},
        {"", "Ungültige IP-Adresse!"},
        {refusing->Address(), "Verbindung zu AIBO konnte nicht hergestellt werden!"},
    };
    for (const Case& c : cases) {
        TyxAibo aibo;
        // The list of boxes is shared by all who show one, so it is emptied before each call to
        // count only the box of this connect.
        UnattendedBoxes().clear();
        EXPECT_FALSE(aibo.Connect(c.address.c_str())) << c.address;
        // ASSERT, because the lines below access the first element.
        ASSERT_EQ(UnattendedBoxes().size(), 1u) << c.address;
        EXPECT_EQ(UnattendedBoxes()[0].caption, "TyxError!");
        EXPECT_EQ(UnattendedBoxes()[0].text, c.text);
        // Set after the connect, whose box is wanted; from here on Stand returns false instead of
        // throwing.
        ReportErrors quiet(0);
        EXPECT_FALSE(aibo.Stand()) << "still not connected";
    }
}

TEST(Aibo, TextAfterTheFourthNumberOfTheAddressIsIgnored)
{
    auto standIn = StartStandIn();
    TyxAibo aibo;
    // Only what follows the fourth number is tolerated; malformed text before that is refused, as
    // ConnectShowsWhyItFailed shows.
    EXPECT_TRUE(aibo.Connect((standIn->Address() + "abc").c_str()));
}

TEST(Aibo, SensorsReadTheRobotsVariables)
{
    Robot robot({"--set", "Batt_Rest=42", "--set", "Batt_Temp=-7", "--set", "Body_Temp=36"});
    ASSERT_TRUE(robot.connected);
    TyxAibo& a = robot.aibo;
    EXPECT_EQ(a.GetBatteryRest(), 42);
    EXPECT_EQ(a.GetBatteryTemp(), -7);
    EXPECT_EQ(a.GetBodyTemp(), 36);
    EXPECT_GT(a.GetBrightness(), 0);
    EXPECT_GE(a.GetDistance(), 0);
    // ASSERT, because the three angles below are read back from the position this command sets.
    ASSERT_TRUE(a.MoveHead(-30, 20, 10));
    EXPECT_EQ(a.GetHeadPitch(), -30);
    EXPECT_EQ(a.GetHeadYaw(), 20);
    EXPECT_EQ(a.GetHeadRoll(), 10);

    EXPECT_FALSE(a.GetTouchLTail());
    ASSERT_TRUE(robot.standIn->Console("touch LTail_ON"));
    EXPECT_TRUE(Eventually([&] { return a.GetTouchLTail(); })) << robot.standIn->Log();
    EXPECT_FALSE(a.GetTouchHead()) << "only the touched latch is set";
    ASSERT_TRUE(a.InitTouchLTail());
    // The latch stays set until InitTouchLTail resets it, and the next query must already see
    // that, without waiting.
    EXPECT_FALSE(a.GetTouchLTail());
}

TEST(Aibo, WaitForAiboReturnsOnceTheRobotIsIdle)
{
    Robot robot({"--busy-ms", "700"});
    ASSERT_TRUE(robot.connected);
    ASSERT_TRUE(robot.aibo.Stand());
    // Makes sure that there is something to wait for; with an idle robot WaitForAibo would pass by
    // returning at once.
    EXPECT_TRUE(robot.aibo.IsBusy());
    robot.aibo.WaitForAibo();
    EXPECT_FALSE(robot.aibo.IsBusy());
}

// Longer than any bound a wait for the robot ever had: a slow robot's long
// walk ends before the next command is sent.
TEST(AiboFullLength, WaitForAiboWaitsAsLongAsTheRobotAnswersBusyAndPausesBetweenQueries)
{
    // Declared before the robot, so the full time-outs apply from the connect until after the
    // destructor of aibo.
    FullLengthTimeOuts full;
    Robot robot({"--busy-ms", "16500"});
    ASSERT_TRUE(robot.connected);
    const auto queries = [&] {
        const std::string log = robot.standIn->Log();
        std::size_t n = 0;
        for (std::size_t at = log.find("PRINT:%d:Wait"); at != std::string::npos; at = log.find("PRINT:%d:Wait", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(robot.aibo.Stand());
    Stopwatch watch;
    // Processor time of this thread: it hardly grows while the wait sleeps, but keeps pace with
    // the clock if the wait spins.
    const double cpuBefore = ThreadCpuSeconds();
    robot.aibo.WaitForAibo();
    const double seconds = watch.Seconds(), cpu = ThreadCpuSeconds() - cpuBefore;
    // Slightly less than the 16.5 seconds of --busy-ms, because the robot is busy from Stand on
    // and the watch starts a moment later.
    EXPECT_GE(seconds, 16.3);
    EXPECT_LT(seconds, 18.0);
    EXPECT_FALSE(robot.aibo.IsBusy());
    EXPECT_LT(cpu, 0.2 * seconds) << "the wait kept a processor busy";
    EXPECT_TRUE(Eventually([&] { return queries() > 0; }));
    // One query for each pause at most. The 10 extra ones leave room for queries outside the wait,
    // such as the IsBusy above.
    EXPECT_LE(queries(), std::size_t(16500 / TyxAibo::kBusyPollMs + 10));
    robot.standIn->Kill(); // not the disconnect's lying down as well
}

// A robot that stays busy is waited for until it stops answering; then the
// bounded queries end the wait.
TEST(Aibo, TheDestructorWaitsForABusyRobotUntilItStopsAnswering)
{
    // 70000 does not fit into 16 bits: 70000 - 65536 = 4464, which is not zero and so counts as
    // busy.
    auto standIn = StartStandIn({"--fault", "value-70000"}); // "Wait" reads 4464: busy for ever
    // Held by pointer, so that the destructor runs at a chosen moment, inside the time
    // measurement.
    auto aibo = std::make_unique<TyxAibo>();
    ASSERT_TRUE(aibo->Connect(standIn->Address().c_str()));
    std::thread end([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        standIn->Kill();
    });
    Stopwatch watch;
    aibo.reset();
    const double seconds = watch.Seconds();
    // Joined before the checks: the thread uses standIn by reference and must have ended before
    // the test leaves.
    end.join();
    // Just below the 0.8 seconds until the kill, since the thread starts before the watch. A
    // shorter time would mean that the destructor gave up on a robot that still answered.
    EXPECT_GE(seconds, 0.75);
    EXPECT_LT(seconds, 0.8 + 2.0);
}

namespace {

// A listener on the address of a stand-in that opens no port, with its
// queue of completed connections full: the next connect is never answered
// (like a robot switched off behind a router).
class FullBacklog {
public:
    explicit FullBacklog(const unsigned char ip[4])
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(TyxAiboTelemetry::kPort);
        std::memcpy(&sa.sin_addr.s_addr, ip, 4);
        // SOCK_CLOEXEC keeps the socket out of child processes, which would otherwise hold the
        // port open after the destructor.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // On failure m_full stays false, and the test stops at its check of Full().
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listener, 0) != 0)
            return;
        // Nobody calls accept, so completed connections stay in the queue. How many fit is up to
        // the system, therefore connections are added until one hangs, 16 at most.
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Stored before the connect, so that the destructor closes it however the attempt
            // ends.
            m_fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            pollfd p{fd, POLLOUT, 0};
            // 0 means that nothing happened within 300 ms. An established or a refused connection
            // makes poll return 1, and the loop tries the next one.
            if (::poll(&p, 1, 300) == 0) {
                m_full = true; // this one hangs in the handshake
                return;
            }
        }
    }
    ~FullBacklog()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool Full() const { return m_full; }

private:
    int m_listener = -1;
    // The object owns these descriptors and the listener and closes them in its destructor, so it
    // must not be copied.
    std::vector<int> m_fillers;
    bool m_full = false;
};

} // namespace

TEST(AiboFullLength, ConnectToAPeerThatNeverCompletesTheHandshakeGivesUpInTimeAndKeepsTheFrameAlive)
{
    FullLengthTimeOuts full;
    // Serves only to supply an address on which the port is free, so that FullBacklog can bind it.
    auto standIn = StartStandIn({"--fault", "refuse"});
    FullBacklog backlog(standIn->Ip());
    ASSERT_TRUE(backlog.Full());
    ScriptedUser user;
    // The answer is prepared in advance, because the box appears inside Connect, which returns
    // only after it is closed.
    user.Box(quol::kAnswerOk);
    double seconds = 0;
    int ticks = 0;
    RunWith(user, [&](LessonApplication&) {
        // Fires only while events are handled, so ticks shows whether Connect lets the frame go on
        // working as it waits.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        TyxAibo aibo;
        Stopwatch watch;
        EXPECT_FALSE(aibo.Connect(standIn->Address().c_str()));
        seconds = watch.Seconds();
    });
    // The lower bound tells a real time-out from a connection refused at once, which would show
    // the same message.
    EXPECT_GE(seconds, kConnectSeconds - 0.1);
    EXPECT_LT(seconds, kConnectSeconds + 1.5);
    // At 50 ms each, more than 10 ticks stand for over half a second of handled events.
    EXPECT_GT(ticks, 10) << "the frame handled no events while connecting";
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].text, "Verbindung zu AIBO konnte nicht hergestellt werden!");
}

TEST(Aibo, ALostRobotDoesNotHangSensorsOrDisconnect)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    robot.standIn->Kill();
    Stopwatch watch;
    EXPECT_EQ(robot.aibo.GetBatteryRest(), -1);
    EXPECT_EQ(robot.aibo.GetHeadPitch(), 999);
    // A robot that does not answer counts as not busy; otherwise waiting for it would not end.
    EXPECT_FALSE(robot.aibo.IsBusy());
    EXPECT_FALSE(robot.aibo.Disconnect());
    // One bound for the four calls together, wide enough for the time-outs of the queries.
    EXPECT_LT(watch.Seconds(), 30.0);
}

TEST(Aibo, ARecordedRunHasOneLinePerActionAndDisconnectAddsTheRestState)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    auto standIn = StartStandIn();
    TyxAibo aibo;
    // Started before the connect, so that Connect becomes the first recorded line.
    ASSERT_TRUE(aibo.Record(pro.c_str(), 3));
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    EXPECT_TRUE(aibo.Walk(5));
    EXPECT_TRUE(aibo.BackLights(true, false, false, false, false, false));
    EXPECT_TRUE(aibo.MoveHead(-10, 5, 0));
    EXPECT_EQ(aibo.GetBatteryRest(), 87) << "sensors are not recorded";
    EXPECT_TRUE(aibo.SetGain(1)) << "camera settings are not recorded";
    EXPECT_EQ(aibo.UpdateImage(), 0);
    EXPECT_TRUE(aibo.Disconnect());
    EXPECT_TRUE(aibo.StopRecord());
    // BackLights is recorded under the name TailLights too, and the number of values tells them
    // apart: six for the back, three for the tail. The seven lines after Disconnect come from the
    // rest state it establishes. GetBatteryRest and SetGain leave no line.
    EXPECT_EQ(FileBytes(pro), Protocol(3, "Connect\r\nWalk 5\r\nTailLights 1 0 0 0 0 0\r\nMoveHead -10 5 0\r\n"
                                          "UpdateImage 0\r\nDisconnect\r\nSpotLight 0\r\nEyeLights 0 0 0 0 0 0\r\n"
                                          "HeadBackLight 0\r\nHeadFrontLights 0 0 0\r\nTailLights 0 0 0\r\n"
                                          "TailLights 0 0 0 0 0 0\r\nLie\r\n"));
    TyxDIBitmap24 saved;
    ASSERT_TRUE(saved.ReadBmp(tmp.Path("image000.bmp").c_str()));
    TyxDIBitmap24 shown = aibo.GetRGB24();
    ASSERT_EQ(saved.Width(), 176);
    // A sample is enough here: every 7th row and every 5th column, green only.
    // ARecordedRunReplaysWithItsImagesWithoutTheRobot compares whole images.
    for (int y = 0; y < 144; y += 7)
        for (int x = 0; x < 176; x += 5)
            ASSERT_EQ(saved.GetP(x, y).rgbtGreen, shown.GetP(x, y).rgbtGreen) << x << "," << y;
}

TEST(Aibo, ShutDownHaltsTheRobotAndCloses)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    const std::size_t before = Commands(*robot.standIn).size();
    EXPECT_TRUE(robot.aibo.ShutDown());
    EXPECT_TRUE(Eventually([&] {
        const Texts all = Commands(*robot.standIn);
        return !all.empty() && all.back() == "HALT";
    })) << robot.standIn->Log();
    const Texts all = Commands(*robot.standIn);
    // Spot 1, eyes 6, head back 1, head front 3, tail 3, back 6 and lying down 1 make the 21.
    EXPECT_EQ(all.size() - before, 22u) << "the rest state (21 texts) and HALT";
    ReportErrors quiet(0);
    EXPECT_FALSE(robot.aibo.Stand()) << "disconnected";
}

TEST(Aibo, InReplayNothingGoesToTheRobot)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    // The 5 is the tolerance with which the replay compares angles.
    ASSERT_TRUE(WriteFile(pro, Protocol(5, "Connect\r\nTurn 30\r\nMoveHead -20 10 5\r\nDisconnect\r\n")));
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Simulation(pro.c_str(), -1, 0));
    // No robot listens here: a replay must not try to reach one.
    EXPECT_TRUE(aibo.Connect("127.0.0.1"));
    // Sensors have fixed values in a replay. Like the other calls down to IsBusy they use up no
    // protocol line, so the Turn below still meets "Turn 30".
    EXPECT_EQ(aibo.GetDistance(), 900);
    EXPECT_EQ(aibo.GetBatteryRest(), 100);
    EXPECT_EQ(aibo.GetBatteryTemp(), 20);
    EXPECT_EQ(aibo.GetBrightness(), 150);
    EXPECT_FALSE(aibo.GetTouchHead());
    EXPECT_TRUE(aibo.InitTouchHead());
    EXPECT_TRUE(aibo.SendCommandString("STOP"));
    EXPECT_TRUE(aibo.SetGain(2));
    EXPECT_FALSE(aibo.IsBusy());
    // 34 against the recorded 30 differs by 4, within the tolerance of 5.
    EXPECT_TRUE(aibo.Turn(34));
    EXPECT_TRUE(aibo.MoveHead(-24, 12, 5));
    // The angle the program passed is returned, not the recorded -20.
    EXPECT_EQ(aibo.GetHeadPitch(), -24) << "the head angles of the last compared MoveHead";
    EXPECT_EQ(aibo.GetHeadYaw(), 12);
    EXPECT_EQ(aibo.GetHeadRoll(), 5);
    // Disconnect is the last recorded line, and reaching it ends the replay with this message
    // instead of a normal return.
    const Caught end = Thrown([&] { aibo.Disconnect(); });
    EXPECT_EQ(end.msg, "Ende der Simulation erreicht!");
    EXPECT_EQ(end.where, "Disconnect/ShutDown");
}

TEST(Aibo, ARecordedRunReplaysWithItsImagesWithoutTheRobot)
{
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    std::unique_ptr<TyxDIBitmap24> live;
    {
        auto standIn = StartStandIn();
        TyxAibo aibo;
        ASSERT_TRUE(aibo.Record(pro.c_str(), 2));
        ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
        ASSERT_TRUE(aibo.Stand());
        ASSERT_EQ(aibo.UpdateImage(), 0);
        ASSERT_TRUE(aibo.MoveHead(-20, 10, 5));
        ASSERT_EQ(aibo.UpdateImage(), 1);
        TyxDIBitmap24 shown = aibo.GetRGB24();
        live = std::make_unique<TyxDIBitmap24>(shown);
        ASSERT_TRUE(aibo.Disconnect());
    }

    ScriptedUser user; // every comparison matches: the list is never shown
    RunWith(user, [&](LessonApplication&) {
        TyxAibo aibo;
        ASSERT_TRUE(aibo.Simulation(pro.c_str(), -1, 0));
        EXPECT_TRUE(aibo.Connect("127.0.0.1"));
        EXPECT_TRUE(aibo.Stand());
        EXPECT_EQ(aibo.UpdateImage(), 0);
        // The tolerance is 2, and pitch (-18 against -20) and yaw (12 against 10) both differ by
        // exactly that, so the limit itself still counts as a match.
        EXPECT_TRUE(aibo.MoveHead(-18, 12, 5)) << "within the recorded tolerance";
        EXPECT_EQ(aibo.GetHeadPitch(), -18);
        EXPECT_EQ(aibo.UpdateImage(), 1);
        TyxDIBitmap24 replayed = aibo.GetRGB24();
        // Counted instead of checked pixel by pixel, so that a wrong image gives one failure and
        // not up to 25344 (176 x 144).
        int differing = 0;
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x < 176; ++x) {
                const RGBTRIPLE a = replayed.GetP(x, y), b = live->GetP(x, y);
                // Adds 1 for a pixel that differs in at least one colour, otherwise 0.
                differing += a.rgbtRed != b.rgbtRed || a.rgbtGreen != b.rgbtGreen || a.rgbtBlue != b.rgbtBlue;
            }
        EXPECT_EQ(differing, 0);
        const Caught end = Thrown([&] { aibo.Disconnect(); });
        EXPECT_EQ(end.msg, "Ende der Simulation erreicht!");
    });
    EXPECT_TRUE(user.Lists().empty());
}
