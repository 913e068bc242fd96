/*
 * Turns method calls on a robot object into command texts and variable queries over two
 * connections, one for text and one for telemetry. Connect must succeed first: commands check
 * m_bConnected before anything else. Motion and light commands then go through Perform, which
 * records a protocol line, compares it in a replay, or hands the texts to Send. Sensors read robot
 * variables through QueryValue, which repeats failed queries. Both Send and QueryValue end in
 * LostConnection when they fail, and m_bEnding and m_bClosing decide how long the last steps may
 * wait and whether a loss is reported.
 */
#include "TyxAibo.h"

#include "AiboText.h"
#include "MessageLoop.h"
#include "Platform.h"
#include "TyxApplication.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Reported for a command given without a connection and also when a live connection breaks during
// a send or a query.
constexpr int kNotConnected = 20072;
constexpr int kBadKickAngle = 20073;
constexpr int kBadHeadAngles = 20074;

// Gives the 0 or 1 that the %d fields of protocol lines and light commands take.
int Bit(bool b) { return b ? 1 : 0; }

// Marks the stretch of Disconnect or ShutDown, also when it is left by an exception.
struct Closing {
    // The old value is taken in the initialiser list, before the body sets the flag. The
    // destructor puts that value back instead of plain false, so a Closing inside another one
    // leaves the flag set for the outer stretch.
    explicit Closing(bool& flag) : m_flag(flag), m_old(flag) { flag = true; }
    ~Closing() { m_flag = m_old; }
    bool& m_flag;
    bool m_old;
};

// A failed Connect is shown to the user in a message box and does not go through Error, unlike the
// numbered reports of the other methods.
void ConnectFailure(const char* text)
{
    quol::ShowMessageBox(nullptr, text, "TyxError!", quol::kBoxOk | quol::kBoxIconError);
}

} // namespace

TyxAibo::TyxAibo()
    : m_yuvPacket{}, m_bConnected(false), m_nImageCounter(0), m_incoming(std::make_unique<TyxYuv10>()),
      m_bNewImage(false), m_bCameraDead(false), m_bEnding(false), m_bClosing(false)
{
    // All ten images get their full size of 176 by 144 here, so they can be read before the first
    // camera packet has arrived.
    const int cx = GetImageSizeX(), cy = GetImageSizeY();
    m_rgb.ReAlloc(cx, cy);
    for (TyxDIBitmap* image : {&m_y, &m_u, &m_v, &m_r, &m_g, &m_b, &m_hue, &m_sat, &m_val})
        image->ReAlloc(cx, cy);
    // The red, green and blue channels keep plain 0 to 255 levels as pixels, and the palette alone
    // gives the colour: pixel 200 shows as (200, 0, 0) in m_r and as (0, 200, 0) in m_g.
    for (int i = 0; i < 256; ++i) {
        const BYTE level = static_cast<BYTE>(i);
        m_r.SetPalIndexRGB(i, level, 0, 0);
        m_g.SetPalIndexRGB(i, 0, level, 0);
        m_b.SetPalIndexRGB(i, 0, 0, level);
    }
}

TyxAibo::~TyxAibo()
{
    // The program is ending: its frame was closed, or (a global robot object)
    // its run is over. Nobody waits for the robot any more nor answers a
    // comparison list, so a replay ends here and the rest state is sent (and
    // recorded) and the connections closed at once. Before, a robot that no
    // longer answered kept the ended program alive for seconds, one that
    // stayed busy for its whole wait bound, and a replay cut short showed its
    // ERROR list after the frame had gone (without the application: a crash).
    const HWND frame = TyxWindowMDI::GetFrame();
    // A null frame with the application still running does not count as ending; the robot then
    // gets the normal, waiting Disconnect.
    if (!quol::ApplicationRunning() || (frame && !quol::IsWindow(frame))) {
        // Must be set before Disconnect below: it makes WaitForAibo return at once and gives each
        // Send a deadline that has already come.
        m_bEnding = true;
        m_simulation.StopSimulation();
    }
    // Nothing may leave a destructor: a replay that ends here, or a report
    // with error reporting on, is dropped.
    try {
        // Does nothing when the program has already disconnected, because Disconnect returns false
        // silently in that case.
        Disconnect();
    } catch (...) {
    }
}

