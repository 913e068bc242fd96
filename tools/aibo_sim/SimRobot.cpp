/*
 * Simulates the robot by keeping its state in plain variables and ray tracing what its camera
 * would see. Command texts change the pose, the ball, the head joints or the named variables, and
 * queries read that state back. Some answers are worked out on demand: distance and brightness
 * come from the same ray tracer as the camera picture. A packet is built by sending a ray through
 * each pixel, turning the colours into brightness and colour-difference planes and packing these
 * into 5-bit samples. The finished packet is cached, so code that changes anything visible must
 * clear it. Time is passed in by the caller, and being busy is just a comparison with a stored end
 * time.
 */
#include "SimRobot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace aibo_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRoom = SimRobot::kRoomHalf;
constexpr double kWallHeight = 900;
constexpr int kW = 176, kH = 144;

const char* const kLatches[] = {"Head_ON",  "Head_Pat", "Head_Hit", "Jaw_ON",   "Back_ON",  "LFLeg_ON",
                                "RFLeg_ON", "LRLeg_ON", "RRLeg_ON", "RTail_ON", "CTail_ON", "LTail_ON"};

// SimRobot::Rgb is private to the class, so this file-level table needs a type of its own.
struct WallRgb {
    double r, g, b;
};
// Indexed by wall number, in the order in which Trace() goes through the walls: +x, -x, +y, -y.
constexpr WallRgb kWallColours[4] = {{200, 190, 150}, {150, 170, 215}, {215, 200, 120}, {190, 150, 150}};

double Rad(double deg) { return deg * kPi / 180.0; }

// Writes rest only on a match. A text shorter than the prefix simply compares unequal.
bool StartsWith(const std::string& s, const char* prefix, std::string& rest)
{
    std::size_t n = std::char_traits<char>::length(prefix);
    if (s.compare(0, n, prefix) != 0)
        return false;
    rest = s.substr(n);
    return true;
}

// Accepts a number only if it takes up the whole text, so "12x" and "" fail and leave out
// untouched. Base 0 also reads "0x1F" as 31 and "010" as 8.
bool ParseInt(const std::string& s, int& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end != 0)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

SimRobot::SimRobot(int busyMs) : m_busyMs(busyMs), m_busyUntil(Clock::now())
{
    m_vars["AP_Version"] = 300;
    m_vars["Batt_Rest"] = 87;
    m_vars["Batt_Temp"] = 31;
    m_vars["Body_Temp"] = 34;
    for (const char* latch : kLatches)
        m_vars[latch] = 0;
}

bool SimRobot::IsLatch(const std::string& name) const
{
    for (const char* latch : kLatches)
        if (name == latch)
            return true;
    return false;
}

// Creates the variable if the name is new.
void SimRobot::Set(const std::string& name, int value)
{
    m_picture.clear();
    m_vars[name] = value;
}

double SimRobot::CameraHeight() const
{
    switch (m_posture) {
    case kSit: return 200;
    case kLie: return 120;
    default: return 260;
    }
}

// Moves along the heading, backwards for a negative mm. Distances are rounded up to whole 5 mm
// steps: 12 mm takes three steps, 15 mm in all. Each step is tested before it is taken, so the
// robot keeps its last allowed position.
void SimRobot::Walk(double mm)
{
    double hx = std::cos(Rad(m_heading)), hy = std::sin(Rad(m_heading));
    // Walk in small steps; stop at the walls and just before the ball.
    const double step = mm < 0 ? -5 : 5;
    for (double done = 0; std::fabs(done) < std::fabs(mm); done += step) {
        double nx = m_x + hx * step, ny = m_y + hy * step;
        if (std::fabs(nx) > kRoom - 200 || std::fabs(ny) > kRoom - 200)
            break;
        if (std::hypot(nx - m_ballX, ny - m_ballY) < 180)
            break;
        m_x = nx;
        m_y = ny;
    }
}

// Does nothing if the ball is more than 320 mm away. Walk() stops about 180 mm from the ball,
// which is within reach. The ball jumps 1000 mm in the kick direction, and each axis is clamped so
// that it rests against a wall, at most 1955 mm from the middle.
void SimRobot::Kick(int angle)
{
    if (std::hypot(m_ballX - m_x, m_ballY - m_y) > 320)
        return;
    double a = Rad(m_heading + angle);
    m_ballX = std::clamp(m_ballX + 1000 * std::cos(a), -kRoom + kBallRadius, kRoom - kBallRadius);
    m_ballY = std::clamp(m_ballY + 1000 * std::sin(a), -kRoom + kBallRadius, kRoom - kBallRadius);
}

