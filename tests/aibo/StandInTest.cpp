// The robot stand-in itself: what its variables and pictures do in answer to
// the command texts, its console and its clean stop.
#include "AiboTest.h"

#include <csignal>
#include <sys/wait.h>

using namespace aibo_test;

namespace {

// Both channels of a stand-in, connected.
struct Robot {
    explicit Robot(const std::vector<std::string>& args = {}) : standIn(StartStandIn(args))
    {
        connected = telemetry.Connect(standIn->Ip()) && rcode.Connect(standIn->Ip());
    }
    // Sends the texts in order and stops at the first one that fails; the texts behind it are then
    // not sent.
    bool Send(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            if (!rcode.SendCommandString(text))
                return false;
        return true;
    }
    // Declared before the channels, so it is destroyed after them: both connections are gone
    // before the process is.
    std::unique_ptr<aibo_sim::StandInProcess> standIn;
    TyxAiboTelemetry telemetry;
    TyxAiboRCode rcode;
    bool connected = false;
};

// Pixels of a packet that look like the pink ball (high red difference).
int BallPixels(const TyxYuv10& packet)
{
    const std::vector<int> v = Expand(packet.vPlane, TyxYuv10::kUVPlaneBytes);
    int count = 0;
    for (int value : v)
        count += value >= 190;
    return count;
}

} // namespace

TEST(AiboStandIn, HeadAnglesFollowMoveHeadAndTheRobotIsBusyMeanwhile)
{
    // Busy for 60 s, far longer than the test should run, so Wait does not fall to 0 by itself and
    // the zero after STOP comes from STOP.
    Robot robot({"--busy-ms", "60000"});
    ASSERT_TRUE(robot.connected);
    // Indices 0, 1 and 2 of joints come back below as Head_Tilt, Head_Pan and Head_Roll; three
    // different values would show a mix-up of joints.
    ASSERT_TRUE(robot.Send({"AP_GETJOINTS:joints:0:0xC03", "AP_SETW:joints:0:-40", "AP_SETW:joints:1:75",
                            "AP_SETW:joints:2:-20"}));
    EXPECT_EQ(robot.rcode.GetIntValue("Head_Tilt"), 0) << "the head moves only with AP_MOVEJOINTS";
    ASSERT_TRUE(robot.Send({"AP_MOVEJOINTS:joints:0:0xC03:16"}));
    EXPECT_EQ(robot.rcode.GetIntValue("Head_Tilt"), -40);
    EXPECT_EQ(robot.rcode.GetIntValue("Head_Pan"), 75);
    EXPECT_EQ(robot.rcode.GetIntValue("Head_Roll"), -20);
    EXPECT_GT(robot.rcode.GetIntValue("Wait"), 0);
    ASSERT_TRUE(robot.Send({"STOP"}));
    EXPECT_EQ(robot.rcode.GetIntValue("Wait"), 0);
}

TEST(AiboStandIn, WaitEndsShortlyAfterAMotion)
{
    Robot robot({"--busy-ms", "100"});
    ASSERT_TRUE(robot.connected);
    ASSERT_TRUE(robot.Send({"PLAY:ACTION:WALK:0:200"}));
    EXPECT_TRUE(Eventually([&] { return robot.rcode.GetIntValue("Wait") == 0; }, 5.0))
        << "the stand-in stayed busy";
}

TEST(AiboStandIn, TouchLatchesAreSetFromTheConsoleAndResetBySet)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    ASSERT_TRUE(robot.standIn->Console("touch Back_ON"));
    EXPECT_TRUE(Eventually([&] { return robot.rcode.GetIntValue("Back_ON") == 1; }, 5.0))
        << robot.standIn->Log();
    EXPECT_EQ(robot.rcode.GetIntValue("Head_ON"), 0);
    ASSERT_TRUE(robot.Send({"SET:Back_ON:0"}));
    EXPECT_EQ(robot.rcode.GetIntValue("Back_ON"), 0);
}

