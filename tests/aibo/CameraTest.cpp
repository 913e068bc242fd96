// TyxAibo's camera images: a live packet of the stand-in decoded into the
// colour image and nine channels, and the channels rebuilt from a recorded
// image in replay.
#include "AiboTest.h"
#include "RobotTestSupport.h"

#include "TyxAibo.h"

#include <cmath>
#include <csignal>

using namespace aibo_test;
using namespace robot_test;

namespace {

constexpr int kW = 176;
constexpr int kH = 144;

// Rounding of the camera conversion: half up by the first decimal for
// non-negative values, truncation toward zero for negative ones.
int Rounded(float v)
{
    // Looks at the first decimal only: 2.5 gives 25 tenths and so 3, while 2.49 gives 24 and stays
    // 2. For -3.7 the remainder is -7, never 5 or more, so the result is -3.
    const int tenths = static_cast<int>(10.0f * v);
    return static_cast<int>(v) + (tenths % 10 >= 5 ? 1 : 0);
}

// Needed because the conversion leaves the byte range: Y 248 with V 248 gives a red of about 416,
// and Y 0 with V 0 one of about -180.
int Clamped(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Fetches the ten images once, in its constructor, so one object stands for one moment. A test
// that compares before and after needs a second Channels built after the call in between.
struct Channels {
    TyxDIBitmap24 rgb;
    TyxDIBitmap y, u, v, r, g, b, hue, sat, val;
    explicit Channels(TyxAibo& a)
        : rgb(a.GetRGB24()), y(a.GetY()), u(a.GetU()), v(a.GetV()), r(a.GetR()), g(a.GetG()), b(a.GetB()),
          hue(a.GetHue()), sat(a.GetSaturation()), val(a.GetValue())
    {
    }
};

TEST(AiboCamera, ALivePacketBecomesTheColourImageAndItsChannels)
{
    auto standIn = StartStandIn();
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    EXPECT_EQ(aibo.UpdateImage(), 0);
    // The return value is a running image number that starts at 0; it does not tell whether an
    // image arrived. IsNewImage answers that.
    EXPECT_EQ(aibo.UpdateImage(), 1);
    Channels c(aibo);

    // The same view, fetched on a connection of our own.
    TyxAiboTelemetry telemetry;
    ASSERT_TRUE(telemetry.Connect(standIn->Ip()));
    auto packet = std::make_unique<TyxYuv10>();
    ASSERT_TRUE(telemetry.GetImageYUV10(*packet));
    const std::vector<int> ys = Expand(packet->yPlane, TyxYuv10::kYPlaneBytes);
    const std::vector<int> us = Expand(packet->uPlane, TyxYuv10::kUVPlaneBytes);
    const std::vector<int> vs = Expand(packet->vPlane, TyxYuv10::kUVPlaneBytes);
    // Expand makes 8 values of every 5 bytes, so the 25344 pixels need a Y plane of 15840 bytes.
    // The assertion ends the test before the loop could index past ys.
    ASSERT_EQ(ys.size(), std::size_t(kW * kH));

    int mismatches = 0;
    // Start above the largest value Expand can give (31 * 8 = 248), so the first sample already
    // replaces them.
    int minY = 255, minU = 255, minV = 255;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int p = y * kW + x;
            // Two neighbouring pixels share one U and one V sample, while every row has its own.
            // As the width is even, a pair never spans two rows: pixels 0 and 1 of row 1 are p 176
            // and 177, both sample 88.
            const int Y = ys[p], U = us[p / 2], V = vs[p / 2];
            minY = std::min(minY, Y);
            minU = std::min(minU, U);
            minV = std::min(minV, V);
            // The left 16 pixels of the bottom row are masked and checked after the loop. The skip
            // must stay below the minima, which also take in the packet's samples under the mask.
            if (y == kH - 1 && x < 16)
                continue;
            // A chroma sample of 128 means no colour: with U and V both 128 the three sums below
            // are just Y, a grey.
            const float uc = static_cast<float>(U) - 128.0f, vc = static_cast<float>(V) - 128.0f;
            const float rf = static_cast<float>(Y) + 1.4075f * vc;
            const float gf = static_cast<float>(Y) - 0.3455f * uc - 0.7169f * vc;
            const float bf = static_cast<float>(Y) + 1.779f * uc;
            const int R = Clamped(Rounded(rf)), G = Clamped(Rounded(gf)), B = Clamped(Rounded(bf));
            const RGBTRIPLE t = c.rgb.GetP(x, y);
            // The value channel is the largest of R, G and B after rounding and clamping. Hue and
            // saturation get their expected numbers in the replay tests.
            const bool ok = c.y.GetP(x, y) == Y && c.u.GetP(x, y) == U && c.v.GetP(x, y) == V &&
                            c.r.GetP(x, y) == R && c.g.GetP(x, y) == G && c.b.GetP(x, y) == B &&
                            t.rgbtRed == R && t.rgbtGreen == G && t.rgbtBlue == B &&
                            c.val.GetP(x, y) == std::max({Clamped(Rounded(rf)), Clamped(Rounded(gf)),
                                                          Clamped(Rounded(bf))});
            // Every mismatch is counted but only the first five are printed, so a wrong formula
            // does not flood the log with thousands of pixels.
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": Y U V " << Y << " " << U << " " << V;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The masking strip of the bottom row.
    for (int x = 0; x < 16; ++x) {
        const RGBTRIPLE t = c.rgb.GetP(x, kH - 1);
        // The three parts are unsigned bytes, so a sum of 0 means that each one is 0.
        EXPECT_EQ(t.rgbtRed + t.rgbtGreen + t.rgbtBlue, 0) << x;
        EXPECT_EQ(c.r.GetP(x, kH - 1) + c.g.GetP(x, kH - 1) + c.b.GetP(x, kH - 1), 0) << x;
        // Unlike R, G and B, the Y, U and V channels are not set to 0 under the mask; they hold
        // the smallest sample of the whole packet.
        EXPECT_EQ(c.y.GetP(x, kH - 1), minY) << x;
        EXPECT_EQ(c.u.GetP(x, kH - 1), minU) << x;
        EXPECT_EQ(c.v.GetP(x, kH - 1), minV) << x;
    }
}

TEST(AiboCamera, TheColourChannelsCarryTheirRamps)
{
    // Never connected: the size and palettes must be there from construction on, before any image
    // has come in.
    TyxAibo aibo;
    struct Case {
        const char* what;
        TyxDIBitmap image;
        int r, g, b;
    };
    // The factors say which parts of the palette rise with the index: entry 200 must be (200, 0,
    // 0) for R, and the grey (200, 200, 200) for Y and Hue.
    Case cases[] = {{"R", aibo.GetR(), 1, 0, 0}, {"G", aibo.GetG(), 0, 1, 0}, {"B", aibo.GetB(), 0, 0, 1},
                    {"Y", aibo.GetY(), 1, 1, 1}, {"Hue", aibo.GetHue(), 1, 1, 1}};
    for (Case& c : cases) {
        EXPECT_EQ(c.image.Width(), kW) << c.what;
        EXPECT_EQ(c.image.Height(), kH) << c.what;
        BYTE r = 0, g = 0, b = 0;
        ASSERT_TRUE(c.image.GetPalIndexRGB(200, r, g, b));
        EXPECT_EQ(r, 200 * c.r) << c.what;
        EXPECT_EQ(g, 200 * c.g) << c.what;
        EXPECT_EQ(b, 200 * c.b) << c.what;
    }
    EXPECT_EQ(aibo.GetRGB24().Width(), kW);
}

TEST(AiboCamera, MissingPacketsAreNotReported)
{
    auto standIn = StartStandIn({"--fault", "image-empty"});
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    // With reporting on, a reported error would arrive as an exception, so the absence of a throw
    // below shows that nothing was reported.
    ReportErrors loud(1);
    // A value UpdateImage does not give here, so the 0 checked below proves that the call returned
    // and was assigned.
    int result = -1;
    EXPECT_FALSE(Thrown([&] { result = aibo.UpdateImage(); }).thrown);
    EXPECT_EQ(result, 0);
}

// Whether every pixel of the colour image and of the nine channels is the same.
bool SameImages(Channels& a, Channels&& b)
{
    // Both lists must keep the same order, since index i pairs a channel of one snapshot with the
    // same channel of the other; the loop's 9 is their length.
    TyxDIBitmap* ga[] = {&a.y, &a.u, &a.v, &a.r, &a.g, &a.b, &a.hue, &a.sat, &a.val};
    TyxDIBitmap* gb[] = {&b.y, &b.u, &b.v, &b.r, &b.g, &b.b, &b.hue, &b.sat, &b.val};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const RGBTRIPLE p = a.rgb.GetP(x, y), q = b.rgb.GetP(x, y);
            if (p.rgbtRed != q.rgbtRed || p.rgbtGreen != q.rgbtGreen || p.rgbtBlue != q.rgbtBlue)
                return false;
            for (int i = 0; i < 9; ++i)
                if (ga[i]->GetP(x, y) != gb[i]->GetP(x, y))
                    return false;
        }
    return true;
}

TEST(AiboCamera, AConnectionThatDropsInsideAPacketLeavesTheImagesAsTheyWere)
{
    auto standIn = StartStandIn({"--fault", "image-cut"});
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    // Taken before the first UpdateImage, so these are the images as they stand after Connect
    // alone.
    Channels before(aibo);
    Stopwatch watch;
    EXPECT_EQ(aibo.UpdateImage(), 0) << "the image number is counted as before";
    EXPECT_LT(watch.Seconds(), 1.0) << "a closed channel is not waited for";
    EXPECT_FALSE(aibo.IsNewImage());
    EXPECT_TRUE(SameImages(before, Channels(aibo))) << "half a packet reached the images";
}

TEST(AiboCamera, ASilentCameraCostsOneTimeOutThenNothingUntilTheNextConnect)
{
    auto standIn = StartStandIn();
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    // One good image first, so that the later comparison with fresh has real camera content to
    // preserve.
    ASSERT_EQ(aibo.UpdateImage(), 0);
    EXPECT_TRUE(aibo.IsNewImage());
    Channels fresh(aibo);

    // The robot stops answering, the connection stays up.
    ASSERT_TRUE(StopProcess(standIn->Pid()));
    Stopwatch first;
    EXPECT_EQ(aibo.UpdateImage(), 1);
    EXPECT_LT(first.Seconds(), 3.0) << "one receive time-out, not ten";
    EXPECT_FALSE(aibo.IsNewImage());
    EXPECT_TRUE(SameImages(fresh, Channels(aibo)));
    Stopwatch second;
    EXPECT_EQ(aibo.UpdateImage(), 2);
    EXPECT_LT(second.Seconds(), 0.5) << "the dead channel is not asked again";
    EXPECT_FALSE(aibo.IsNewImage());

    // The process must run again before the reconnect, because a stopped one cannot answer the
    // greeting.
    ASSERT_EQ(::kill(standIn->Pid(), SIGCONT), 0);
    ASSERT_TRUE(aibo.Disconnect());
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    // The number goes on from the two failed calls; neither they nor the reconnect reset it.
    EXPECT_EQ(aibo.UpdateImage(), 3);
    EXPECT_TRUE(aibo.IsNewImage()) << "a new connection asks the camera again";
}

TEST(AiboCamera, TheImageSilentFaultGreetsButNeverSendsAnImage)
{
    auto standIn = StartStandIn({"--fault", "image-silent"});
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
    Stopwatch watch;
    EXPECT_EQ(aibo.UpdateImage(), 0);
    EXPECT_FALSE(aibo.IsNewImage());
    EXPECT_LT(watch.Seconds(), 3.0);
}

// A recorded run of one image, replayed.
struct Replay {
    Replay()
    {
        pro = tmp.Path("lauf.pro");
        // The protocol holds a single image entry, number 0. A test writes the matching
        // image000.bmp into the same folder itself. EXPECT is used because gtest's ASSERT macros
        // return from the function, which a constructor does not allow.
        EXPECT_TRUE(WriteFile(pro, Protocol(0, "Connect\r\nUpdateImage 0\r\n")));
    }
    TempFolder tmp;
    std::string pro;
};

TEST(AiboCamera, InReplayTheChannelsAreRebuiltFromTheRecordedImage)
{
    Replay replay;
    TyxDIBitmap24 recorded(kW, kH);
    struct Case {
        RGBTRIPLE pixel;
        int y, u, v, hue, sat, val;
    };
    // RGBTRIPLE lists blue, green, red, so {0, 0, 255} is red. Hue maps the full circle of 360
    // degrees to 255: green at 120 degrees gives 85, blue at 240 gives 170, and yellow at 60 gives
    // 42.5, rounded to 43.
    const std::vector<Case> cases = {
        {{0, 0, 255}, 76, 86, 255, 0, 255, 255},    // red
        {{0, 0, 0}, 0, 128, 128, 0, 0, 0},          // black: hue undefined
        {{128, 128, 128}, 128, 128, 128, 0, 0, 128}, // grey: no hue
        {{255, 0, 0}, 29, 255, 108, 170, 255, 255}, // blue
        {{0, 255, 0}, 150, 44, 22, 85, 255, 255},   // green
        {{0, 255, 255}, 226, 2, 149, 43, 255, 255}, // yellow, hue 42.5
    };
    // Case i sits in column i of the bottom row, within the 16 pixels a live image masks, so the
    // checks also show that replay leaves that strip alone.
    for (std::size_t i = 0; i < cases.size(); ++i)
        recorded.SetP(static_cast<int>(i), kH - 1, cases[i].pixel);
    ASSERT_TRUE(recorded.WriteBmp(replay.tmp.Path("image000.bmp").c_str()));

    TyxAibo aibo;
    ASSERT_TRUE(aibo.Simulation(replay.pro.c_str(), -1, 0));
    ASSERT_TRUE(aibo.Connect("127.0.0.1"));
    EXPECT_EQ(aibo.UpdateImage(), 0);
    Channels c(aibo);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int x = static_cast<int>(i), y = kH - 1; // no masking strip in replay
        const Case& k = cases[i];
        EXPECT_EQ(c.r.GetP(x, y), k.pixel.rgbtRed) << i;
        EXPECT_EQ(c.g.GetP(x, y), k.pixel.rgbtGreen) << i;
        EXPECT_EQ(c.b.GetP(x, y), k.pixel.rgbtBlue) << i;
        EXPECT_EQ(c.y.GetP(x, y), k.y) << i;
        EXPECT_EQ(c.u.GetP(x, y), k.u) << i;
        EXPECT_EQ(c.v.GetP(x, y), k.v) << i;
        EXPECT_EQ(c.hue.GetP(x, y), k.hue) << i;
        EXPECT_EQ(c.sat.GetP(x, y), k.sat) << i;
        EXPECT_EQ(c.val.GetP(x, y), k.val) << i;
    }
    // Neither a second protocol entry nor an image001.bmp exists, so the next call must end the
    // replay and name the file it wanted.
    const Caught end = Thrown([&] { aibo.UpdateImage(); });
    EXPECT_EQ(end.msg, "Abbruch der Simulation!\n*Bild image001.bmp existiert nicht im angegebenen Pfad!*");
}