bool SimRobot::Command(const std::string& text, Clock::time_point now)
{
    // Cleared before the text is even looked at, so that no branch below can forget it; an unknown
    // text costs one extra rendering.
    m_picture.clear();
    std::string rest;
    // Of the two numbers, WALK uses only the second and KICK only the first. CONTACT.FRONT.
    // actions move nothing but still make the robot busy, while an unknown action returns before
    // Busy().
    if (StartsWith(text, "PLAY:ACTION:", rest)) {
        int a = 0, b = 0;
        if (rest == "STAND")
            m_posture = kStand;
        else if (rest == "SIT")
            m_posture = kSit;
        else if (rest == "LIE")
            m_posture = kLie;
        else if (std::sscanf(rest.c_str(), "TURN:%d", &a) == 1)
            m_heading = std::fmod(m_heading + a + 3600.0, 360.0);
        else if (std::sscanf(rest.c_str(), "WALK:%d:%d", &a, &b) == 2)
            Walk(b);
        else if (std::sscanf(rest.c_str(), "KICK:%d:%d", &a, &b) == 2)
            Kick(a);
        else if (rest.compare(0, 14, "CONTACT.FRONT.") != 0)
            return false;
        Busy(now);
        return true;
    }
    if (StartsWith(text, "SET:", rest)) {
        // Splits at the last colon, so the name itself may contain colons.
        std::size_t colon = rest.rfind(':');
        int v = 0;
        if (colon == std::string::npos || !ParseInt(rest.substr(colon + 1), v))
            return false;
        std::string name = rest.substr(0, colon);
        if (name != "joints")
            m_vars[name] = v; // lights and latch resets
        return true;
    }
    // Head moves come in three steps: copy the current joints, overwrite some of them, then apply
    // all three. Without this copy, joints that are not set again would move to older pending
    // values.
    if (text.compare(0, 13, "AP_GETJOINTS:") == 0) {
        std::copy(m_head, m_head + 3, m_pending);
        return true;
    }
    int joint = 0, angle = 0;
    if (std::sscanf(text.c_str(), "AP_SETW:joints:%d:%d", &joint, &angle) == 2) {
        if (joint < 0 || joint > 2)
            return false;
        m_pending[joint] = angle;
        return true;
    }
    // Limits apply only here, so a pending tilt of 60 is stored as it is and ends up as 45.
    if (text.compare(0, 14, "AP_MOVEJOINTS:") == 0) {
        m_head[0] = std::clamp(m_pending[0], -90, 45);
        m_head[1] = std::clamp(m_pending[1], -90, 90);
        m_head[2] = std::clamp(m_pending[2], -30, 30);
        Busy(now);
        return true;
    }
    int setting = 0, value = 0;
    // Settings 1 and 3 are accepted without effect; 2 is the gain that Trace() uses for picture
    // brightness.
    if (std::sscanf(text.c_str(), "AP_DEVCTL:%d:%d", &setting, &value) == 2) {
        if (setting == 2)
            m_gain = std::clamp(value, 1, 3);
        return setting >= 1 && setting <= 3;
    }
    if (text == "STOP" || text == "HALT") {
        // Value() tests now < m_busyUntil, so "Wait" reads 0 from this very moment.
        m_busyUntil = now;
        return true;
    }
    return text == "QUIT" || text == "AP_DIM:joints:3";
}

// The computed names are tested first and therefore hide stored variables of the same name. On
// false, value is left unchanged.
bool SimRobot::Value(const std::string& name, Clock::time_point now, int& value)
{
    if (name == "Wait") {
        value = now < m_busyUntil ? 1 : 0;
        return true;
    }
    if (name == "Head_Tilt" || name == "Head_Pan" || name == "Head_Roll") {
        value = m_head[name == "Head_Tilt" ? 0 : name == "Head_Pan" ? 1 : 2];
        return true;
    }
    if (name == "Distance") {
        double dx, dy, dz, d;
        CameraRay(kW / 2.0, kH / 2.0, dx, dy, dz);
        Trace(dx, dy, dz, d);
        // The reading is capped at 900 mm, however far the ray goes.
        value = static_cast<int>(std::min(d, 900.0));
        return true;
    }
    // Averages a freshly rendered brightness plane and does not use the cached packet, so each
    // query costs a full picture.
    if (name == "Brightness") {
        std::vector<int> ys, us, vs;
        RenderPlanes(ys, us, vs);
        long sum = 0;
        for (int lum : ys)
            sum += lum;
        value = static_cast<int>(sum / static_cast<long>(ys.size()));
        return true;
    }
    auto it = m_vars.find(name);
    if (it == m_vars.end())
        return false;
    value = it->second;
    return true;
}

