/*
 * Runs two modal dialogs over one shared robot object and keeps everything they exchange in static
 * members, since the dialog procedures are static. Start takes the settings from the first dialog,
 * begins the recording, connects and opens the control panel. A click there goes through DlgProRem
 * to OnRemoteCommand, which sends a robot command or fetches and redraws images. Fetched images
 * stay unmarked in one set of bitmaps while Grid draws into a second set that the windows show.
 * CloseRemote hides the windows, disconnects and ends the recording, whether the panel is left by
 * its button or destroyed.
 */
#include "TyxAiboRemote.h"

#include "AiboText.h"
#include "DialogBuilder.h"
#include "TyxApplication.h"
#include "TyxFile.h"
#include "TyxWindowMDI.h"
#include "Window.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Image size in pixels and the camera's opening angles in degrees. One pixel covers 57.6 / 176 =
// about 0.327 degrees across and 47.8 / 144 = about 0.332 degrees down; Grid and DrawFloorLines
// convert with these ratios.
constexpr int kW = 176;
constexpr int kH = 144;
constexpr double kHAngle = 57.6;
constexpr double kVAngle = 47.8;
constexpr double kPi = 3.14159265358979323846;

// Settings dialog.
constexpr int kIdIp = 1021, kIdPath = 1076, kIdBrowse = 1077, kIdTolerance = 1080;
// The numbers 1086 and 1087 occur again below as grid boxes of the control panel. That works
// because each dialog procedure looks up ids in its own dialog.
constexpr int kIdZoom1 = 1086, kIdZoom2 = 1087;
// Control panel.
constexpr int kIdUpdate = 1042, kIdWalk = 1043, kIdTurn = 1048, kIdKick = 1045, kIdMoveHead = 1063;
constexpr int kIdHeadKickL = 1054, kIdHeadKickF = 1052, kIdHeadKickR = 1055;
constexpr int kIdStand = 1047, kIdSit = 1046, kIdLie = 1049, kIdStop = 1053, kIdEmergency = 1051;
constexpr int kIdShutdown = 1050, kIdLeds = 1067;
constexpr int kIdWalkEdit = 1056, kIdTurnEdit = 1059, kIdKickEdit = 1062;
constexpr int kIdPitch = 1070, kIdYaw = 1065, kIdRoll = 1069;
constexpr int kIdGridH = 1085, kIdGridV = 1086, kIdGridDist = 1087;
constexpr int kIdDistLabel = 1089, kIdDistText = 1088;
constexpr int kIdFirstLed = 10;

// An exception from inside a dialog procedure, carried out of the dialog.
std::exception_ptr g_pending;

// Stands in the first character of ipAdr or recPath while there is no preset. Plain char may be
// signed, so comparisons must cast to unsigned char first, or 0xFF would be read as -1 and never
// match.
const unsigned char kNotPreset = 0xFF;

// The address control of the settings dialog: four numbers 0…255 with dots.
struct RegisterIpControl {
    // Runs during static initialisation, so the control class is known before Start opens the
    // dialog template that needs it.
    RegisterIpControl()
    {
        quol::RegisterControlFactory("SysIPAddress32", [](QWidget* parent, const quol::ControlTemplate&) {
            auto* edit = new QLineEdit(parent);
            const QString part = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
            // The pattern also matches the beginnings of an address, such as "192.168.", so that
            // it can be typed piece by piece. A number above 255 is refused at the digit that
            // makes it so: "25" passes, "256" does not. The edit owns the validator and the parent
            // widget owns the edit.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("^(%1\\.){0,3}%1?$").arg(part)), edit));
            return static_cast<QWidget*>(edit);
        });
    }
} g_registerIpControl;

// Text that does not begin with a number gives 0, as atoi does, so an emptied edit counts as 0.
int EditValue(HWND hDlg, int id) { return std::atoi(quol::GetDlgItemText(hDlg, id, 19).c_str()); }