// Colours whose hue or saturation, computed in single precision, lies just
// below a whole number k: the rule gives k (adding Round's 1 in float first
// rounded up to k + 1). Expected values from exact fractions.
TEST(AiboCamera, HueAndSaturationJustBelowAWholeNumberRoundToIt)
{
    Replay replay;
    TyxDIBitmap24 recorded(kW, kH);
    struct Case {
        BYTE r, g, b;
        int hue, sat, val;
    };
    // For (64, 107, 22) green is largest and the spread is 85: hue is 42.5 * (2 + (22 - 64) / 85)
    // = 64 exactly, the kind of result single precision can miss by a hair. Saturation is 255 * 85
    // / 107 = 202.57, so 203.
    const std::vector<Case> cases = {
        {127, 255, 255, 128, 128, 255}, {127, 127, 255, 170, 128, 255}, {127, 200, 255, 146, 128, 255},
        {64, 107, 22, 64, 203, 107},    {68, 111, 26, 64, 195, 111},    {255, 127, 60, 15, 195, 255},
        {255, 0, 127, 234, 255, 255},
    };
    // The table lists red, green, blue but RGBTRIPLE is filled blue first, hence the reversed
    // order.
    for (std::size_t i = 0; i < cases.size(); ++i)
        recorded.SetP(static_cast<int>(i), 0, RGBTRIPLE{cases[i].b, cases[i].g, cases[i].r});
    ASSERT_TRUE(recorded.WriteBmp(replay.tmp.Path("image000.bmp").c_str()));
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Simulation(replay.pro.c_str(), -1, 0));
    ASSERT_TRUE(aibo.Connect("127.0.0.1"));
    ASSERT_EQ(aibo.UpdateImage(), 0);
    Channels c(aibo);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        const int x = static_cast<int>(i);
        EXPECT_EQ(c.hue.GetP(x, 0), k.hue) << int(k.r) << "," << int(k.g) << "," << int(k.b);
        EXPECT_EQ(c.sat.GetP(x, 0), k.sat) << int(k.r) << "," << int(k.g) << "," << int(k.b);
        EXPECT_EQ(c.val.GetP(x, 0), k.val) << int(k.r) << "," << int(k.g) << "," << int(k.b);
    }
}

