// The robot under faults of the disk and of the link: a recording that cannot
// be written never keeps a command from the robot and always replays to its
// last line; a command goes out whole or ends the connection.
#include "AiboTest.h"
#include "RobotTestSupport.h"
#include "Unattended.h"

#include "TyxAibo.h"

#include <sys/stat.h>

#include <algorithm>

using namespace aibo_test;
using namespace robot_test;

namespace {

using Texts = std::vector<std::string>;

// The texts of texts in this order, each somewhere after the previous one.
bool InOrder(const Texts& all, const Texts& texts)
{
    auto at = all.begin();
    for (const std::string& t : texts) {
        at = std::find(at, all.end(), t);
        if (at == all.end())
            return false;
        ++at;
    }
    return true;
}

std::vector<std::string> ProtocolLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    return lines;
}

// One step of a robot program and the protocol line it records.
struct Step {
    const char* line;
    std::function<void(TyxAibo&, const std::string& address)> run;
};

Step Connect() { return {"Connect", [](TyxAibo& a, const std::string& ip) { a.Connect(ip.c_str()); }}; }
Step Stand() { return {"Stand", [](TyxAibo& a, const std::string&) { a.Stand(); }}; }
Step Walk() { return {"Walk 10", [](TyxAibo& a, const std::string&) { a.Walk(10); }}; }
Step StopStep() { return {"Stop", [](TyxAibo& a, const std::string&) { a.Stop(); }}; }
Step Spot(bool on)
{
    return {on ? "SpotLight 1" : "SpotLight 0", [on](TyxAibo& a, const std::string&) { a.SpotLight(on); }};
}
Step Head() { return {"MoveHead 10 20 0", [](TyxAibo& a, const std::string&) { a.MoveHead(10, 20, 0); }}; }
Step Image() { return {"UpdateImage", [](TyxAibo& a, const std::string&) { a.UpdateImage(); }}; }
Step ShutDown() { return {"ShutDown", [](TyxAibo& a, const std::string&) { a.ShutDown(); }}; }

// Replays the protocol with the program that recorded it: the step at which
// the replay ended, with its message.
std::pair<std::size_t, std::string> ReplayEnd(const std::string& pro, const std::vector<Step>& program)
{
    TyxAibo aibo;
    EXPECT_TRUE(aibo.Simulation(pro.c_str(), -1, 0));
    for (std::size_t i = 0; i < program.size(); ++i) {
        const Caught c = Thrown([&] { program[i].run(aibo, "127.0.0.1"); });
        if (c.thrown)
            return {i, c.msg};
    }
    return {program.size(), ""};
}

struct DiskCase {
    const char* name;
    rlim_t fileSizeLimit;          // bytes; RLIM_INFINITY: none
    const char* unwritableImage;   // made a folder, so that this image cannot be saved
    std::vector<Step> program;
    std::size_t recordedSteps;     // the steps whose lines (and images) are complete
    const char* failedFile;        // the file the message names
    Texts robotGets;               // among the texts the robot receives, in order
    long spotLights;               // "SET:Spot:..." texts the robot receives
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

std::vector<Step> SpotLights(std::vector<Step> before, int n, std::vector<Step> after)
{
    for (int i = 0; i < n; ++i)
        before.push_back(Spot(i % 2 == 0));
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

class RobotDiskFull : public testing::TestWithParam<DiskCase> {};

TEST_P(RobotDiskFull, TheRobotGetsEveryCommandAndTheProtocolReplaysToItsLastLine)
{
    const DiskCase& c = GetParam();
    TempFolder tmp;
    const std::string pro = tmp.Path("lauf.pro");
    if (*c.unwritableImage) {
        ASSERT_EQ(::mkdir(tmp.Path(c.unwritableImage).c_str(), 0755), 0);
    }
    auto standIn = StartStandIn();
    ASSERT_TRUE(standIn->Started());
    ReportErrors loud(1);
    UnattendedBoxes().clear();
    {
        TyxAibo aibo;
        ASSERT_TRUE(aibo.Record(pro.c_str(), 5));
        FileSizeLimit limit(c.fileSizeLimit);
        for (const Step& step : c.program) {
            const Caught thrown = Thrown([&] { step.run(aibo, standIn->Address()); });
            EXPECT_FALSE(thrown.thrown) << step.line << ": " << thrown.msg;
        }
    }
    ASSERT_EQ(UnattendedBoxes().size(), 1u) << "the write error once";
    EXPECT_EQ(UnattendedBoxes()[0].text, "Schreibfehler beim Speichern der Datei.");
    EXPECT_EQ(UnattendedBoxes()[0].caption, tmp.Path(c.failedFile));

    // The protocol: the header and the complete lines of the recorded steps.
    const std::string bytes = FileBytes(pro);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "ends with a complete line";
    std::vector<std::string> lines = ProtocolLines(bytes);
    ASSERT_GE(lines.size(), 3u);
    lines.erase(lines.begin(), lines.begin() + 3);
    ASSERT_EQ(lines.size(), c.recordedSteps) << bytes;
    int image = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string expected = std::string(c.program[i].line) == "UpdateImage"
                                         ? "UpdateImage " + std::to_string(image++)
                                         : c.program[i].line;
        EXPECT_EQ(lines[i], expected) << "line " << i;
    }
    if (std::string(c.failedFile) != "lauf.pro" && std::string(c.failedFile) != c.unwritableImage) {
        EXPECT_EQ(FileBytes(tmp.Path(c.failedFile)), "<missing>") << "no half-written image beside the protocol";
    }

    // Every command reached the robot, the safety ones included.
    EXPECT_TRUE(Eventually([&] { return InOrder(Commands(*standIn), c.robotGets); })) << standIn->Log();
    const Texts got = Commands(*standIn);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& t) { return t.rfind("SET:Spot:", 0) == 0; }),
              c.spotLights)
        << "also the action whose line did not fit";

    // The replay of the same program meets every recorded line.
    const auto [end, message] = ReplayEnd(pro, c.program);
    EXPECT_EQ(end, c.recordedSteps) << message;
}

