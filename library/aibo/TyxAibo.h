// The robot as a student program sees it: connect by address, motion, head
// and light commands, sensors, camera images split into colour channels,
// and recording or replay of a run. Each call works live, while recording
// (it also writes a protocol line) or in replay (nothing is sent; the line is
// compared with the recorded run instead).
#pragma once

#include "quol_types.h"

#include "TyxAiboRCode.h"
#include "TyxAiboSimulation.h"
#include "TyxAiboTelemetry.h"
#include "TyxDIBitmap.h"
#include "TyxDIBitmap24.h"
#include "TyxYuv10.h"

#include <initializer_list>
#include <memory>
#include <string>

class QUOL_API TyxAibo {
public:
    TyxAibo();
    ~TyxAibo();

    // The object owns two sockets and open protocol files: one owner only.
    TyxAibo(const TyxAibo&) = delete;
    TyxAibo& operator=(const TyxAibo&) = delete;

    // Address text "a.b.c.d". Failures are shown in a message box.
    bool Connect(const char* ipAddress);
    // Lights off and lying down, then both connections closed; false
    // (silently) when not connected.
    bool Disconnect();
    // Rest state, "HALT", both connections closed.
    bool ShutDown();

    bool Simulation(const char* path, int startImage, int mode)
    {
        return m_simulation.Simulation(path, startImage, mode);
    }
    bool Record(const char* path, int tolerance) { return m_simulation.Record(path, tolerance); }
    bool StopRecord() { return m_simulation.StopRecord(); }

    // A raw command text; not recorded, and in replay nothing is sent.
    bool SendCommandString(const char* text);
    bool IsBusy();
    // Waits until the robot is idle, asking every kBusyPollMs for as long as
    // it answers "busy"; ends when the queries fail (a robot that stopped
    // answering) and when the frame is closed.
    void WaitForAibo();
    // All lights off and lying down.
    bool Adjust();

    bool Stand();
    bool Sit();
    bool Lie();
    bool Stop();
    bool Quit();
    bool Turn(int degrees);
    bool Walk(int centimetres);
    // -90 <= angle <= 90.
    bool Kick(int angle);
    bool HeadKickF();
    bool HeadKickL();
    bool HeadKickR();
    // -90 <= pitch <= 45, -90 <= yaw <= 90, -30 <= roll <= 30.
    bool MoveHead(int pitch, int yaw, int roll);
    bool EyeLights(bool l1, bool l2, bool l3, bool r1, bool r2, bool r3);
    bool HeadFrontLights(bool f1, bool f2, bool f3);
    bool SpotLight(bool on);
    bool HeadBackLight(bool on);
    bool TailLights(bool t1, bool t2, bool t3);
    bool BackLights(bool b1, bool b2, bool b3, bool b4, bool b5, bool b6);

    // Camera settings: neither recorded nor compared; false without a report
    // when not connected.
    bool SetWhiteBalance(int value);
    bool SetGain(int value);
    bool SetShutterSpeed(int value);

    // Value sensors.
    int GetBatteryRest();
    int GetBatteryTemp();
    int GetBodyTemp();
    int GetDistance();
    int GetBrightness();
    int GetHeadPitch();
    int GetHeadYaw();
    int GetHeadRoll();

    // Touch latches: Get... is true after a touch, Init... resets the latch.
    bool GetTouchHead();
    bool GetPushedBack();
    bool GetPushedFront();
    bool GetTouchFace();
    bool GetTouchBack();
    bool GetTouchLFLeg();
    bool GetTouchRFLeg();
    bool GetTouchLRLeg();
    bool GetTouchRRLeg();
    bool GetTouchRTail();
    bool GetTouchCTail();
    bool GetTouchLTail();
    bool InitTouchHead();
    bool InitPushedBack();
    bool InitPushedFront();
    bool InitTouchFace();
    bool InitTouchBack();
    bool InitTouchLFLeg();
    bool InitTouchRFLeg();
    bool InitTouchLRLeg();
    bool InitTouchRRLeg();
    bool InitTouchRTail();
    bool InitTouchCTail();
    bool InitTouchLTail();

