// The telemetry channel: handshake, packets, lengths that cannot be trusted.
#include "AiboTest.h"

#include <cstddef>
#include <cstring>

using namespace aibo_test;

namespace {

// A fault option as a test name: "image-empty:3" -> "image_empty_3".
std::string FaultName(const char* fault)
{
    // Googletest allows only letters, digits and underscores in the names of parameterized tests.
    // Just '-' and ':' are replaced, so a fault option with any other special character needs a
    // further case here. Two options that differ only in these characters would get the same name,
    // which googletest refuses.
    std::string name = fault;
    for (char& c : name)
        if (c == '-' || c == ':')
            c = '_';
    return name;
}

} // namespace

TEST(AiboYuv10, PacketLayout)
{
    // The sizes leave no room for padding: 20 bytes of header, 15840 for the Y plane and 7920 each
    // for U and V give 31700. The record is filled straight from the bytes of the connection, so a
    // shifted field would misread the picture.
    EXPECT_EQ(sizeof(TyxYuv10), 31700u);
    EXPECT_EQ(offsetof(TyxYuv10, formatWord), 0u);
    EXPECT_EQ(offsetof(TyxYuv10, reserved), 4u);
    EXPECT_EQ(offsetof(TyxYuv10, yPlane), 20u);
    EXPECT_EQ(offsetof(TyxYuv10, uPlane), 15860u);
    EXPECT_EQ(offsetof(TyxYuv10, vPlane), 23780u);
    TyxYuv10 packet;
    // The format word travels with its lowest byte first: 10 00 01 05 is read as 0x05010010.
    const unsigned char wire[4] = {0x10, 0x00, 0x01, 0x05};
    std::memcpy(&packet, wire, 4);
    EXPECT_EQ(packet.FormatWordValue(), 0x05010010u);
}

TEST(AiboTelemetry, HandshakeThenCameraPackets)
{
    auto standIn = StartStandIn();
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    auto packet = std::make_unique<TyxYuv10>();
    for (int i = 0; i < 3; ++i) {
        // Cleared before each request, so a correct format word must come from this packet and
        // cannot be left over from the round before.
        std::memset(packet.get(), 0, sizeof(TyxYuv10));
        ASSERT_TRUE(telemetry.GetImageYUV10(*packet)) << "packet " << i;
        EXPECT_EQ(packet->FormatWordValue(), TyxYuv10::kFormatWord);
    }
    std::vector<unsigned char> buf(31700);
    // The raw request must deliver the same bytes as GetImageYUV10, and its result is the payload
    // length.
    EXPECT_EQ(telemetry.GetStdPacket(0x24, buf.data(), 31700, 31700), 31700);
    EXPECT_EQ(std::memcmp(buf.data(), packet.get(), 31700), 0) << "the robot did not move: same picture";
}

class AiboTelemetryGreeting : public testing::TestWithParam<const char*> {};

TEST_P(AiboTelemetryGreeting, WrongGreetingIsRefused)
{
    auto standIn = StartStandIn({"--fault", GetParam()});
    TyxAiboTelemetry telemetry;
    EXPECT_FALSE(telemetry.Connect(standIn->Ip()));
    EXPECT_FALSE(telemetry.IsOpen());
}

// Byte 0, 6 and the zero byte 7 of the name, byte 8 not 2, byte 9 = 50.
INSTANTIATE_TEST_SUITE_P(Faults, AiboTelemetryGreeting,
                         testing::Values("greeting-name:0", "greeting-name:6", "greeting-name:7",
                                         "greeting-version", "greeting-level"),
                         [](const testing::TestParamInfo<const char*>& info) { return FaultName(info.param); });

// requests counts the successful one too: three empty answers and then a picture make 4.
struct EmptyCase {
    const char* fault;
    bool fetched;
    int requests; // image requests the robot saw
};

class AiboTelemetryRetry : public testing::TestWithParam<EmptyCase> {};

