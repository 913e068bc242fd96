// Helpers of the robot link tests: a stand-in per test on its own loopback
// address, connections that expose the bare connect, clocks and a packet decoder.
#pragma once

#include "../../tools/aibo_sim/StandInProcess.h"

#include "TyxAiboRCode.h"
#include "TyxAiboTelemetry.h"
#include "TyxYuv10.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace aibo_test {

// The scale of the robot's time-outs in these tests (TimeScale.cpp).
constexpr double kTimeScale = 0.25;

// Seconds of a time-out or wait of the library, on the tests' scale.
inline double Scaled(double seconds) { return seconds * quol::RobotTimeScale(); }
// A stand-in timing in milliseconds on the tests' scale, as an option value.
inline std::string ScaledMs(int ms) { return std::to_string(static_cast<int>(ms * kTimeScale)); }

// Whether a program of that name is on the PATH (the X server tests need Xvfb, openbox, xdotool).
inline bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The shipped time-outs for one test.
class FullLengthTimeOuts {
public:
    FullLengthTimeOuts() : m_old(quol::RobotTimeScale()) { quol::SetRobotTimeScale(1.0); }
    ~FullLengthTimeOuts() { quol::SetRobotTimeScale(m_old); }

private:
    double m_old;
};

// Starts the stand-in with the given options; fails the test when it does not come up.
inline std::unique_ptr<aibo_sim::StandInProcess> StartStandIn(const std::vector<std::string>& args = {})
{
    auto standIn = std::make_unique<aibo_sim::StandInProcess>(QUOL_PROGRAM_DIR "/aibo_sim", args);
    EXPECT_TRUE(standIn->Started()) << standIn->Error();
    return standIn;
}

// The command texts the stand-in has received so far, in order.
inline std::vector<std::string> Commands(const aibo_sim::StandInProcess& standIn)
{
    std::vector<std::string> texts;
    std::istringstream log(standIn.Log());
    std::string line;
    const std::string marker = "Befehl: ";
    while (std::getline(log, line)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        std::string text = line.substr(at + marker.size());
        const std::size_t note = text.find("  (unbekannt");
        if (note != std::string::npos)
            text.resize(note);
        texts.push_back(text);
    }
    return texts;
}

// Connections opened without handshake or version check, to reach the
// exchanges behind a failing one.
struct RawRCode : TyxAiboRCode {
    using TyxAiboConnection::SimpleConnect;
    bool Open(const unsigned char ip[4]) { return SimpleConnect(ip, kPort); }
};
struct RawTelemetry : TyxAiboTelemetry {
    using TyxAiboConnection::SimpleConnect;
    bool Open(const unsigned char ip[4]) { return SimpleConnect(ip, kPort); }
};

class Stopwatch {
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// CPU time the calling thread has used, in seconds.
inline double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Repeats probe until it returns true, for at most timeoutSeconds.
template <class Probe>
bool Eventually(Probe probe, double timeoutSeconds = 5.0)
{
    Stopwatch watch;
    while (watch.Seconds() < timeoutSeconds)
        if (probe())
            return true;
    return false;
}

// The 8-bit values (sample * 8) of one plane of a camera packet.
inline std::vector<int> Expand(const unsigned char* plane, int bytes)
{
    std::vector<int> values;
    for (int i = 0; i + 5 <= bytes; i += 5) {
        unsigned long long bits = 0;
        for (int k = 0; k < 5; ++k)
            bits |= static_cast<unsigned long long>(plane[i + k]) << (8 * k);
        for (int k = 0; k < 8; ++k)
            values.push_back(static_cast<int>((bits >> (5 * k)) & 31) * 8);
    }
    return values;
}

} // namespace aibo_test
