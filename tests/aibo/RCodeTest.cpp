// The text-command channel: version check, value requests, text replies.
#include "AiboTest.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <thread>

using namespace aibo_test;

TEST(AiboRCode, ConnectChecksVersionAndReadsVariables)
{
    auto standIn = StartStandIn({"--set", "Batt_Rest=42"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    EXPECT_TRUE(rcode.IsOpen());
    Stopwatch watch;
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), 42);
    EXPECT_LT(watch.Seconds(), 1.0) << "the answer was not taken when it arrived";
    EXPECT_EQ(rcode.GetIntValue("AP_Version"), 300);
    EXPECT_EQ(rcode.GetIntValue("Batt_Temp"), 31);
    EXPECT_EQ(rcode.GetIntValue("Body_Temp"), 34);
    EXPECT_EQ(rcode.GetIntValue("Wait"), 0);
    EXPECT_EQ(rcode.GetIntValue("Head_ON"), 0);
    const short distance = rcode.GetIntValue("Distance");
    EXPECT_GT(distance, 0);
    EXPECT_LE(distance, 900);
    const short brightness = rcode.GetIntValue("Brightness");
    EXPECT_GT(brightness, 0);
    EXPECT_LE(brightness, 255);
    // The request goes out as PRINT:%d:<name> with its zero byte.
    EXPECT_NE(standIn->Log().find("Abfrage: PRINT:%d:Batt_Rest -> 42"), std::string::npos) << standIn->Log();
    rcode.Disconnect();
    EXPECT_FALSE(rcode.IsOpen());
}

struct VersionCase {
    const char* version;
    bool accepted;
};

class AiboRCodeVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(AiboRCodeVersion, OnlyVersionsAbove250AreAccepted)
{
    auto standIn = StartStandIn({"--set", std::string("AP_Version=") + GetParam().version});
    TyxAiboRCode rcode;
    EXPECT_EQ(rcode.Connect(standIn->Ip()), GetParam().accepted);
    EXPECT_EQ(rcode.IsOpen(), GetParam().accepted) << "a refused robot must leave the socket closed";
}

INSTANTIATE_TEST_SUITE_P(Versions, AiboRCodeVersion,
                         testing::Values(VersionCase{"251", true}, VersionCase{"250", false},
                                         VersionCase{"-5", false}, VersionCase{"65786", false}),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             std::string name = info.param.version;
                             return name[0] == '-' ? "minus" + name.substr(1) : "v" + name;
                         });

TEST(AiboRCode, Version250FaultIsRefused)
{
    auto standIn = StartStandIn({"--fault", "version-250"});
    TyxAiboRCode rcode;
    EXPECT_FALSE(rcode.Connect(standIn->Ip()));
    EXPECT_FALSE(rcode.IsOpen());
}

TEST(AiboRCode, SilentRobotIsRefusedAfterTheTimeOut)
{
    auto standIn = StartStandIn({"--fault", "silent"});
    TyxAiboRCode rcode;
    Stopwatch watch;
    EXPECT_FALSE(rcode.Connect(standIn->Ip()));
    EXPECT_FALSE(rcode.IsOpen());
    // 500 ms settling, then one echo byte that never comes: one to two seconds.
    EXPECT_GT(watch.Seconds(), Scaled(1.5));
    EXPECT_LT(watch.Seconds(), 3.5);
}

TEST(AiboRCode, EchoNotStartingWithTheRequestGivesFailureValue)
{
    auto standIn = StartStandIn({"--fault", "bad-echo"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip())); // the stand-in echoes AP_Version correctly
    // The echo is the request less its last letter, and the value follows.
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), -999);
    EXPECT_TRUE(rcode.IsOpen());
    // The unread value text is purged before the next request.
    EXPECT_EQ(rcode.GetIntValue("AP_Version"), 300);
}

TEST(AiboRCode, ValuesAreTruncatedTo16Bits)
{
    auto standIn = StartStandIn({"--set", "V1=70000", "--set", "V2=65535", "--set", "V3=32768", "--set",
                                 "V4=-70000", "--set", "V5=-1"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    EXPECT_EQ(rcode.GetIntValue("V1"), 4464);
    EXPECT_EQ(rcode.GetIntValue("V2"), -1);
    EXPECT_EQ(rcode.GetIntValue("V3"), -32768);
    EXPECT_EQ(rcode.GetIntValue("V4"), -4464);
    EXPECT_EQ(rcode.GetIntValue("V5"), -1);
}

TEST(AiboRCode, Value70000FaultReads4464)
{
    auto standIn = StartStandIn({"--fault", "value-70000"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), 4464);
}

TEST(AiboRCode, NameLongerThan54CharactersIsNotSent)
{
    auto standIn = StartStandIn();
    RawRCode rcode;
    ASSERT_TRUE(rcode.Open(standIn->Ip()));
    const std::string longest(54, 'N');
    EXPECT_EQ(rcode.GetIntValue(longest.c_str()), 0) << "unknown variables read 0 on the stand-in";
    EXPECT_EQ(rcode.GetIntValue((longest + "X").c_str()), -999);
    EXPECT_EQ(rcode.GetIntValue(nullptr), -999);
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), 87); // a round trip: the log is complete up to here
    EXPECT_NE(standIn->Log().find("PRINT:%d:" + longest + " "), std::string::npos);
    EXPECT_EQ(standIn->Log().find(longest + "X"), std::string::npos);
}