void TyxAibo::Report(int id, const char* method)
{
    // The joined name is a temporary string that lives until Error has returned, so the pointer is
    // valid during the call only.
    LibraryApplication().Error(id, (std::string("TyxAibo::") + method).c_str());
}

bool TyxAibo::CheckConnected(const char* method)
{
    // Commands call this before Perform, so one given without a connection leaves no protocol line
    // and sends nothing.
    if (m_bConnected)
        return true;
    Report(kNotConnected, method);
    return false;
}

// Four decimal numbers 0…255 separated by dots, read like "%d.%d.%d.%d"
// (text after the fourth number is ignored), without sscanf's undefined
// behaviour on numbers too long for an int.
bool TyxAibo::ParseIPAddrString(unsigned char out[4], const char* text)
{
    if (!text)
        return false;
    long n[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The dot is required only between numbers. "1.2.3" fails here in the last round,
            // where p stands on the terminating zero.
            if (*p != '.')
                return false;
            ++p;
        }
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        n[i] = std::strtol(p, &end, 10);
        // end == p means that no digits were found, as between the dots of "1..2.3".
        if (end == p || errno == ERANGE)
            return false;
        p = end;
    }
    for (long v : n)
        if (v < 0 || v > 255)
            return false;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(n[i]);
    return true;
}

bool TyxAibo::Connect(const char* ipAddress)
{
    TyxApplication::SetWaitCursor(1);
    bool ok = false;
    unsigned char ip[4];
    // The address is checked before the mode is looked at, so a replay needs a well-formed address
    // too, although it opens no connection.
    if (!ParseIPAddrString(ip, ipAddress)) {
        ConnectFailure("Ungültige IP-Adresse!");
        TyxApplication::SetWaitCursor(0);
        return false;
    }
    if (m_simulation.GetProtoStatus())
        ok = m_simulation.WriteAction("Connect");
    if (m_simulation.GetSimuStatus()) {
        // In a replay the flag alone stands for the connection. Without it CheckConnected would
        // refuse the commands that are to be compared.
        m_bConnected = true;
        TyxApplication::SetWaitCursor(0);
        return m_simulation.CompareAction("Connect");
    }
    m_bCameraDead = false;
    m_bEnding = false;
    try {
        // The text channel is tried only after the telemetry channel is open. RobotWaitTurn can
        // throw during either attempt when the frame is closed, which the handler below turns into
        // a full clean-up before passing the exception on.
        m_bConnected = m_telemetry.Connect(ip) && m_rcode.Connect(ip);
    } catch (TyxEndMainException&) {
        m_telemetry.Disconnect();
        m_rcode.Disconnect();
        m_bConnected = false;
        m_bEnding = true;
        TyxApplication::SetWaitCursor(0);
        throw;
    }
    if (m_bConnected) {
        // The wait cursor goes also when a lost connection is reported.
        struct CursorOff {
            ~CursorOff() { TyxApplication::SetWaitCursor(0); }
        } cursorOff;
        // Prepares the three-element joints variable that MoveHead later fills at indices 0 to 2.
        // The chain of && skips all later steps after the first failure.
        ok = m_rcode.SendCommandString("SET:joints:1");
        ok = ok && m_rcode.SendCommandString("AP_DIM:joints:3");
        // The touch latches are cleared so that a touch from before this connection is not read as
        // a new one.
        ok = ok && InitTouchHead();
        ok = ok && InitPushedBack();
        ok = ok && InitPushedFront();
        ok = ok && InitTouchBack();
        ok = ok && InitTouchFace();
        ok = ok && InitTouchLFLeg();
        ok = ok && InitTouchRFLeg();
        ok = ok && InitTouchLRLeg();
        ok = ok && InitTouchRRLeg();
        ok = ok && InitTouchRTail();
        ok = ok && InitTouchCTail();
        ok = ok && InitTouchLTail();
    } else {
        // The telemetry channel may be open while the text channel failed.
        m_telemetry.Disconnect();
        m_rcode.Disconnect();
        ConnectFailure("Verbindung zu AIBO konnte nicht hergestellt werden!");
    }
    TyxApplication::SetWaitCursor(0);
    return m_bConnected && ok;
}

