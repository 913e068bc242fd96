// The robot remote control: its settings dialog and its control panel.
#include "DialogTemplates.h"

namespace quol {
namespace {

// Entries with id -1 are labels and frames, which no code can address singly by id; the others
// carry ids that are unique only within their own dialog. 1086 and 1087 are the zoom radio buttons
// here but line check boxes in the remote panel, so an id means nothing without its dialog. The
// display check boxes are not numbered in screen order: "Saturation" is 1034, between "Rot" 1033
// and "Grün" 1035, so a loop over ids does not follow the layout. The Custom entry names its
// window class itself; SysIPAddress32 is a Windows common control whose class must be registered
// before the dialog is created.
constexpr ControlTemplate kAiboIpControls[] = {
    {-1, ControlKind::Static, "IP Adresse AIBOs", 8, 10, 70, 10, 0},
    {1021, ControlKind::Custom, nullptr, 80, 8, 80, 12, kCtlBorder, "SysIPAddress32"},
    {-1, ControlKind::GroupBox, "Anzeige", 6, 26, 200, 50, 0},
    {1032, ControlKind::CheckBox, "RGB", 12, 38, 36, 10, 0},
    {1033, ControlKind::CheckBox, "Rot", 50, 38, 36, 10, 0},
    {1035, ControlKind::CheckBox, "Grün", 88, 38, 36, 10, 0},
    {1037, ControlKind::CheckBox, "Blau", 126, 38, 36, 10, 0},
    {1040, ControlKind::CheckBox, "Hue", 164, 38, 36, 10, 0},
    {1034, ControlKind::CheckBox, "Saturation", 12, 54, 50, 10, 0},
    {1036, ControlKind::CheckBox, "Value", 64, 54, 36, 10, 0},
    {1039, ControlKind::CheckBox, "Y", 102, 54, 20, 10, 0},
    {1041, ControlKind::CheckBox, "U", 126, 54, 20, 10, 0},
    {1038, ControlKind::CheckBox, "V", 150, 54, 20, 10, 0},
    {-1, ControlKind::Static, "Zoom:", 8, 84, 30, 10, 0},
    {1086, ControlKind::RadioButton, "1x", 40, 84, 24, 10, 0},
    {1087, ControlKind::RadioButton, "2x", 70, 84, 24, 10, 0},
    {-1, ControlKind::Static, "Speichern unter ...", 8, 102, 70, 10, 0},
    {1076, ControlKind::Edit, "", 80, 100, 108, 12, kCtlBorder},
    {1077, ControlKind::PushButton, "...", 190, 100, 16, 12, 0},
    {-1, ControlKind::Static, "Abweichungen der Parameter zulassen bis zu + / - ", 8, 120, 160, 10, 0},
    {1080, ControlKind::Edit, "", 170, 118, 36, 12, kCtlBorder},
    {1, ControlKind::DefPushButton, "Aufnahme Start", 30, 140, 60, 14, 0},
    {2, ControlKind::PushButton, "Abbrechen", 120, 140, 60, 14, 0},
};
// The control count is computed from the array, so adding or removing an entry needs no second
// edit; this works only while the table is a real array and not a pointer. Unlike the remote
// panel, this dialog has kDlgSysMenu. In Windows the close box and Escape both arrive as id 2, the
// id of "Abbrechen", so they take the same path as that button.
constexpr DialogTemplate kAiboIp = {
    "AIBO_IP", "Einstellungen AIBO Remote Control", "MS Sans Serif", 8, 20, 20, 212, 162,
    kDlgPopup | kDlgCaption | kDlgSysMenu | kDlgModalFrame,
    kAiboIpControls, int(sizeof kAiboIpControls / sizeof kAiboIpControls[0])};

// The numbered check boxes use consecutive ids, with label = id - 9, from 10 for "1" to 29 for
// "20"; keep the run unbroken if code computes one from the other. They sit five to a row, 24
// apart across and 14 down: "13" has index 12, row 2, column 2, hence x = 216 + 48 = 264 and y =
// 16 + 28 = 44. Both "Linien horizontal" boxes share a caption, and only the label beside them, "5
// Grad" for 1085 and "5 cm" for 1087, tells them apart. The blank statics 1088 and 1089 have real
// ids, so their text can be set at run time.
constexpr ControlTemplate kAiboRemoteControls[] = {
    {1042, ControlKind::PushButton, "Update Image", 6, 6, 70, 14, 0},
    {1043, ControlKind::PushButton, "Walk", 6, 26, 50, 14, 0},
    {1056, ControlKind::Edit, "", 60, 27, 30, 12, kCtlBorder},
    {-1, ControlKind::Static, "cm", 94, 29, 20, 10, 0},
    {1048, ControlKind::PushButton, "Turn", 6, 44, 50, 14, 0},
    {1059, ControlKind::Edit, "", 60, 45, 30, 12, kCtlBorder},
    {-1, ControlKind::Static, "Grad", 94, 47, 20, 10, 0},
    {1045, ControlKind::PushButton, "Kick", 6, 62, 50, 14, 0},
    {1062, ControlKind::Edit, "", 60, 63, 30, 12, kCtlBorder},
    {-1, ControlKind::Static, "Grad", 94, 65, 20, 10, 0},
    {1063, ControlKind::PushButton, "Move Head", 6, 80, 50, 14, 0},
    {-1, ControlKind::Static, "Pitch", 60, 82, 20, 10, 0},
    {1070, ControlKind::Edit, "", 80, 81, 24, 12, kCtlBorder},
    {-1, ControlKind::Static, "Yaw", 108, 82, 16, 10, 0},
    {1065, ControlKind::Edit, "", 124, 81, 24, 12, kCtlBorder},
    {-1, ControlKind::Static, "Roll", 152, 82, 16, 10, 0},
    {1069, ControlKind::Edit, "", 168, 81, 24, 12, kCtlBorder},
    {1054, ControlKind::PushButton, "Head Kick Left", 6, 100, 62, 14, 0},
    {1052, ControlKind::PushButton, "Head Kick Front", 72, 100, 62, 14, 0},
    {1055, ControlKind::PushButton, "Head Kick Right", 138, 100, 62, 14, 0},
    {1047, ControlKind::PushButton, "Stand", 6, 120, 40, 14, 0},
    {1046, ControlKind::PushButton, "Sit", 50, 120, 40, 14, 0},
    {1049, ControlKind::PushButton, "Lie", 94, 120, 40, 14, 0},
    {1053, ControlKind::PushButton, "Stop", 138, 120, 40, 14, 0},
    {1051, ControlKind::PushButton, "Emergency Stop", 6, 140, 70, 14, 0},
    {1050, ControlKind::PushButton, "Shutdown", 80, 140, 50, 14, 0},
    {-1, ControlKind::GroupBox, "LEDs", 210, 4, 130, 100, 0},
    {10, ControlKind::CheckBox, "1", 216, 16, 22, 10, 0},
    {11, ControlKind::CheckBox, "2", 240, 16, 22, 10, 0},
    {12, ControlKind::CheckBox, "3", 264, 16, 22, 10, 0},
    {13, ControlKind::CheckBox, "4", 288, 16, 22, 10, 0},
    {14, ControlKind::CheckBox, "5", 312, 16, 22, 10, 0},
    {15, ControlKind::CheckBox, "6", 216, 30, 22, 10, 0},
    {16, ControlKind::CheckBox, "7", 240, 30, 22, 10, 0},
    {17, ControlKind::CheckBox, "8", 264, 30, 22, 10, 0},
    {18, ControlKind::CheckBox, "9", 288, 30, 22, 10, 0},
    {19, ControlKind::CheckBox, "10", 312, 30, 24, 10, 0},
    {20, ControlKind::CheckBox, "11", 216, 44, 24, 10, 0},
    {21, ControlKind::CheckBox, "12", 240, 44, 24, 10, 0},
    {22, ControlKind::CheckBox, "13", 264, 44, 24, 10, 0},
    {23, ControlKind::CheckBox, "14", 288, 44, 24, 10, 0},
    {24, ControlKind::CheckBox, "15", 312, 44, 24, 10, 0},
    {25, ControlKind::CheckBox, "16", 216, 58, 24, 10, 0},
    {26, ControlKind::CheckBox, "17", 240, 58, 24, 10, 0},
    {27, ControlKind::CheckBox, "18", 264, 58, 24, 10, 0},
    {28, ControlKind::CheckBox, "19", 288, 58, 24, 10, 0},
    {29, ControlKind::CheckBox, "20", 312, 58, 24, 10, 0},
    {1067, ControlKind::PushButton, "LEDs ein / aus", 216, 80, 70, 14, 0},
    {1085, ControlKind::CheckBox, "Linien horizontal", 210, 110, 80, 10, 0},
    {-1, ControlKind::Static, "5 Grad", 292, 110, 40, 10, 0},
    {1086, ControlKind::CheckBox, "Linien vertikal", 210, 122, 80, 10, 0},
    {-1, ControlKind::Static, "5 Grad", 292, 122, 40, 10, 0},
    {1087, ControlKind::CheckBox, "Linien horizontal", 210, 134, 80, 10, 0},
    {-1, ControlKind::Static, "5 cm", 292, 134, 40, 10, 0},
    {1089, ControlKind::Static, " ", 210, 148, 60, 10, 0},
    {1088, ControlKind::Static, " ", 270, 148, 80, 10, 0},
    {1, ControlKind::DefPushButton, "Aufnahme Stop", 140, 140, 60, 14, 0},
};
// No close box: the panel ends only with "Aufnahme Stop".
constexpr DialogTemplate kAiboRemote = {
    "AIBOREMOTE", "AIBO Remote Control", "MS Sans Serif", 8, 10, 10, 350, 162,
    kDlgPopup | kDlgCaption | kDlgModalFrame,
    kAiboRemoteControls, int(sizeof kAiboRemoteControls / sizeof kAiboRemoteControls[0])};

// Nothing outside can name this object, so its effect comes from its constructor, run during
// static initialization. The template it points to is constexpr with static storage, so it is
// ready before that and lives until the program ends. Linked from a static library, this object
// file must be pulled in explicitly, because it offers no external symbol to refer to.
DialogTemplateRegistration g_aiboIp(&kAiboIp);
// Constructed after g_aiboIp, since initialization within one source file follows the order of
// definition.
DialogTemplateRegistration g_aiboRemote(&kAiboRemote);

} // namespace
} // namespace quol