TEST(AiboStandIn, PictureShowsTheBallAndFollowsHeadAndBody)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    auto ahead = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(robot.telemetry.GetImageYUV10(*ahead));
    EXPECT_GT(BallPixels(*ahead), 20) << "the ball lies straight ahead";
    const std::vector<int> y = Expand(ahead->yPlane, TyxYuv10::kYPlaneBytes);
    // 15840 bytes at 5 bits a value give 25344 values, which is 176 x 144. Asserted, since front()
    // and back() need a vector that is not empty.
    ASSERT_EQ(y.size(), 176u * 144u);
    EXPECT_NE(y.front(), y.back()) << "wall above, floor below";

    // Looking up at the wall loses the ball; so does turning round.
    ASSERT_TRUE(robot.Send({"AP_GETJOINTS:joints:0:0xC03", "AP_SETW:joints:0:40",
                            "AP_MOVEJOINTS:joints:0:0xC03:16"}));
    // Pictures come over the other channel, so it is this answer that shows the head has moved
    // before the picture is asked for.
    ASSERT_EQ(robot.rcode.GetIntValue("Head_Tilt"), 40);
    auto up = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(robot.telemetry.GetImageYUV10(*up));
    EXPECT_EQ(BallPixels(*up), 0);

    ASSERT_TRUE(robot.Send({"AP_SETW:joints:0:0", "AP_MOVEJOINTS:joints:0:0xC03:16", "PLAY:ACTION:TURN:180"}));
    ASSERT_EQ(robot.rcode.GetIntValue("Head_Tilt"), 0);
    auto behind = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(robot.telemetry.GetImageYUV10(*behind));
    EXPECT_EQ(BallPixels(*behind), 0);

    // Turning back, walking up to the ball and looking down at it makes it bigger.
    ASSERT_TRUE(robot.Send({"PLAY:ACTION:TURN:180", "PLAY:ACTION:WALK:0:400", "AP_SETW:joints:0:-25",
                            "AP_MOVEJOINTS:joints:0:0xC03:16"}));
    // The two turns add up to 360 degrees, so the robot faces the ball again before it walks.
    ASSERT_EQ(robot.rcode.GetIntValue("Head_Tilt"), -25);
    auto near = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(robot.telemetry.GetImageYUV10(*near));
    EXPECT_GT(BallPixels(*near), BallPixels(*ahead));
}

TEST(AiboStandIn, LogsEveryCommandWithUnprintableBytesEscaped)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    ASSERT_TRUE(robot.Send({"SET:joints:1", "AP_DIM:joints:3", "PLAY:ACTION:KICK:90:100000", "HALT"}));
    // sizeof odd is 4, so the closing zero byte is sent too; the log line expected below shows the
    // three bytes before it.
    const unsigned char odd[] = {'X', 0x01, 0xE4, 0};
    ASSERT_TRUE(robot.rcode.SendCommandBytes(odd, sizeof odd));
    ASSERT_EQ(robot.rcode.GetIntValue("AP_Version"), 300); // everything before it is logged now
    const std::string log = robot.standIn->Log();
    for (const char* expected : {"Befehl: SET:joints:1\n", "Befehl: AP_DIM:joints:3\n",
                                 "Befehl: PLAY:ACTION:KICK:90:100000\n", "Befehl: HALT\n",
                                 "Befehl: X\\x01\\xE4  (unbekannt, ignoriert)\n", "Telemetrie: Begruessung"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
}

TEST(AiboStandIn, CtrlCStopsCleanly)
{
    Robot robot;
    ASSERT_TRUE(robot.connected);
    // 0 would itself read as a normal exit with code 0, so the checks on status mean something
    // only once SignalAndWait has succeeded.
    int status = 0;
    ASSERT_TRUE(robot.standIn->SignalAndWait(SIGINT, 5000, status)) << "the stand-in did not stop";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(robot.standIn->Log().find("AIBO-Ersatz beendet."), std::string::npos);
    // -999 is what GetIntValue gives here, with the robot at the other end gone.
    EXPECT_EQ(robot.rcode.GetIntValue("Batt_Rest"), -999);
}