// Limits the value of an edit to lo..hi and shows the limit it was cut to.
int LimitedEdit(HWND hDlg, int id, int lo, int hi)
{
    // With limits -90 and 45, an entry of 60 becomes 45 in the edit and in the result. An entry
    // inside the limits is left as typed.
    int value = EditValue(hDlg, id);
    if (value > hi || value < lo) {
        value = value > hi ? hi : lo;
        quol::SetDlgItemText(hDlg, id, std::to_string(value).c_str());
    }
    return value;
}

// Copies at most size - 1 characters and always ends the text; strncpy alone writes no zero byte
// when src fills the space. size must be at least 1.
void CopyCut(char* dst, std::size_t size, const char* src)
{
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

} // namespace

TyxDIBitmap24 TyxAiboRemote::rgb, TyxAiboRemote::grgb;
TyxDIBitmap TyxAiboRemote::r, TyxAiboRemote::g, TyxAiboRemote::b, TyxAiboRemote::y, TyxAiboRemote::u,
    TyxAiboRemote::v, TyxAiboRemote::hue, TyxAiboRemote::sat, TyxAiboRemote::val;
TyxDIBitmap TyxAiboRemote::gr, TyxAiboRemote::gg, TyxAiboRemote::gb, TyxAiboRemote::gy, TyxAiboRemote::gu,
    TyxAiboRemote::gv, TyxAiboRemote::ghue, TyxAiboRemote::gsat, TyxAiboRemote::gval;
TyxBitmap24Window TyxAiboRemote::wndRGB;
TyxBitmapWindow TyxAiboRemote::wndR, TyxAiboRemote::wndG, TyxAiboRemote::wndB, TyxAiboRemote::wndY,
    TyxAiboRemote::wndU, TyxAiboRemote::wndV, TyxAiboRemote::wndHue, TyxAiboRemote::wndSat, TyxAiboRemote::wndVal;
int TyxAiboRemote::showRGB = 1, TyxAiboRemote::showR = 0, TyxAiboRemote::showG = 0, TyxAiboRemote::showB = 0,
    TyxAiboRemote::showY = 0, TyxAiboRemote::showU = 0, TyxAiboRemote::showV = 0, TyxAiboRemote::showHue = 0,
    TyxAiboRemote::showSat = 0, TyxAiboRemote::showVal = 0;
int TyxAiboRemote::zoom = 1;
int TyxAiboRemote::simAbw = 0;
// Number of the last fetched image, shown in the titles; -1 after an update that brought none.
int TyxAiboRemote::numImg = 0;
bool TyxAiboRemote::staleImg = false;
int TyxAiboRemote::busy = 0;
bool TyxAiboRemote::closed = false;
// Distance in cm to the nearest floor line, -1 when the head's pitch allows none. DrawFloorLines
// sets it and ShowDistanceTexts shows it.
int TyxAiboRemote::entfGrid = -1;
// Height in cm that DrawFloorLines takes for the head pivot. It follows the last Stand, Sit or Lie
// clicked in the panel, not a measurement; the starting value is the one for lying.
double TyxAiboRemote::hight = 10.0;
// True until the first image has been fetched; until then Grid has nothing to draw on and the
// distance texts stay blank.
bool TyxAiboRemote::firstTimeGrid = true;
char TyxAiboRemote::ipAdr[20] = {static_cast<char>(kNotPreset)};
char TyxAiboRemote::recPath[260] = {static_cast<char>(kNotPreset)};
bool TyxAiboRemote::ValueOkIP = false;
bool TyxAiboRemote::ValueOkRem = false;
DLGPROC TyxAiboRemote::lpfnDlgProIP = nullptr;
DLGPROC TyxAiboRemote::lpfnDlgProRem = nullptr;
// Light states last sent, indexed by box number minus one. They outlive the panel, so a reopened
// one shows them again and ChangeLights compares against them.
bool TyxAiboRemote::led[20] = {};