void SimRobot::CameraRay(double u, double v, double& dx, double& dy, double& dz) const
{
    // Pinhole camera, 57.6 x 47.8 degrees; head pitch raises the view, yaw
    // turns it left, roll tilts the picture.
    double cx = (u + 0.5 - kW / 2.0) / (kW / 2.0) * std::tan(Rad(57.6 / 2));
    double cy = (kH / 2.0 - v - 0.5) / (kH / 2.0) * std::tan(Rad(47.8 / 2));
    double roll = Rad(m_head[2]);
    double rx = cx * std::cos(roll) - cy * std::sin(roll);
    double ry = cx * std::sin(roll) + cy * std::cos(roll);
    // Builds the forward, right and up vectors of the head. With heading 90 and the head at zero,
    // forward is +y, right is +x and up is +z.
    double az = Rad(m_heading + m_head[1]), el = Rad(m_head[0]);
    double fx = std::cos(az) * std::cos(el), fy = std::sin(az) * std::cos(el), fz = std::sin(el);
    double rgx = std::sin(az), rgy = -std::cos(az);
    double ux = -std::cos(az) * std::sin(el), uy = -std::sin(az) * std::sin(el), uz = std::cos(el);
    dx = fx + rx * rgx + ry * ux;
    dy = fy + rx * rgy + ry * uy;
    dz = fz + ry * uz;
    // Trace() relies on unit length: its ray parameter is then a distance in millimetres, and its
    // ball equation needs no leading coefficient.
    double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= len;
    dy /= len;
    dz /= len;
}

// Keeps the nearest hit so far in best, and each surface replaces the colour only if it is closer.
// A ray that hits nothing keeps the dark default colour and a distance of 1e9.
SimRobot::Rgb SimRobot::Trace(double dx, double dy, double dz, double& distance) const
{
    const double ox = m_x, oy = m_y, oz = CameraHeight();
    double best = 1e9;
    Rgb colour{40, 40, 48};
    // Ball.
    double bx = ox - m_ballX, by = oy - m_ballY, bz = oz - kBallRadius;
    // Quadratic for a ray and a sphere resting on the floor. A negative discriminant is a miss,
    // and the smaller root is the near side.
    double b = bx * dx + by * dy + bz * dz;
    double c = bx * bx + by * by + bz * bz - kBallRadius * kBallRadius;
    double disc = b * b - c;
    if (disc >= 0) {
        double t = -b - std::sqrt(disc);
        if (t > 0 && t < best) {
            best = t;
            // Height of the surface normal, from -1 at the bottom to 1 at the top, so the ball is
            // brightest on top.
            double nz = (oz + t * dz - kBallRadius) / kBallRadius;
            double shade = 0.55 + 0.45 * std::max(0.0, nz);
            colour = {235 * shade, 60 * shade, 150 * shade}; // the pink ball
        }
    }
    // Floor: a carpet of 250 mm tiles.
    if (dz < 0) {
        double t = -oz / dz;
        if (t < best) {
            best = t;
            double px = ox + t * dx, py = oy + t * dy;
            // floor rather than a plain cast keeps the pattern regular across zero: a cast would
            // merge the tiles on both sides of it.
            bool odd = (static_cast<int>(std::floor(px / 250)) + static_cast<int>(std::floor(py / 250))) & 1;
            colour = odd ? Rgb{95, 135, 80} : Rgb{120, 160, 100};
        }
    }
    // Walls, each in its own colour so that turns are easy to follow.
    for (int wall = 0; wall < 4; ++wall) {
        double d = wall < 2 ? dx : dy;
        double o = wall < 2 ? ox : oy;
        double plane = (wall % 2 == 0) ? kRoom : -kRoom;
        // Skips walls the ray does not head towards, which also rules out a division by zero
        // below.
        if ((plane > 0 && d <= 0) || (plane < 0 && d >= 0))
            continue;
        double t = (plane - o) / d;
        if (t <= 0 || t >= best)
            continue;
        double hz = oz + t * dz;
        if (hz < 0)
            continue;
        best = t;
        if (hz > kWallHeight)
            colour = {225, 225, 230}; // ceiling-white upper wall
        else if (hz < 60)
            colour = {70, 55, 45}; // skirting board
        else
            colour = {kWallColours[wall].r, kWallColours[wall].g, kWallColours[wall].b};
    }
    distance = best;
    // Full brightness up to 1200 mm, falling to 0.6 from 4400 mm on. Gain 2 is neutral, 1 gives
    // 0.85 and 3 gives 1.15.
    double fade = std::clamp(1.15 - best / 8000.0, 0.6, 1.0) * (0.7 + 0.15 * m_gain);
    return {colour.r * fade, colour.g * fade, colour.b * fade};
}