    // Camera images: refreshes the colour image and the nine channels and
    // returns the image number (-1 when not connected). When no complete
    // camera packet arrives the images stay as they were; a camera channel
    // that timed out or was closed is not asked again until the next Connect.
    int UpdateImage();
    // Whether the last UpdateImage brought a new frame (live: a complete
    // camera packet; replay: a recorded image), false when it kept the old one.
    bool IsNewImage() { return m_bNewImage; }
    TyxDIBitmap24 GetRGB24();
    TyxDIBitmap GetY();
    TyxDIBitmap GetU();
    TyxDIBitmap GetV();
    TyxDIBitmap GetR();
    TyxDIBitmap GetG();
    TyxDIBitmap GetB();
    TyxDIBitmap GetHue();
    TyxDIBitmap GetSaturation();
    TyxDIBitmap GetValue();

    // Camera and body constants.
    int GetImageSizeX() { return 176; }
    int GetImageSizeY() { return 144; }
    double GetHAngle() { return 57.6; }
    double GetVAngle() { return 47.8; }
    double GetFocalDistance() { return 2.18; }
    int GetWidth() { return 152; }
    int GetLength() { return 276; }
    int GetHeight() { return 300; }

    // How often a failed value query is repeated before the sensor gives up,
    // so that a robot that stopped answering cannot hang the program.
    enum : int { kQueryAttempts = 3 };
    enum : int { kBusyPollMs = 20 };
    // The longest UpdateImage, however the camera paces its answers: about
    // the 1.1 s of retries while the robot has no image yet, or one reply
    // time-out of a camera that stopped answering.
    enum : int { kUpdateImageMs = 2000 };

protected:
    // Decodes m_yuvPacket into the ten images (the live half of UpdateImage).
    void LiveImage();
    TyxYuv10 m_yuvPacket;

private:
    // The remote control ends its robot without waiting when the frame goes.
    friend class TyxAiboRemote;

    bool ParseIPAddrString(unsigned char out[4], const char* text);

    // The connection check of every command: reports 20072 at "TyxAibo::<method>".
    bool CheckConnected(const char* method);
    void Report(int id, const char* method);
    // Records or compares line, then (live) sends texts in order while all succeed.
    bool Perform(const char* method, const std::string& line, std::initializer_list<std::string> texts);
    // One command text; a send that broke the command channel ends the
    // connection and is reported (20072 at method).
    bool Send(const char* method, const std::string& text);
    void LostConnection(const char* method);
    // A robot variable, repeating failed queries; false when they all failed.
    bool QueryValue(const char* method, const char* name, int& value);
    int ValueSensor(const char* method, const char* variable, int notConnected, int replay);
    bool TouchSensor(const char* where, const char* variable);
    bool TouchReset(const char* method, const char* variable);
    bool CameraSetting(int device, int value);

    // Image side.
    void ReplayImage();
    void StoreHSV(int x, int y, float r, float g, float b);
    // Hue, saturation and value pixels of one colour (the rounding rule applied).
    void HSVPixels(float r, float g, float b, BYTE& h, BYTE& s, BYTE& v);
    // trunc(v) + Round(v), exact (adding in float can round up past it).
    int Rounded(float v);
    // Fetches up to two camera packets; true if one arrived complete.
    bool FetchPacket();
    void Expand5(unsigned char* dst, const unsigned char* src, bool halfWidth);
    void RGBToHSV(float r, float g, float b, float* h, float* s, float* v);
    float Maxi(float a, float b, float c);
    float Mini(float a, float b, float c);
    int Round(float v);
    unsigned char Limit(int& n);

    TyxDIBitmap24 m_rgb;
    TyxDIBitmap m_y, m_u, m_v, m_r, m_g, m_b, m_hue, m_sat, m_val;
    bool m_bConnected;
    TyxAiboSimulation m_simulation;
    TyxAiboTelemetry m_telemetry;
    TyxAiboRCode m_rcode;
    int m_nImageCounter;
    // A packet is received here and becomes m_yuvPacket only when complete.
    std::unique_ptr<TyxYuv10> m_incoming;
    bool m_bNewImage;
    // The camera channel timed out or was closed since the last Connect.
    bool m_bCameraDead;
    // A wait of this object was ended by the frame closing: the program is
    // ending, and later waits (the destructor's Disconnect) do not wait.
    bool m_bEnding;
    // Inside Disconnect or ShutDown: a connection lost there is not reported.
    bool m_bClosing;
};