bool TyxAibo::Disconnect()
{
    if (!m_bConnected)
        return false;
    bool ok = true;
    // The Disconnect line comes first in the protocol, followed by the seven lines that Adjust
    // produces. A replay compares them in the same order.
    if (m_simulation.GetProtoStatus())
        ok = m_simulation.WriteAction("Disconnect");
    if (m_simulation.GetSimuStatus())
        ok = m_simulation.CompareAction("Disconnect") && ok;
    {
        Closing closing(m_bClosing);
        // Adjust stands on the left of && so that the robot is put to rest even if writing or
        // comparing the line failed.
        ok = Adjust() && ok;
        // Lying down takes time; the sockets stay open until the robot reports that it is idle.
        WaitForAibo();
    }
    m_telemetry.Disconnect();
    m_rcode.Disconnect();
    m_bConnected = false;
    return ok;
}

bool TyxAibo::ShutDown()
{
    if (!CheckConnected("ShutDown"))
        return false;
    bool ok = true;
    if (m_simulation.GetProtoStatus())
        ok = m_simulation.WriteAction("ShutDown");
    if (m_simulation.GetSimuStatus())
        return m_simulation.CompareAction("ShutDown");
    // From here to the return a broken channel is neither reported nor clears m_bConnected,
    // because LostConnection leaves early.
    Closing closing(m_bClosing);
    Adjust();
    WaitForAibo();
    // HALT follows the wait, so it does not cut short the lying down. The result depends on HALT
    // and the protocol line, not on Adjust.
    const bool result = m_bConnected && Send("ShutDown", "HALT") && ok;
    m_telemetry.Disconnect();
    m_rcode.Disconnect();
    m_bConnected = false;
    return result;
}

bool TyxAibo::SendCommandString(const char* text)
{
    if (!CheckConnected("SendCommandString"))
        return false;
    if (m_simulation.GetSimuStatus())
        return true;
    return text && Send("SendCommandString", text);
}

bool TyxAibo::Send(const char* method, const std::string& text)
{
    // An ending program does not wait for a robot that takes no more bytes.
    if (m_bEnding)
        m_rcode.SetCallDeadline(TyxAiboConnection::NowMs());
    if (m_rcode.SendCommandString(text.c_str()))
        return true;
    LostConnection(method);
    return false;
}

void TyxAibo::LostConnection(const char* method)
{
    // A send that could not finish has closed the command channel: the
    // robot is gone for this program, as if never connected. Disconnect and
    // ShutDown, which end the connection anyway, end it silently.
    if (m_rcode.IsOpen() || !m_bConnected || m_bClosing)
        return;
    // The state is settled before Report, which may throw: a caller that catches the exception
    // finds the object disconnected.
    m_telemetry.Disconnect();
    m_bConnected = false;
    Report(kNotConnected, method);
}

bool TyxAibo::QueryValue(const char* method, const char* name, int& value)
{
    try {
        for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
            // kFailure is the mark for a failed query, so a reading with that same value would
            // count as a failure too. value is written only on success.
            const short v = m_rcode.GetIntValue(name);
            if (v != TyxAiboRCode::kFailure) {
                value = v;
                return true;
            }
        }
    } catch (TyxEndMainException&) {
        // The frame was closed during a query. The flag keeps the destructor's later Disconnect
        // from waiting again.
        m_bEnding = true;
        throw;
    }
    LostConnection(method);
    return false;
}