// Brightness is kept for each pixel, but each horizontal pair shares one averaged U and V, so
// those planes are half as wide.
void SimRobot::RenderPlanes(std::vector<int>& ys, std::vector<int>& us, std::vector<int>& vs) const
{
    ys.assign(kW * kH, 0);
    us.assign(kW / 2 * kH, 0);
    vs.assign(kW / 2 * kH, 0);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; x += 2) {
            double uSum = 0, vSum = 0;
            for (int k = 0; k < 2; ++k) {
                double dx, dy, dz, d;
                CameraRay(x + k, y, dx, dy, dz);
                Rgb c = Trace(dx, dy, dz, d);
                double r = std::clamp(c.r, 0.0, 255.0), g = std::clamp(c.g, 0.0, 255.0),
                       bl = std::clamp(c.b, 0.0, 255.0);
                // The inverse of the library's decoding formulas.
                double lum = 0.299 * r + 0.587 * g + 0.114 * bl;
                ys[y * kW + x + k] = static_cast<int>(lum);
                uSum += (bl - lum) / 1.779 + 128;
                vSum += (r - lum) / 1.4075 + 128;
            }
            us[y * (kW / 2) + x / 2] = static_cast<int>(uSum / 2);
            vs[y * (kW / 2) + x / 2] = static_cast<int>(vSum / 2);
        }
    }
}

// Although const, this fills m_picture, so threads sharing one object need a lock around it.
void SimRobot::RenderPacket(std::vector<unsigned char>& packet) const
{
    if (!m_picture.empty()) {
        packet = m_picture;
        return;
    }
    packet.assign(31700, 0);
    packet[0] = 0x10;
    packet[1] = 0x00;
    packet[2] = 0x01;
    packet[3] = 0x05;
    std::vector<int> ys, us, vs;
    RenderPlanes(ys, us, vs);
    // 8 samples of 5 bits in every 5 bytes, least significant bits first.
    auto pack = [](const std::vector<int>& values, unsigned char* out) {
        // Reads eight values at a time without a bounds check, so plane sizes must be multiples of
        // 8. The 25344 brightness values give 15840 bytes, and each colour plane of 12672 gives
        // 7920.
        for (std::size_t i = 0; i < values.size(); i += 8) {
            unsigned long long bits = 0;
            for (int k = 0; k < 8; ++k) {
                // Rounds to the nearest multiple of 8: 128 becomes 16, which decodes to 128 again.
                // The clamp matters because 255 would round to 32, which does not fit in 5 bits
                // and would spill into the next sample.
                unsigned long long s = static_cast<unsigned>(std::clamp((values[i + k] + 4) / 8, 0, 31));
                bits |= s << (5 * k);
            }
            for (int k = 0; k < 5; ++k)
                out[i / 8 * 5 + k] = static_cast<unsigned char>(bits >> (8 * k));
        }
    };
    pack(ys, &packet[20]);
    pack(us, &packet[20 + 15840]);
    pack(vs, &packet[20 + 15840 + 7920]);
    m_picture = packet;
}

SimRobot::Pose SimRobot::CurrentPose() const
{
    return {m_x, m_y, m_heading, m_ballX, m_ballY, static_cast<int>(m_posture), {m_head[0], m_head[1], m_head[2]}};
}

void SimRobot::ResetPose()
{
    // A fresh robot supplies the start values, so they are written down only in the member
    // initialisers. Gain and busy time are not reset.
    const SimRobot start(0);
    m_picture.clear();
    m_x = start.m_x;
    m_y = start.m_y;
    m_heading = start.m_heading;
    m_ballX = start.m_ballX;
    m_ballY = start.m_ballY;
    m_posture = start.m_posture;
    std::copy(start.m_head, start.m_head + 3, m_head);
    std::copy(start.m_pending, start.m_pending + 3, m_pending);
}

void SimRobot::WallColour(int wall, int& r, int& g, int& b)
{
    const WallRgb& c = kWallColours[std::clamp(wall, 0, 3)];
    r = static_cast<int>(c.r);
    g = static_cast<int>(c.g);
    b = static_cast<int>(c.b);
}

std::string SimRobot::Describe(Clock::time_point now) const
{
    std::ostringstream out;
    out << "Position (" << static_cast<int>(m_x) << ", " << static_cast<int>(m_y) << ") mm, Richtung "
        << static_cast<int>(m_heading) << " Grad, Kopf " << m_head[0] << "/" << m_head[1] << "/" << m_head[2]
        << ", Ball (" << static_cast<int>(m_ballX) << ", " << static_cast<int>(m_ballY) << "), "
        << (now < m_busyUntil ? "beschaeftigt" : "bereit") << "\n ";
    // Lists stored variables only, in name order; computed ones such as "Distance" do not appear.
    for (const auto& [name, value] : m_vars)
        out << " " << name << "=" << value;
    return out.str();
}

} // namespace aibo_sim