namespace {

// The nine grey-value channels: flag, plain image, working copy, window,
// title, getter. The colour image is handled beside them.
struct Channel {
    // The entries point at the static members, so a table built afresh inside a method still sees
    // the current flags and changes the real images.
    int* show;
    TyxDIBitmap* plain;
    TyxDIBitmap* work;
    TyxBitmapWindow* window;
    const char* title;
    TyxDIBitmap (TyxAibo::*get)();
};

} // namespace

// A robot object built at load time would hold a list box slot in every
// program; it is built when the remote control is first used.
TyxAibo& TyxAiboRemote::aibo()
{
    static TyxAibo robot;
    return robot;
}

// Building another object also clears the address and path that the shared members kept from an
// earlier Start.
TyxAiboRemote::TyxAiboRemote()
{
    lpfnDlgProIP = DlgProIP;
    lpfnDlgProRem = DlgProRem;
    ipAdr[0] = static_cast<char>(kNotPreset);
    recPath[0] = static_cast<char>(kNotPreset);
}

// Gives the amount to add to the truncated value, not the rounded value itself: for 17.89 the
// tenths are 178, the last digit 8 gives 1, and Rounded returns 17 + 1 = 18. For negative x the
// remainder is not positive, so the result is 0 and Rounded cuts towards zero.
int TyxAiboRemote::Round(double x)
{
    const int tenths = static_cast<int>(10.0 * x);
    return tenths % 10 >= 5 ? 1 : 0;
}

namespace {

int Rounded(double x, int (*round)(double)) { return static_cast<int>(x) + round(x); }

} // namespace

#define QUOL_CHANNELS                                                                                              \
    Channel channels[] = {                                                                                         \
        {&showR, &r, &gr, &wndR, "Rot Nr. %d", &TyxAibo::GetR},                                                    \
        {&showG, &g, &gg, &wndG, "Grün Nr. %d", &TyxAibo::GetG},                                                   \
        {&showB, &b, &gb, &wndB, "Blau Nr. %d", &TyxAibo::GetB},                                                   \
        {&showY, &y, &gy, &wndY, "Y Nr. %d", &TyxAibo::GetY},                                                      \
        {&showU, &u, &gu, &wndU, "U Nr. %d", &TyxAibo::GetU},                                                      \
        {&showV, &v, &gv, &wndV, "V Nr. %d", &TyxAibo::GetV},                                                      \
        {&showHue, &hue, &ghue, &wndHue, "Hue Nr. %d", &TyxAibo::GetHue},                                          \
        {&showSat, &sat, &gsat, &wndSat, "Saturation Nr. %d", &TyxAibo::GetSaturation},                            \
        {&showVal, &val, &gval, &wndVal, "Value Nr. %d", &TyxAibo::GetValue},                                      \
    }

// Each step depends on the one before: settings, recording, connection, image memory, panel.
// Passing null for a text keeps what the member already holds, which may be the entry from an
// earlier Start.
bool TyxAiboRemote::Start(const char* ipAddress, const char* protocolPath)
{
    if (!lpfnDlgProIP)
        lpfnDlgProIP = DlgProIP;
    if (!lpfnDlgProRem)
        lpfnDlgProRem = DlgProRem;
    if (ipAddress)
        CopyCut(ipAdr, sizeof ipAdr, ipAddress);
    if (protocolPath)
        CopyCut(recPath, sizeof recPath, protocolPath);

    g_pending = nullptr;
    // Cleared beforehand, so that only the OK branch of DlgProIP can let Start go on, however else
    // the dialog ends.
    ValueOkIP = false;
    quol::DialogBoxFromTemplate("AIBO_IP", TyxWindowMDI::GetFrame(), lpfnDlgProIP);
    // The exception is thrown on only here, after the dialog has returned; exchange empties
    // g_pending so that it cannot surface a second time.
    if (g_pending)
        std::rethrow_exception(std::exchange(g_pending, nullptr));
    if (!ValueOkIP)
        return false;

    if (!aibo().Record(recPath, simAbw))
        return false;
    TyxApplication::SetWaitCursor(1);
    if (!aibo().Connect(ipAdr)) {
        // Without this the recording would stay on and every later Start fail.
        aibo().StopRecord();
        TyxApplication::SetWaitCursor(0);
        return false;
    }
    QUOL_CHANNELS;
    // Memory is prepared just for the channels ticked in the settings. The later loops test the
    // same flags before they touch an image or window.
    if (showRGB) {
        rgb.ReAlloc(kW, kH);
        grgb.ReAlloc(kW, kH);
    }
    for (Channel& c : channels)
        if (*c.show) {
            c.plain->ReAlloc(kW, kH);
            c.work->ReAlloc(kW, kH);
        }
    TyxApplication::SetZoom(zoom);
    TyxApplication::SetWaitCursor(0);

    ValueOkRem = false;
    quol::DialogBoxFromTemplate("AIBOREMOTE", TyxWindowMDI::GetFrame(), lpfnDlgProRem);
    if (g_pending)
        std::rethrow_exception(std::exchange(g_pending, nullptr));
    return true;
}