bool TyxAibo::IsBusy()
{
    if (!CheckConnected("IsBusy"))
        return false;
    if (m_simulation.GetSimuStatus())
        return false;
    int wait = 0;
    // A robot that no longer answers is not waited for.
    return QueryValue("IsBusy", "Wait", wait) && wait > 0;
}

void TyxAibo::WaitForAibo()
{
    if (m_bEnding)
        return;
    // As long as the robot says it is busy: a slow robot's long walk must
    // end before the next command. A robot that stopped answering ends the
    // wait through IsBusy's bounded queries, a closed frame through its
    // exception; the pauses leave the processor and the frame free.
    try {
        // In a replay IsBusy is false at once and the loop does not run. The handler below is
        // needed for RobotSleep, which throws when the frame has gone; QueryValue sets the flag
        // itself.
        while (IsBusy())
            quol::RobotSleep(kBusyPollMs);
    } catch (TyxEndMainException&) {
        m_bEnding = true;
        throw;
    }
}

bool TyxAibo::Adjust()
{
    if (!CheckConnected("Adjust"))
        return false;
    // Each call stands to the left of && ok, so one failed light does not keep the others or the
    // lying down from being tried.
    bool ok = SpotLight(false);
    ok = EyeLights(false, false, false, false, false, false) && ok;
    ok = HeadBackLight(false) && ok;
    ok = HeadFrontLights(false, false, false) && ok;
    ok = TailLights(false, false, false) && ok;
    ok = BackLights(false, false, false, false, false, false) && ok;
    ok = Lie() && ok;
    return ok;
}

bool TyxAibo::Perform(const char* method, const std::string& line, std::initializer_list<std::string> texts)
{
    bool ok = true;
    // A line that could not be written makes ok false, and the loop below then sends nothing: the
    // robot does not move without a record.
    if (m_simulation.GetProtoStatus())
        ok = m_simulation.WriteAction(line.c_str());
    // In a replay the comparison alone is the result, and texts is not used.
    if (m_simulation.GetSimuStatus())
        return m_simulation.CompareAction(line.c_str());
    for (const std::string& text : texts) {
        // Later texts may depend on earlier ones, as in MoveHead, so the first failure ends the
        // sequence.
        if (!ok)
            break;
        ok = Send(method, text);
    }
    return ok;
}

// The second argument is the protocol line, the third the robot's command. Changing a protocol
// line makes replays of existing recordings differ.
bool TyxAibo::Stand() { return CheckConnected("Stand") && Perform("Stand", "Stand", {"PLAY:ACTION:STAND"}); }
bool TyxAibo::Sit() { return CheckConnected("Sit") && Perform("Sit", "Sit", {"PLAY:ACTION:SIT"}); }
bool TyxAibo::Lie() { return CheckConnected("Lie") && Perform("Lie", "Lie", {"PLAY:ACTION:LIE"}); }
bool TyxAibo::Stop() { return CheckConnected("Stop") && Perform("Stop", "Stop", {"STOP"}); }
bool TyxAibo::Quit() { return CheckConnected("Quit") && Perform("Quit", "Quit", {"QUIT"}); }

bool TyxAibo::Turn(int degrees)
{
    return CheckConnected("Turn") &&
           Perform("Turn", quol::Format("Turn %d", degrees), {quol::Format("PLAY:ACTION:TURN:%d", degrees)});
}

bool TyxAibo::Walk(int centimetres)
{
    // The protocol keeps centimetres while the command takes ten times the number: Walk(25)
    // records "Walk 25" and sends "PLAY:ACTION:WALK:0:250".
    return CheckConnected("Walk") && Perform("Walk", quol::Format("Walk %d", centimetres),
                                             {quol::Format("PLAY:ACTION:WALK:0:%d", centimetres * 10)});
}