TEST(AiboCamera, ARecordedImageOfAnotherSizeEndsTheReplay)
{
    Replay replay;
    // A well-formed bitmap, so its size is the only reason to refuse it.
    TyxDIBitmap24 small(10, 10);
    ASSERT_TRUE(small.WriteBmp(replay.tmp.Path("image000.bmp").c_str()));
    TyxAibo aibo;
    ASSERT_TRUE(aibo.Simulation(replay.pro.c_str(), -1, 0));
    ASSERT_TRUE(aibo.Connect("127.0.0.1"));
    const Caught c = Thrown([&] { aibo.UpdateImage(); });
    EXPECT_EQ(c.msg, "Abbruch der Simulation!\n*Bild image000.bmp ist kein Kamerabild mit 176 x 144 Bildpunkten!*");
    EXPECT_EQ(c.where, "Abbruch");
    EXPECT_EQ(aibo.GetRGB24().Width(), kW) << "the colour image keeps the camera size";
}

// A recorded image the reader refuses, with error reporting on (the reader
// throws) or off: the UpdateImage that loads it ends the replay naming that
// file, before its number is compared, and nothing is compared afterwards.
TEST(AiboCamera, AnUnreadableRecordedImageEndsTheReplayNamingIt)
{
    TempFolder source;
    TyxDIBitmap24 good(kW, kH);
    ASSERT_TRUE(good.WriteBmp(source.Path("good.bmp").c_str()));
    const std::string bytes = FileBytes(source.Path("good.bmp"));
    struct Case {
        const char* what;
        std::string file;
    };
    // The first 54 bytes of a 24-bit bitmap are its file header (14) and info header (40), so
    // "header only" announces a full picture but has no pixels.
    const std::vector<Case> cases = {
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"header only", bytes.substr(0, 54)},
        {"empty", ""},
        {"no picture", "UpdateImage 1\r\n"},
    };
    for (const Case& k : cases) {
        for (int report : {0, 1}) {
            SCOPED_TRACE(std::string(k.what) + (report ? ", reporting on" : ", reporting off"));
            // A new folder for every round, so no file of the previous case can be picked up.
            TempFolder tmp;
            const std::string pro = tmp.Path("lauf.pro");
            ASSERT_TRUE(WriteFile(pro, Protocol(0, "Connect\r\nUpdateImage 0\r\nUpdateImage 1\r\nStand\r\nDisconnect\r\n")));
            ASSERT_TRUE(WriteFile(tmp.Path("image000.bmp"), bytes));
            ASSERT_TRUE(WriteFile(tmp.Path("image001.bmp"), k.file));
            TyxAibo aibo;
            ReportErrors reporting(report);
            ASSERT_TRUE(aibo.Simulation(pro.c_str(), -1, 0));
            ASSERT_TRUE(aibo.Connect("127.0.0.1"));
            // Image 0 is good and must load, which pins the failure below to image 1.
            ASSERT_EQ(aibo.UpdateImage(), 0);
            const Caught c = Thrown([&] { aibo.UpdateImage(); });
            EXPECT_EQ(c.msg,
                      "Abbruch der Simulation!\n*Bild image001.bmp ist kein Kamerabild mit 176 x 144 Bildpunkten!*");
            EXPECT_EQ(c.where, "Abbruch");
            EXPECT_EQ(aibo.GetRGB24().Width(), kW);
            // The replay has ended: no comparison with the entries left.
            EXPECT_TRUE(aibo.Stand());
            EXPECT_TRUE(aibo.Disconnect());
        }
    }
}

} // namespace