TEST(AiboRCode, TextRepliesStopAtTheBufferSize)
{
    auto standIn = StartStandIn();
    RawRCode rcode;
    ASSERT_TRUE(rcode.Open(standIn->Ip()));
    ASSERT_TRUE(rcode.SendCommandString("PRINT:%d:Batt_Rest"));
    char buf[128];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_FALSE(rcode.ReceiveTextReply(buf, 0));
    EXPECT_EQ(buf[0], 'x') << "size 0 must not write";
    ASSERT_TRUE(rcode.ReceiveTextReply(buf, 1));
    EXPECT_EQ(buf[0], 0);
    ASSERT_TRUE(rcode.ReceiveTextReply(buf, 6)); // five characters, the rest stays unread
    EXPECT_STREQ(buf, "PRINT");
    ASSERT_TRUE(rcode.ReceiveTextReply(buf, sizeof buf));
    EXPECT_STREQ(buf, ":%d:Batt_Rest");
    ASSERT_TRUE(rcode.ReceiveTextReply(buf, sizeof buf));
    EXPECT_STREQ(buf, "87");
    // Nothing more comes: a time-out, and the buffer is left unterminated.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_FALSE(rcode.ReceiveTextReply(buf, sizeof buf));
    EXPECT_EQ(buf[0], 'x');
}

TEST(AiboRCode, JunkSentOnConnectIsDiscarded)
{
    auto standIn = StartStandIn({"--fault", "junk"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), 87);
}

TEST(AiboRCode, BytesJustUnderASecondApartAreWaitedFor)
{
    // Each byte of a text has its own time-out, so a slow robot is still heard;
    // the 12-byte greeting, one receive with one time-out, is not.
    auto standIn = StartStandIn({"--fault", "trickle", "--trickle-ms", ScaledMs(900)});
    TyxAiboTelemetry telemetry;
    Stopwatch watch;
    EXPECT_FALSE(telemetry.Connect(standIn->Ip()));
    EXPECT_LT(watch.Seconds(), 3.0);
    EXPECT_FALSE(telemetry.IsOpen());
    TyxAiboRCode rcode;
    EXPECT_TRUE(rcode.Connect(standIn->Ip())) << standIn->Log();
}

// The shipped limit of one value request: an echo, then a digit every 0.9 s
// without end (each byte within its own time-out) is given up at kReplyMs.
TEST(AiboFullLength, AValueThatNeverEndsIsGivenUpAtTheReplyLimit)
{
    FullLengthTimeOuts full;
    auto standIn = StartStandIn({"--fault", "drip", "--trickle-ms", "900"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    Stopwatch watch;
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), TyxAiboRCode::kFailure);
    const double limit = static_cast<int>(TyxAiboRCode::kReplyMs) / 1000.0;
    EXPECT_GE(watch.Seconds(), limit - 0.05);
    EXPECT_LT(watch.Seconds(), limit + 1.0);
}

// Counts the receives of the whole program that delivered bytes, and makes
// each receive slow until a given time; the library's calls reach this
// definition before the C library's.
namespace {
std::atomic<int> g_dataReceives{0};
std::atomic<long long> g_slowUntilNs{0}; // steady clock
long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

extern "C" ssize_t recv(int fd, void* buf, size_t n, int flags)
{
    using Recv = ssize_t (*)(int, void*, size_t, int);
    static const Recv real = reinterpret_cast<Recv>(dlsym(RTLD_NEXT, "recv"));
    if (SteadyNs() < g_slowUntilNs)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const ssize_t got = real(fd, buf, n, flags);
    if (got > 0)
        ++g_dataReceives;
    return got;
}

// A robot whose answer never ends, sending faster than the program reads
// (receives made slow for 15 s): the purge before the next request takes
// what had arrived, not the stream, and the request fails at the echo.
TEST(AiboRCode, APurgeEndsWhileTheRobotSendsFasterThanItIsRead)
{
    auto standIn = StartStandIn({"--fault", "flood"});
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), -999); // the echo, then digits without the zero byte
    g_slowUntilNs = SteadyNs() + 15'000'000'000LL;
    Stopwatch watch;
    EXPECT_EQ(rcode.GetIntValue("Batt_Rest"), -999);
    const double seconds = watch.Seconds();
    g_slowUntilNs = 0;
    // Before, the purge read the stream until the receives were fast again.
    EXPECT_LT(seconds, 10.0);
}

TEST(AiboRCode, AReplyInOneSegmentIsReadWithOneReceive)
{
    auto standIn = StartStandIn();
    TyxAiboRCode rcode;
    ASSERT_TRUE(rcode.Connect(standIn->Ip()));
    for (int i = 0; i < 20; ++i) {
        const int before = g_dataReceives;
        ASSERT_EQ(rcode.GetIntValue("Batt_Rest"), 87);
        // Echo and value leave the stand-in in one send; TCP may still split them.
        EXPECT_LE(g_dataReceives - before, 2) << "round " << i;
    }
}