bool TyxAibo::Kick(int angle)
{
    if (!CheckConnected("Kick"))
        return false;
    // Checked before Perform, so a refused angle is neither recorded nor sent. -90 and 90 are
    // accepted, 91 is reported.
    if (angle < -90 || angle > 90) {
        Report(kBadKickAngle, "Kick");
        return false;
    }
    return Perform("Kick", quol::Format("Kick %d", angle), {quol::Format("PLAY:ACTION:KICK:%d:100000", angle)});
}

bool TyxAibo::HeadKickF()
{
    return CheckConnected("HeadKickF") && Perform("HeadKickF", "HeadKickF", {"PLAY:ACTION:CONTACT.FRONT.HEAD"});
}

bool TyxAibo::HeadKickL()
{
    return CheckConnected("HeadKickL") && Perform("HeadKickL", "HeadKickL", {"PLAY:ACTION:CONTACT.FRONT.HEADL"});
}

bool TyxAibo::HeadKickR()
{
    return CheckConnected("HeadKickR") && Perform("HeadKickR", "HeadKickR", {"PLAY:ACTION:CONTACT.FRONT.HEADR"});
}

bool TyxAibo::MoveHead(int pitch, int yaw, int roll)
{
    if (!CheckConnected("MoveHead"))
        return false;
    if (pitch < -90 || pitch > 45 || yaw < -90 || yaw > 90 || roll < -30 || roll > 30) {
        Report(kBadHeadAngles, "MoveHead");
        return false;
    }
    // The order matters: the three AP_SETW texts put pitch, yaw and roll into joints at 0, 1 and
    // 2, and only then does AP_MOVEJOINTS use them. MoveHead(-20, 45, 0) stores -20, 45 and 0 but
    // records a single line, "MoveHead -20 45 0".
    return Perform("MoveHead", quol::Format("MoveHead %d %d %d", pitch, yaw, roll),
                   {"AP_GETJOINTS:joints:0:0xC03", quol::Format("AP_SETW:joints:0:%d", pitch),
                    quol::Format("AP_SETW:joints:1:%d", yaw), quol::Format("AP_SETW:joints:2:%d", roll),
                    "AP_MOVEJOINTS:joints:0:0xC03:16"});
}

bool TyxAibo::EyeLights(bool l1, bool l2, bool l3, bool r1, bool r2, bool r3)
{
    // Six separate commands go out for one protocol line, so a failure midway can leave the first
    // lights already switched.
    return CheckConnected("EyeLights") &&
           Perform("EyeLights",
                   quol::Format("EyeLights %d %d %d %d %d %d", Bit(l1), Bit(l2), Bit(l3), Bit(r1), Bit(r2), Bit(r3)),
                   {quol::Format("SET:Eye_L1:%d", Bit(l1)), quol::Format("SET:Eye_L2:%d", Bit(l2)),
                    quol::Format("SET:Eye_L3:%d", Bit(l3)), quol::Format("SET:Eye_R1:%d", Bit(r1)),
                    quol::Format("SET:Eye_R2:%d", Bit(r2)), quol::Format("SET:Eye_R3:%d", Bit(r3))});
}

bool TyxAibo::HeadFrontLights(bool f1, bool f2, bool f3)
{
    return CheckConnected("HeadFrontLights") &&
           Perform("HeadFrontLights", quol::Format("HeadFrontLights %d %d %d", Bit(f1), Bit(f2), Bit(f3)),
                   {quol::Format("SET:Face_1:%d", Bit(f1)), quol::Format("SET:Face_2:%d", Bit(f2)),
                    quol::Format("SET:Face_3:%d", Bit(f3))});
}

bool TyxAibo::SpotLight(bool on)
{
    return CheckConnected("SpotLight") &&
           Perform("SpotLight", quol::Format("SpotLight %d", Bit(on)), {quol::Format("SET:Spot:%d", Bit(on))});
}

bool TyxAibo::HeadBackLight(bool on)
{
    return CheckConnected("HeadBackLight") &&
           Perform("HeadBackLight", quol::Format("HeadBackLight %d", Bit(on)), {quol::Format("SET:Warn:%d", Bit(on))});
}