// The shipped bound of UpdateImage against a camera that answers "no image"
// after 0.95 s each time (each answer well within its own time-out), and a
// packet that flows in 1000-byte pieces 50 ms apart (1.6 s, no gap near the
// time-out): the first is given up at the bound, the second delivers.
TEST(AiboFullLength, UpdateImageKeepsItsBoundWhateverThePacingOfTheCamera)
{
    // Sets the time scale to 1 until the test ends; it has to precede Connect and the calls being
    // timed. The destructor restores the old scale even when an assertion leaves early.
    FullLengthTimeOuts full;
    struct Case {
        const char* fault;
        bool newImage;
    };
    // The slow packet has 15840 bytes of Y and half as many each of U and V, 31680 in all: 32
    // pieces at 50 ms, the 1.6 s named above.
    for (const Case& c : {Case{"image-empty-slow", false}, Case{"image-slow", true}}) {
        SCOPED_TRACE(c.fault);
        auto standIn = StartStandIn({"--fault", c.fault});
        TyxAibo aibo;
        ASSERT_TRUE(aibo.Connect(standIn->Address().c_str()));
        // Two calls, each with its own stopwatch: the bound holds for every call, and the number
        // advances whether or not an image came.
        for (int call = 0; call < 2; ++call) {
            Stopwatch watch;
            EXPECT_EQ(aibo.UpdateImage(), call);
            // The 0.3 s on top of the bound is slack for scheduling.
            EXPECT_LT(watch.Seconds(), static_cast<int>(TyxAibo::kUpdateImageMs) / 1000.0 + 0.3);
            EXPECT_EQ(aibo.IsNewImage(), c.newImage);
        }
        standIn->Kill(); // the disconnect's wait is not part of it
    }
}
