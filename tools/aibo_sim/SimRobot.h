// The stand-in's robot: its variables, what the command texts do to it, and
// the camera picture of a small room (floor, four walls, a ball) seen from
// the robot's head.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace aibo_sim {

class SimRobot {
public:
    using Clock = std::chrono::steady_clock;

    explicit SimRobot(int busyMs);

    // Carries out one command text (without its zero byte). Returns false for
    // a text the robot does not know; such texts are ignored, as on the robot.
    bool Command(const std::string& text, Clock::time_point now);

    // The value of a variable as the robot prints it; false if unknown.
    bool Value(const std::string& name, Clock::time_point now, int& value);

    // Sets a variable directly (console, start options); touch latches too.
    void Set(const std::string& name, int value);
    bool IsLatch(const std::string& name) const;

    // Renders the current view into a 31700-byte camera packet.
    void RenderPacket(std::vector<unsigned char>& packet) const;

    std::string Describe(Clock::time_point now) const;

    // What the view window shows of the robot (millimetres, degrees).
    struct Pose {
        double x, y, heading, ballX, ballY;
        int posture; // 0 stand, 1 sit, 2 lie
        int head[3]; // tilt, pan, roll
    };
    Pose CurrentPose() const;
    bool IsBusy(Clock::time_point now) const { return now < m_busyUntil; }
    const std::map<std::string, int>& Variables() const { return m_vars; }
    // Robot and ball back where they started; variables stay as they are.
    void ResetPose();

    // The room: walls at +-kRoomHalf; wall 0 at +x, 1 at -x, 2 at +y, 3 at -y.
    static constexpr double kRoomHalf = 2000;
    static constexpr double kBallRadius = 45;
    static void WallColour(int wall, int& r, int& g, int& b);

private:
    struct Rgb {
        double r, g, b;
    };
    void RenderPlanes(std::vector<int>& ys, std::vector<int>& us, std::vector<int>& vs) const;
    Rgb Trace(double dx, double dy, double dz, double& distance) const;
    void CameraRay(double u, double v, double& dx, double& dy, double& dz) const;
    double CameraHeight() const;
    void Walk(double mm);
    void Kick(int angle);
    void Busy(Clock::time_point now) { m_busyUntil = now + std::chrono::milliseconds(m_busyMs); }

    int m_busyMs;
    Clock::time_point m_busyUntil;
    std::map<std::string, int> m_vars;
    // Pose in the room (millimetres, degrees; heading 0 looks along +x).
    double m_x = 0, m_y = -1200, m_heading = 90;
    double m_ballX = 0, m_ballY = -400;
    enum Posture { kStand, kSit, kLie } m_posture = kStand;
    // Head joints: current and as set by AP_SETW before AP_MOVEJOINTS.
    int m_head[3] = {0, 0, 0};
    int m_pending[3] = {0, 0, 0};
    int m_gain = 2;
    // The picture changes only with a command: render it once per change.
    mutable std::vector<unsigned char> m_picture;
};

} // namespace aibo_sim
