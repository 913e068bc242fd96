// The socket underneath both channels: life cycle, time-outs, lost peers.
#include "AiboTest.h"

#include <dirent.h>
#include <type_traits>

using namespace aibo_test;

namespace {

// Counts the entries of /proc/self/fd. The total includes "." and ".." and the descriptor opendir
// itself holds, so only the difference between two calls means anything. It returns 0 if the
// directory cannot be opened.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

static_assert(!std::is_copy_constructible_v<TyxAiboConnection> && !std::is_copy_assignable_v<TyxAiboConnection>,
              "two objects must never share one socket");
static_assert(!std::is_copy_constructible_v<TyxAiboRCode> && !std::is_copy_constructible_v<TyxAiboTelemetry>,
              "two objects must never share one socket");

TEST(AiboConnection, ClosedObjectRefusesEveryExchange)
{
    TyxAiboRCode rcode;
    TyxAiboTelemetry telemetry;
    EXPECT_FALSE(rcode.IsOpen());
    // Disconnecting twice without ever connecting must be harmless, and the object must still
    // report closed.
    rcode.Disconnect();
    rcode.Disconnect();
    EXPECT_FALSE(rcode.IsOpen());
    rcode.PurgeReply();
    unsigned char buf[4] = {9, 9, 9, 9};
    EXPECT_FALSE(rcode.SendCommandBytes(buf, 4));
    EXPECT_FALSE(rcode.ReceiveReply(buf, 4));
    EXPECT_FALSE(rcode.SendCommandString("STOP"));
    // The two channels signal failure differently: a value request gives -999, a telemetry packet
    // request gives -1.
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), -999);
    EXPECT_EQ(telemetry.GetStdPacket(0x24, buf, 4, 4), -1);
    TyxYuv10 packet;
    EXPECT_FALSE(telemetry.GetImageYUV10(packet));
}

TEST(AiboConnection, RefusedConnectionLeavesObjectsClosed)
{
    auto standIn = StartStandIn({"--fault", "refuse"});
    TyxAiboTelemetry telemetry;
    TyxAiboRCode rcode;
    EXPECT_FALSE(telemetry.Connect(standIn->Ip()));
    EXPECT_FALSE(rcode.Connect(standIn->Ip()));
    EXPECT_FALSE(telemetry.IsOpen());
    EXPECT_FALSE(rcode.IsOpen());
}

TEST(AiboConnection, SecondConnectClosesTheFirstSocket)
{
    auto standIn = StartStandIn();
    RawRCode rcode;
    const int before = OpenDescriptors();
    ASSERT_TRUE(rcode.Open(standIn->Ip()));
    EXPECT_EQ(OpenDescriptors(), before + 1);
    // Opens again with no Disconnect between. If the baseline were 10, both opens must read 11; a
    // forgotten first socket would make it 12.
    ASSERT_TRUE(rcode.Open(standIn->Ip()));
    EXPECT_EQ(OpenDescriptors(), before + 1) << "the first socket leaked";
    // A real exchange shows that the surviving descriptor is the new, working connection.
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), 87);
    rcode.Disconnect();
    EXPECT_FALSE(rcode.IsOpen());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(AiboFullLength, ReceiveTimeOutSleepsInsteadOfSpinning)
{
    // The bounds below are plain seconds, so this test needs the time-outs unscaled.
    FullLengthTimeOuts full;
    auto standIn = StartStandIn({"--fault", "silent"});
    RawTelemetry telemetry;
    ASSERT_TRUE(telemetry.Open(standIn->Ip()));
    ASSERT_TRUE(telemetry.SendCommandByte(0x20));
    unsigned char greeting[12];
    Stopwatch watch;
    // Processor time is measured beside elapsed time because a polling loop would also return
    // after one to two seconds, but would use about that much processor time, far above the 0.25
    // allowed.
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_FALSE(telemetry.ReceiveReply(greeting, sizeof greeting));
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    // More than one and at most two seconds (plus scheduling slack).
    EXPECT_GT(watch.Seconds(), 1.0);
    EXPECT_LT(watch.Seconds(), 3.0);
    EXPECT_LT(cpu, 0.25) << "the wait burnt the processor";
    EXPECT_TRUE(telemetry.IsOpen()) << "a time-out alone does not close the socket";
}

TEST(AiboConnection, RobotClosingTheConnectionEndsReceiveAtOnce)
{
    auto standIn = StartStandIn({"--fault", "close-on-accept"});
    RawRCode rcode;
    ASSERT_TRUE(rcode.Open(standIn->Ip())); // the kernel completes the handshake before the close
    unsigned char byte;
    Stopwatch watch;
    // No byte ever arrives, so the result must come from the peer's close, sooner than the
    // shortest time-out of one second.
    EXPECT_FALSE(rcode.ReceiveReply(&byte, 1));
    EXPECT_LT(watch.Seconds(), 1.0) << "a closed connection waited for the time-out";
}

TEST(AiboConnection, SendToAVanishedRobotReturnsFalseWithoutSignal)
{
    auto standIn = StartStandIn();
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    standIn->Kill();
    // The first sends may still be taken by the kernel; once the reset is
    // back, send fails. Without MSG_NOSIGNAL this would end the test program.
    bool failed = Eventually([&] { return !rcode.SendCommandString("PLAY:ACTION:SIT"); }, 5.0);
    EXPECT_TRUE(failed) << "sending to a closed connection kept succeeding";
    // After the failed send, a value request must also give its failure value.
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), -999);
}

TEST(AiboConnection, ReceiveReplyOfNothingSucceedsAndBadArgumentsFail)
{
    auto standIn = StartStandIn();
    RawRCode rcode;
    ASSERT_TRUE(rcode.Open(standIn->Ip()));
    unsigned char buf[1];
    // Zero bytes are complete at once, although the robot has sent nothing.
    EXPECT_TRUE(rcode.ReceiveReply(buf, 0));
    EXPECT_FALSE(rcode.ReceiveReply(buf, -1));
    EXPECT_FALSE(rcode.ReceiveReply(nullptr, 1));
    EXPECT_FALSE(rcode.SendCommandBytes(nullptr, 3));
    EXPECT_FALSE(rcode.SendCommandString(nullptr));
    // Rejected arguments must not cost the connection.
    EXPECT_TRUE(rcode.IsOpen());
}