BOOL CALLBACK TyxAiboRemote::DlgProIP(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    // The two arrays run in parallel: box boxIds[i] belongs to flags[i]. The ids are not in
    // ascending order, so a new channel must be entered at the same index in both.
    const int boxIds[10] = {1032, 1033, 1035, 1037, 1039, 1041, 1038, 1040, 1034, 1036};
    int* flags[10] = {&showRGB, &showR, &showG, &showB, &showY, &showU, &showV, &showHue, &showSat, &showVal};
    switch (message) {
    case WM_INITDIALOG:
        if (static_cast<unsigned char>(ipAdr[0]) != kNotPreset)
            quol::SetDlgItemText(hDlg, kIdIp, ipAdr);
        if (static_cast<unsigned char>(recPath[0]) != kNotPreset)
            quol::SetDlgItemText(hDlg, kIdPath, recPath);
        for (int i = 0; i < 10; ++i)
            quol::CheckDlgButton(hDlg, boxIds[i], *flags[i] != 0);
        quol::CheckDlgButton(hDlg, zoom == 2 ? kIdZoom2 : kIdZoom1, true);
        // The tolerance starts at 0 each time, unlike the channels and the zoom, which show the
        // previous choice.
        quol::SetDlgItemText(hDlg, kIdTolerance, "0");
        return TRUE;
    case WM_COMMAND:
        // Notifications other than clicks, for example from the edits, are left unhandled.
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case kIdBrowse: {
            TyxFile chooser;
            if (chooser.GetFilenameInteractive(FT_PRO, 0) && chooser.GetFilename())
                quol::SetDlgItemText(hDlg, kIdPath, chooser.GetFilename());
            return TRUE;
        }
        // The settings reach the shared members only here; cancelling leaves the earlier ones as
        // they were. ValueOkIP tells Start which way the dialog ended.
        case IDOK: {
            CopyCut(ipAdr, sizeof ipAdr, quol::GetDlgItemText(hDlg, kIdIp, 19).c_str());
            for (int i = 0; i < 10; ++i)
                *flags[i] = quol::IsDlgButtonChecked(hDlg, boxIds[i]) ? 1 : 0;
            CopyCut(recPath, sizeof recPath, quol::GetDlgItemText(hDlg, kIdPath, 259).c_str());
            zoom = quol::IsDlgButtonChecked(hDlg, kIdZoom1) ? 1 : 2;
            simAbw = EditValue(hDlg, kIdTolerance);
            if (simAbw < 0)
                simAbw = 0;
            ValueOkIP = true;
            quol::EndDialog(hDlg, 1);
            return TRUE;
        }
        case IDCANCEL:
            ValueOkIP = false;
            quol::EndDialog(hDlg, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL CALLBACK TyxAiboRemote::DlgProRem(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // From here on there is a connection to let go. WM_DESTROY tests this flag so that
        // CloseRemote does not run twice.
        closed = false;
        quol::SetDlgItemText(hDlg, kIdWalkEdit, "10");
        for (int id : {kIdTurnEdit, kIdKickEdit, kIdPitch, kIdYaw, kIdRoll})
            quol::SetDlgItemText(hDlg, id, "0");
        for (int i = 0; i < 20; ++i)
            quol::CheckDlgButton(hDlg, kIdFirstLed + i, led[i]);
        return TRUE;
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        const int id = LOWORD(wParam);
        if (id == IDCANCEL)
            return TRUE; // the panel ends only with "Aufnahme Stop"
        // A click while a command waits for the robot would start a second
        // exchange in the middle of the first.
        if (busy)
            return TRUE;
        // Exceptions are not allowed to leave through the dialog code: they are parked in
        // g_pending, the panel is ended and Start throws them on. busy is lowered on each way out,
        // since a count left above zero would make a later panel ignore its clicks.
        try {
            ++busy;
            if (id == IDOK) {
                // The robot is waited for while the panel still stands (it
                // keeps handling messages), not in its destruction.
                ValueOkRem = true;
                // Must come before EndDialog. It sets closed at its very start, so the WM_DESTROY
                // that follows skips its own clean-up, even when this call throws.
                CloseRemote();
                --busy;
                quol::EndDialog(hDlg, 1);
                return TRUE;
            }
            OnRemoteCommand(hDlg, id);
            --busy;
        } catch (...) {
            --busy;
            TyxApplication::SetWaitCursor(0);
            g_pending = std::current_exception();
            quol::EndDialog(hDlg, 0);
        }
        return TRUE;
    }
    case WM_DESTROY:
        // Destroyed without "Aufnahme Stop" (the frame went, or a command
        // ended by an exception): the robot is let go without waiting for
        // it, since messages handled during a destruction could destroy more.
        if (!closed) {
            try {
                aibo().m_bEnding = true;
                CloseRemote();
            } catch (...) {
                TyxApplication::SetWaitCursor(0);
                // An exception already parked is the cause of the ending, so a follow-up error
                // from the clean-up does not replace it.
                if (!g_pending)
                    g_pending = std::current_exception();
            }
        }
        return TRUE;
    }
    return FALSE;
}

void TyxAiboRemote::CloseRemote()
{
    // Set before anything that can throw or handle messages, so that a destruction of the panel in
    // the meantime does not start a second closing.
    closed = true;
    TyxApplication::SetWaitCursor(1);
    QUOL_CHANNELS;
    if (showRGB)
        wndRGB.Hide();
    for (Channel& c : channels)
        if (*c.show)
            c.window->Hide();
    // The recording is ended on both paths; left on, it would make the next Start fail at Record.
    // On an exception the wait cursor is put back by the handler in DlgProRem.
    try {
        aibo().Disconnect();
    } catch (...) {
        aibo().StopRecord();
        throw;
    }
    aibo().StopRecord();
    TyxApplication::SetWaitCursor(0);
}

void TyxAiboRemote::OnRemoteCommand(HWND hDlg, int id)
{
    TyxAibo& a = aibo();
    switch (id) {
    case kIdUpdate:
        TyxApplication::SetWaitCursor(1);
        UpdateImage();
        TyxApplication::SetWaitCursor(0);
        // Without an image the windows, the overlay and the distance texts stay as they were.
        if (numImg == -1)
            return;
        // UpdateImage has just shown the plain images; this call puts the ticked overlay over
        // them, with 5 degrees between angle lines and 5 cm between floor lines. newImage lets it
        // pass even the first time, before firstTimeGrid is cleared.
        Grid(quol::IsDlgButtonChecked(hDlg, kIdGridV), quol::IsDlgButtonChecked(hDlg, kIdGridH), 5,
             quol::IsDlgButtonChecked(hDlg, kIdGridDist), 5, true);
        ShowDistanceTexts(hDlg, false);
        firstTimeGrid = false;
        return;
    case kIdWalk: {
        int value = EditValue(hDlg, kIdWalkEdit);
        if (value < 0) {
            value = 0;
            quol::SetDlgItemText(hDlg, kIdWalkEdit, "0");
        }
        a.Walk(value);
        return;
    }
    case kIdTurn: a.Turn(EditValue(hDlg, kIdTurnEdit)); return;
    case kIdKick: a.Kick(LimitedEdit(hDlg, kIdKickEdit, -90, 90)); return;
    case kIdMoveHead: {
        const int pitch = LimitedEdit(hDlg, kIdPitch, -90, 45);
        const int yaw = LimitedEdit(hDlg, kIdYaw, -90, 90);
        const int roll = LimitedEdit(hDlg, kIdRoll, -30, 30);
        a.MoveHead(pitch, yaw, roll);
        return;
    }
    case kIdHeadKickL: a.HeadKickL(); return;
    case kIdHeadKickF: a.HeadKickF(); return;
    case kIdHeadKickR: a.HeadKickR(); return;
    // The three posture commands also store the height for the floor lines. It takes effect at the
    // next drawing; lines already shown are not redrawn.
    case kIdStand: hight = 17.89; a.Stand(); return;
    case kIdSit: hight = 17.0; a.Sit(); return;
    case kIdLie: hight = 10.0; a.Lie(); return;
    case kIdStop: a.Stop(); return;
    case kIdEmergency: a.Quit(); return;
    case kIdShutdown:
        TyxApplication::SetWaitCursor(1);
        // The command buttons are switched off before the shutdown is sent, so that no further
        // command can be clicked. The button that ends the recording and the grid boxes stay
        // usable.
        for (int off : {1051, 1042, 1043, 1048, 1045, 1063, 1054, 1052, 1055, 1047, 1049, 1053, 1067, 1046, 1050})
            quol::EnableDlgItem(hDlg, off, false);
        a.ShutDown();
        TyxApplication::SetWaitCursor(0);
        return;
    case kIdLeds: ChangeLights(hDlg); return;
    case kIdGridH:
    case kIdGridV:
    case kIdGridDist:
        // Ticking a grid box redraws the images already fetched, without asking the robot for a
        // new one.
        Grid(quol::IsDlgButtonChecked(hDlg, kIdGridV), quol::IsDlgButtonChecked(hDlg, kIdGridH), 5,
             quol::IsDlgButtonChecked(hDlg, kIdGridDist), 5, false);
        ShowDistanceTexts(hDlg, firstTimeGrid);
        return;
    }
}

void TyxAiboRemote::ShowDistanceTexts(HWND hDlg, bool blank)
{
    if (!blank && quol::IsDlgButtonChecked(hDlg, kIdGridDist) && entfGrid != -1) {
        quol::SetDlgItemText(hDlg, kIdDistLabel, "Entfernung ca.");
        quol::SetDlgItemText(hDlg, kIdDistText, quol::Format("%d cm zur 1. Linie", entfGrid).c_str());
    } else {
        quol::SetDlgItemText(hDlg, kIdDistLabel, " ");
        quol::SetDlgItemText(hDlg, kIdDistText, " ");
    }
}

// format must hold exactly one %d, which receives numImg.
std::string TyxAiboRemote::Title(const char* format)
{
    std::string title = quol::Format(format, numImg);
    if (staleImg)
        title += " (kein neues Bild)";
    return title;
}

void TyxAiboRemote::UpdateImage()
{
    // On -1 the method ends before touching any bitmap, so the last good images remain.
    numImg = aibo().UpdateImage();
    if (numImg == -1)
        return;
    staleImg = !aibo().IsNewImage();
    if (showRGB) {
        TyxDIBitmap24 fetched = aibo().GetRGB24();
        rgb = fetched;
        // The fetched image is kept unmarked in rgb and grgb becomes the copy to draw on; this
        // lets Grid remove or change an overlay later. The channels below follow the same pattern.
        grgb = rgb;
        wndRGB.SetDIBitmap(grgb, Title("RGB Nr. %d").c_str());
    }
    QUOL_CHANNELS;
    for (Channel& c : channels) {
        if (!*c.show)
            continue;
        TyxDIBitmap fetched = (aibo().*c.get)();
        *c.plain = fetched;
        *c.work = *c.plain;
        c.window->SetDIBitmap(*c.work, Title(c.title).c_str());
    }
}

// Sends only the groups of lights in which a box changed, but each with all its states. If box 12
// (control id 21) is toggled, only the group 9 to 14 differs and BackLights alone is called, with
// six values.
void TyxAiboRemote::ChangeLights(HWND hDlg)
{
    bool now[20];
    for (int i = 0; i < 20; ++i)
        now[i] = quol::IsDlgButtonChecked(hDlg, kIdFirstLed + i);
    auto changed = [&](int first, int last) {
        for (int n = first; n <= last; ++n)
            if (now[n - 1] != led[n - 1])
                return true;
        return false;
    };
    // All comparisons must be finished before led is overwritten below; afterwards no group would
    // differ.
    const bool eyes = changed(1, 6), spot = changed(7, 7), warn = changed(8, 8), back = changed(9, 14),
               tail = changed(15, 17), face = changed(18, 20);
    // The states count as sent whether or not the commands succeed.
    for (int i = 0; i < 20; ++i)
        led[i] = now[i];
    auto L = [&](int n) { return now[n - 1]; };
    TyxAibo& a = aibo();
    // The robot methods take their lights in another order than the boxes are numbered, so the
    // arguments must not be sorted.
    if (eyes)
        a.EyeLights(L(4), L(5), L(6), L(1), L(2), L(3));
    if (spot)
        a.SpotLight(L(7));
    if (warn)
        a.HeadBackLight(L(8));
    if (back)
        a.BackLights(L(14), L(13), L(12), L(11), L(10), L(9));
    if (tail)
        a.TailLights(L(16), L(17), L(15));
    if (face)
        a.HeadFrontLights(L(19), L(18), L(20));
}

// Restores the working copies, draws the chosen overlays and hands the copies to the windows. With
// nothing ticked it still runs to the end, which is how an overlay is taken off again.
bool TyxAiboRemote::Grid(int vertical, int horizontal, int angleStep, int distance, int distanceStep, bool newImage)
{
    if (firstTimeGrid && !newImage)
        return true;
    QUOL_CHANNELS;
    bool any = showRGB != 0;
    for (Channel& c : channels)
        any = any || *c.show;
    if (!any)
        return true;

    // Every drawing starts again from the plain images.
    if (showRGB)
        grgb = rgb;
    for (Channel& c : channels)
        if (*c.show)
            *c.work = *c.plain;

    if (vertical || horizontal || distance) {
        // Five degrees come to 5 / 0.327 = 15.3 pixels across and 5 / 0.332 = 15.06 down, both cut
        // to 15. The check for a step above 0 in the loops below keeps them from running forever
        // when a tiny angle is cut to 0.
        const int stepX = static_cast<int>(angleStep / (kHAngle / kW));
        const int stepY = static_cast<int>(angleStep / (kVAngle / kH));
        // Ignores points outside the image, so the line loops need not check their far ends.
        auto dot = [&](int x, int yy) {
            if (x < 0 || x >= kW || yy < 0 || yy >= kH)
                return;
            if (showRGB)
                grgb.SetP(x, yy, RGBTRIPLE{255, 255, 255});
            for (Channel& c : channels)
                if (*c.show)
                    c.work->SetP(x, yy, 255);
        };
        auto column = [&](int x, int every) {
            for (int yy = 0; yy < kH; yy += every)
                dot(x, yy);
        };
        auto row = [&](int yy, int every) {
            for (int x = 0; x < kW; x += every)
                dot(x, yy);
        };
        if (vertical) {
            column(kW / 2, 1);
            // Works outwards from the solid middle column 88 in pairs, dotted at every third
            // pixel: k = 5 gives columns 163 and 13, and k = 6 would reach -2 and ends the loop.
            // The rows below do the same around 72.
            for (int k = 0; stepX > 0 && kW / 2 - k * stepX >= 0; ++k) {
                column(kW / 2 + k * stepX, 3);
                column(kW / 2 - k * stepX, 3);
            }
        }
        if (horizontal) {
            row(kH / 2, 1);
            for (int k = 0; stepY > 0 && kH / 2 - k * stepY >= 0; ++k) {
                row(kH / 2 + k * stepY, 3);
                row(kH / 2 - k * stepY, 3);
            }
        }
        if (distance == 1)
            DrawFloorLines(distanceStep);
    }

    if (showRGB)
        wndRGB.SetDIBitmap(grgb, Title("RGB Nr. %d").c_str());
    for (Channel& c : channels)
        if (*c.show)
            c.window->SetDIBitmap(*c.work, Title(c.title).c_str());
    return true;
}

// Marks floor distances as image rows, computed from the camera height and the head pitch alone.
// Pitch is in degrees and negative when looking down; looking up, or beyond straight down, gives
// no lines and leaves entfGrid at -1.
void TyxAiboRemote::DrawFloorLines(int distanceStep)
{
    const double pitch = aibo().GetHeadPitch();
    entfGrid = -1;
    if (pitch > 0 || pitch < -90)
        return;
    const double phi = pitch * kPi / 180.0;
    const double P = std::fabs(pitch);
    // The camera sits 6.66 cm ahead of and 4.8 cm above the head pivot.
    const double xoff = 6.66 * std::cos(phi) - 4.8 * std::sin(phi);
    // Turns the camera offset with the head. At pitch -30, xoff is 8.17 and zoff 0.83, so a
    // standing robot has hc = 17.89 + 0.83 = 18.72. With the heights used here hc stays positive,
    // at least 10 - 6.66 = 3.34.
    const double zoff = 6.66 * std::sin(phi) + 4.8 * std::cos(phi);
    const double hc = hight + zoff;
    // depression is the angle below the horizontal at which a floor point d cm ahead of the camera
    // appears. imageRow turns that angle into a row, with P landing on the middle row 72, and
    // rowAngle is its inverse apart from rounding.
    auto depression = [&](double d) { return std::atan(hc / d) * 180.0 / kPi; };
    auto imageRow = [&](double delta) { return Rounded((delta - P + kVAngle / 2) * kH / kVAngle, Round); };
    auto rowAngle = [&](int row) { return P - kVAngle / 2 + row * kVAngle / kH; };

    // Finds the lowest usable row from a point almost under the camera; 0.1 instead of 0 avoids
    // dividing by zero. Unless the head looks steeply down, that point lies below the picture and
    // the row is cut to 144.
    int y0 = imageRow(depression(0.1));
    if (y0 > kH)
        y0 = kH;
    // Distance from the camera to the floor at that row. For the standing robot at pitch -30, row
    // 144 lies 53.9 degrees down, so D = 18.72 / tan(53.9) = 13.6. Row 144 is just outside the
    // image, so one step is added: 18.6. With xoff, entfGrid becomes 26.8, rounded to 27 cm from
    // the head pivot.
    double D = hc / std::tan(rowAngle(y0) * kPi / 180.0);
    if (y0 == kH)
        D += distanceStep;
    entfGrid = Rounded(D + xoff, Round);

    QUOL_CHANNELS;
    int previous = kH + 3, yy = kH;
    // The rows close in on the horizon; the bound only guards odd geometry.
    for (int guard = 0; guard < 10000 && distanceStep > 0; ++guard) {
        // Stops once a line came within two rows of the one before, as further lines would merge
        // near the horizon. The start values 147 and 144 let the first pass through.
        if (yy + 2 >= previous)
            break;
        previous = yy;
        yy = imageRow(depression(D));
        // Rows outside the image are skipped, but the distance still advances.
        if (yy >= 0 && yy < kH)
            for (int x = 0; x < kW; x += 3) {
                if (showRGB)
                    grgb.SetP(x, yy, RGBTRIPLE{255, 255, 255});
                for (Channel& c : channels)
                    if (*c.show)
                        c.work->SetP(x, yy, 255);
            }
        D += distanceStep;
    }
}