bool TyxAibo::TailLights(bool t1, bool t2, bool t3)
{
    // Uses Back_7 to Back_9, while BackLights uses Back_1 to Back_6, so neither call changes the
    // other's lights.
    return CheckConnected("TailLights") &&
           Perform("TailLights", quol::Format("TailLights %d %d %d", Bit(t1), Bit(t2), Bit(t3)),
                   {quol::Format("SET:Back_7:%d", Bit(t1)), quol::Format("SET:Back_8:%d", Bit(t2)),
                    quol::Format("SET:Back_9:%d", Bit(t3))});
}

// The protocol line begins with "TailLights" (six values), and the first
// three lights are numbered the other way round on the robot.
bool TyxAibo::BackLights(bool b1, bool b2, bool b3, bool b4, bool b5, bool b6)
{
    // With only b1 on, the protocol line is "TailLights 1 0 0 0 0 0", while the robot gets
    // Back_1:0, Back_2:0 and Back_3:1. The line keeps the caller's order; only the commands are
    // swapped.
    return CheckConnected("BackLights") &&
           Perform("BackLights",
                   quol::Format("TailLights %d %d %d %d %d %d", Bit(b1), Bit(b2), Bit(b3), Bit(b4), Bit(b5), Bit(b6)),
                   {quol::Format("SET:Back_1:%d", Bit(b3)), quol::Format("SET:Back_2:%d", Bit(b2)),
                    quol::Format("SET:Back_3:%d", Bit(b1)), quol::Format("SET:Back_4:%d", Bit(b4)),
                    quol::Format("SET:Back_5:%d", Bit(b5)), quol::Format("SET:Back_6:%d", Bit(b6))});
}

bool TyxAibo::CameraSetting(int device, int value)
{
    // Tests the flag directly because CheckConnected would report. A connection that breaks during
    // the Send below is still reported.
    if (!m_bConnected)
        return false;
    if (m_simulation.GetSimuStatus())
        return true;
    return Send("CameraSetting", quol::Format("AP_DEVCTL:%d:%d", device, value));
}

bool TyxAibo::SetWhiteBalance(int value) { return CameraSetting(1, value); }
bool TyxAibo::SetGain(int value) { return CameraSetting(2, value); }
bool TyxAibo::SetShutterSpeed(int value) { return CameraSetting(3, value); }

int TyxAibo::ValueSensor(const char* method, const char* variable, int notConnected, int replay)
{
    if (!CheckConnected(method))
        return notConnected;
    if (m_simulation.GetSimuStatus())
        return replay;
    int value = 0;
    // Queries that all failed give the same value as a missing connection, so callers have one
    // number to test for.
    return QueryValue(method, variable, value) ? value : notConnected;
}

// The last two arguments are the result without a reading and the fixed result in a replay.
// Temperatures and head angles use 999 for the former, since -1 can be a real angle.
int TyxAibo::GetBatteryRest() { return ValueSensor("GetBatteryRest", "Batt_Rest", -1, 100); }
int TyxAibo::GetBatteryTemp() { return ValueSensor("GetBatteryTemp", "Batt_Temp", 999, 20); }
int TyxAibo::GetBodyTemp() { return ValueSensor("GetBodyTemp", "Body_Temp", 999, 20); }
int TyxAibo::GetDistance() { return ValueSensor("GetDistance", "Distance", -1, 900); }
int TyxAibo::GetBrightness() { return ValueSensor("GetBrightness", "Brightness", -1, 150); }
// The angle from m_simulation is fetched on each call, as arguments are evaluated first, but it is
// used only in a replay.
int TyxAibo::GetHeadPitch() { return ValueSensor("GetHeadPitch", "Head_Tilt", 999, m_simulation.GetPitch()); }
int TyxAibo::GetHeadYaw() { return ValueSensor("GetHeadYaw", "Head_Pan", 999, m_simulation.GetYaw()); }
int TyxAibo::GetHeadRoll() { return ValueSensor("GetHeadRoll", "Head_Roll", 999, m_simulation.GetRoll()); }