// Eleven attempts are one request and ten repeats. Ten empty answers still end with a picture on
// the eleventh request, while eleven empty answers use up all the attempts.
TEST_P(AiboTelemetryRetry, UpToElevenAttemptsWhileNoImageIsReady)
{
    auto standIn = StartStandIn({"--fault", GetParam().fault});
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    auto packet = std::make_unique<TyxYuv10>();
    Stopwatch watch;
    EXPECT_EQ(telemetry.GetImageYUV10(*packet), GetParam().fetched);
    // Each empty answer is followed by a 10 ms pause.
    const int empties = GetParam().fetched ? GetParam().requests - 1 : GetParam().requests;
    // Only a lower bound, since a busy machine may take longer. RobotMs applies the time scale of
    // the tests to the 10 ms, and the division by 1000.0 turns milliseconds into seconds.
    EXPECT_GE(watch.Seconds(), empties * quol::RobotMs(10) / 1000.0);
    const std::string log = standIn->Log();
    // The comma closes the number, so a search for "Bild 1," cannot match "Bild 11,". Finding this
    // number but not the next one proves the exact count.
    EXPECT_NE(log.find("Bild " + std::to_string(GetParam().requests) + ","), std::string::npos) << log;
    EXPECT_EQ(log.find("Bild " + std::to_string(GetParam().requests + 1) + ","), std::string::npos) << log;
    EXPECT_TRUE(telemetry.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Empties, AiboTelemetryRetry,
                         testing::Values(EmptyCase{"image-empty", false, 11}, EmptyCase{"image-empty:3", true, 4},
                                         EmptyCase{"image-empty:10", true, 11},
                                         EmptyCase{"image-empty:11", false, 11}),
                         [](const testing::TestParamInfo<EmptyCase>& info) { return FaultName(info.param.fault); });

class AiboTelemetryLength : public testing::TestWithParam<const char*> {};

TEST_P(AiboTelemetryLength, LengthBeyondTheBufferIsRefusedUnread)
{
    auto standIn = StartStandIn({"--fault", GetParam()});
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    // The fill value differs from 0x10, the first byte of a picture, so a payload written to the
    // buffer would show in buf[0].
    std::vector<unsigned char> buf(31700, 0xEE);
    Stopwatch watch;
    EXPECT_EQ(telemetry.GetStdPacket(0x24, buf.data(), 31700, 31700), -1);
    EXPECT_LT(watch.Seconds(), 1.0) << "the refused payload was waited for";
    EXPECT_EQ(buf[0], 0xEE) << "nothing may be written to the buffer";
    EXPECT_TRUE(telemetry.IsOpen());
    // The packet behind the length word is still in the socket.
    unsigned char head[4];
    // These are the first and last byte of the format word, which proves that the refusal read
    // nothing beyond the length.
    ASSERT_TRUE(telemetry.ReceiveReply(head, 4));
    EXPECT_EQ(head[0], 0x10);
    EXPECT_EQ(head[3], 0x05);
    auto packet = std::make_unique<TyxYuv10>();
    // The rest of the refused picture is still waiting in the connection. The next request reads
    // those bytes as its answer and fails, so after such a refusal the open connection no longer
    // delivers images.
    EXPECT_FALSE(telemetry.GetImageYUV10(*packet));
}

INSTANTIATE_TEST_SUITE_P(Lengths, AiboTelemetryLength, testing::Values("image-too-long", "image-negative"),
                         [](const testing::TestParamInfo<const char*>& info) { return FaultName(info.param); });

TEST(AiboTelemetry, ShortPayloadIsReadButRefusedForImages)
{
    auto standIn = StartStandIn({"--fault", "image-short"});
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    std::vector<unsigned char> buf(31700);
    // The short payload is refused because 31700 bytes are demanded, but it is still read from the
    // connection. That keeps the stream in step, and the next call, which demands only 1000, gets
    // a complete answer.
    EXPECT_EQ(telemetry.GetStdPacket(0x24, buf.data(), 31700, 31700), -1);
    EXPECT_EQ(telemetry.GetStdPacket(0x24, buf.data(), 1000, 31700), 1000);
    EXPECT_EQ(buf[0], 0x10);
    auto packet = std::make_unique<TyxYuv10>();
    EXPECT_FALSE(telemetry.GetImageYUV10(*packet));
    EXPECT_TRUE(telemetry.IsOpen());
}

TEST(AiboTelemetry, ConnectionDroppedInTheMiddleOfAnImage)
{
    auto standIn = StartStandIn({"--fault", "image-cut"});
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    auto packet = std::make_unique<TyxYuv10>();
    // Cleared so that the format word checked at the end can only have come from the part of the
    // picture that arrived.
    std::memset(packet.get(), 0, sizeof(TyxYuv10));
    Stopwatch watch;
    EXPECT_FALSE(telemetry.GetImageYUV10(*packet));
    EXPECT_LT(watch.Seconds(), 1.0) << "a closed connection must end the retries at once";
    // What arrived before the break stays in the record.
    EXPECT_EQ(packet->FormatWordValue(), TyxYuv10::kFormatWord);
    // A further call on the broken connection must fail as well, instead of taking the partly
    // filled record for a picture.
    EXPECT_FALSE(telemetry.GetImageYUV10(*packet));
}

class AiboTelemetryDeadRobot : public testing::TestWithParam<const char*> {};

TEST_P(AiboTelemetryDeadRobot, NoHandshakeNoOpenSocket)
{
    auto standIn = StartStandIn({"--fault", GetParam()});
    TyxAiboTelemetry telemetry;
    Stopwatch watch;
    EXPECT_FALSE(telemetry.Connect(standIn->Ip()));
    EXPECT_FALSE(telemetry.IsOpen());
    // A silent robot never answers, so Connect must give up through its own time-out. The bound
    // relies on the shortened time scale of the tests, and it is checked before the RCode
    // connection adds its own waiting time.
    EXPECT_LT(watch.Seconds(), 3.0);
    TyxAiboRCode rcode;
    EXPECT_FALSE(rcode.Connect(standIn->Ip()));
    EXPECT_FALSE(rcode.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Faults, AiboTelemetryDeadRobot, testing::Values("close-on-accept", "silent"),
                         [](const testing::TestParamInfo<const char*>& info) { return FaultName(info.param); });