const std::vector<DiskCase>& DiskCases()
{
    static const std::vector<DiskCase> cases = {
        {"protocol_line", 1024, "",
         // The header, Connect, Stand and 72 of the 13-byte SpotLight lines fit into 1024 bytes.
         SpotLights({Connect(), Stand()}, 90, {Walk(), StopStep(), Head(), ShutDown()}), 74, "lauf.pro",
         {"PLAY:ACTION:STAND", "PLAY:ACTION:WALK:0:100", "STOP", "AP_SETW:joints:0:10", "PLAY:ACTION:LIE", "HALT"},
         90 + 1},
        {"image_file_size", 20000, "", {Connect(), Stand(), Image(), Walk(), Image(), StopStep(), ShutDown()}, 2,
         "image000.bmp", {"PLAY:ACTION:STAND", "PLAY:ACTION:WALK:0:100", "STOP", "PLAY:ACTION:LIE", "HALT"}, 1},
        {"third_image", RLIM_INFINITY, "image002.bmp",
         {Connect(), Image(), Image(), Stand(), Image(), Walk(), ShutDown()}, 4, "image002.bmp",
         {"PLAY:ACTION:STAND", "PLAY:ACTION:WALK:0:100", "PLAY:ACTION:LIE", "HALT"}, 1},
    };
    return cases;
}

// A robot that stops reading for longer than a send may wait: the command
// that no longer fits fails whole, the connection is closed and reported
// lost, and nothing sent later is glued to the rest of a cut command.
void CommandGoesOutWholeOrTheConnectionEnds()
{
    const int deafMs = quol::RobotMs(TyxAiboConnection::kSendTimeoutMs) + 700;
    auto standIn = StartStandIn({"--fault", "stop-reading:" + std::to_string(deafMs)});
    ASSERT_TRUE(standIn->Started());
    ReportErrors loud(1);
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    ASSERT_TRUE(aibo.Stand()); // the stand-in stops reading here
    Caught lost;
    double lastCallSeconds = 0;
    for (int i = 0; i < 2000000 && !lost.thrown; ++i) {
        Stopwatch watch;
        lost = Thrown([&] { EXPECT_TRUE(aibo.MoveHead(0, 0, 0)) << "a failed send is reported"; });
        lastCallSeconds = watch.Seconds();
    }
    ASSERT_TRUE(lost.thrown) << "the robot's buffers never filled";
    EXPECT_EQ(lost.msg, "Es besteht keine Verbindung zu AIBO!");
    EXPECT_EQ(lost.where, "TyxAibo::MoveHead");
    EXPECT_LT(lastCallSeconds, quol::RobotMs(TyxAiboConnection::kSendTimeoutMs) / 1000.0 + 1.0);

    // Once the robot reads again, a later command must not reach it.
    EXPECT_TRUE(Eventually([&] { return standIn->Log().find("liest den Befehlskanal wieder") != std::string::npos; }));
    const Caught walk = Thrown([&] { aibo.Walk(10); });
    EXPECT_EQ(walk.msg, "Es besteht keine Verbindung zu AIBO!");
    EXPECT_TRUE(Eventually([&] { return standIn->Log().find("vom Programm geschlossen") != std::string::npos; }, 20.0));
    const Texts got = Commands(*standIn);
    const std::string log = standIn->Log();
    EXPECT_EQ(log.find("unbekannt"), std::string::npos) << "a cut command reached the robot";
    EXPECT_EQ(std::count(got.begin(), got.end(), "PLAY:ACTION:WALK:0:100"), 0);
    ASSERT_FALSE(got.empty());
    // The last text the robot took is a whole command. It may be Stand: when
    // the program's close resets the connection, the robot loses what was
    // still in its buffers, which is no cut command either.
    const Texts whole = {"PLAY:ACTION:STAND", "AP_GETJOINTS:joints:0:0xC03", "AP_SETW:joints:0:0",
                         "AP_SETW:joints:1:0", "AP_SETW:joints:2:0", "AP_MOVEJOINTS:joints:0:0xC03:16"};
    EXPECT_NE(std::find(whole.begin(), whole.end(), got.back()), whole.end()) << got.back();
}

TEST(RobotLink, ACommandGoesOutWholeOrTheConnectionEnds) { CommandGoesOutWholeOrTheConnectionEnds(); }

TEST(AiboFullLength, ACommandGoesOutWholeOrTheConnectionEnds)
{
    FullLengthTimeOuts full;
    CommandGoesOutWholeOrTheConnectionEnds();
}

INSTANTIATE_TEST_SUITE_P(Record, RobotDiskFull, testing::ValuesIn(DiskCases()),
                         [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

} // namespace