bool TyxAibo::TouchSensor(const char* where, const char* variable)
{
    if (!CheckConnected(where))
        return false;
    if (m_simulation.GetSimuStatus())
        return false;
    int value = 0;
    // Only the value 1 counts as a touch. False can also mean no connection, a replay or failed
    // queries.
    return QueryValue(where, variable, value) && value == 1;
}

bool TyxAibo::TouchReset(const char* method, const char* variable)
{
    if (!CheckConnected(method))
        return false;
    if (m_simulation.GetSimuStatus())
        return true;
    // Goes to Send without Perform, so resets leave no protocol line. For Head_ON the text is
    // "SET:Head_ON:0".
    return Send(method, std::string("SET:") + variable + ":0");
}

bool TyxAibo::GetTouchHead() { return TouchSensor("GetTouchHead", "Head_ON"); }
bool TyxAibo::GetPushedBack() { return TouchSensor("PushedBack", "Head_Pat"); }
bool TyxAibo::GetPushedFront() { return TouchSensor("PushedFront", "Head_Hit"); }
bool TyxAibo::GetTouchFace() { return TouchSensor("GetTouchFace", "Jaw_ON"); }
bool TyxAibo::GetTouchBack() { return TouchSensor("GetTouchBack", "Back_ON"); }
bool TyxAibo::GetTouchLFLeg() { return TouchSensor("GetTouchLFLeg", "LFLeg_ON"); }
bool TyxAibo::GetTouchRFLeg() { return TouchSensor("GetTouchRFLeg", "RFLeg_ON"); }
bool TyxAibo::GetTouchLRLeg() { return TouchSensor("GetTouchLRLeg", "LRLeg_ON"); }
bool TyxAibo::GetTouchRRLeg() { return TouchSensor("GetTouchRRLeg", "RRLeg_ON"); }
bool TyxAibo::GetTouchRTail() { return TouchSensor("GetTouchRTail", "RTail_ON"); }
bool TyxAibo::GetTouchCTail() { return TouchSensor("GetTouchCTail", "CTail_ON"); }
bool TyxAibo::GetTouchLTail() { return TouchSensor("GetTouchLTail", "LTail_ON"); }

// Each reset must name the same robot variable as its getter above; otherwise the latch would stay
// set and the getter would keep returning true.
bool TyxAibo::InitTouchHead() { return TouchReset("InitTouchHead", "Head_ON"); }
bool TyxAibo::InitPushedBack() { return TouchReset("InitPushedBack", "Head_Pat"); }
bool TyxAibo::InitPushedFront() { return TouchReset("InitPushedFront", "Head_Hit"); }
bool TyxAibo::InitTouchFace() { return TouchReset("InitTouchFace", "Jaw_ON"); }
bool TyxAibo::InitTouchBack() { return TouchReset("InitTouchBack", "Back_ON"); }
bool TyxAibo::InitTouchLFLeg() { return TouchReset("InitTouchLFLeg", "LFLeg_ON"); }
bool TyxAibo::InitTouchRFLeg() { return TouchReset("InitTouchRFLeg", "RFLeg_ON"); }
bool TyxAibo::InitTouchLRLeg() { return TouchReset("InitTouchLRLeg", "LRLeg_ON"); }
bool TyxAibo::InitTouchRRLeg() { return TouchReset("InitTouchRRLeg", "RRLeg_ON"); }
bool TyxAibo::InitTouchRTail() { return TouchReset("InitTouchRTail", "RTail_ON"); }
bool TyxAibo::InitTouchCTail() { return TouchReset("InitTouchCTail", "CTail_ON"); }
bool TyxAibo::InitTouchLTail() { return TouchReset("InitTouchLTail", "LTail_ON"); }
