// The result list box and the 3x3 matrix dialog.
#include "DialogTemplates.h"

namespace quol {
namespace {

// Both group boxes start at x 5; one ends at 170, the other at 255, so the right edge of the
// narrow one separates Speichern from the other two buttons. They also overlap the bottom 5 units
// of the list, which stays on top because the builder lowers group boxes.
constexpr ControlTemplate kListBoxControls[] = {
    {1011, ControlKind::ListBox, nullptr, 1, 1, 256, 149, kCtlVScroll | kCtlHScroll | kCtlTabStops | kCtlBorder},
    {1, ControlKind::DefPushButton, "OK", 20, 155, 50, 14, 0},
    {2, ControlKind::PushButton, "Abbrechen", 100, 155, 50, 14, 0},
    {3, ControlKind::PushButton, "Speichern", 185, 155, 55, 14, 0},
    {-1, ControlKind::GroupBox, nullptr, 5, 145, 250, 30, 0},
    {-1, ControlKind::GroupBox, nullptr, 5, 145, 165, 30, 0},
};
constexpr DialogTemplate kListBox = {
    "IDD_TYXLISTBOX", "TyxListBox", "MS Sans Serif", 8, 0, 0, 258, 179,
    kDlgPopup | kDlgCaption | kDlgSysMenu | kDlgToolWindow | kDlgModalFrame,
    kListBoxControls, int(sizeof kListBoxControls / sizeof kListBoxControls[0])};

// Field k holds the matrix element in row (k - 1) / 3, column (k - 1) % 3.
// The two grey lines mark the centre field 5.
constexpr ControlTemplate kMatrixControls[] = {
    {1, ControlKind::Edit, "", 14, 16, 20, 12, kCtlBorder},
    {2, ControlKind::Edit, "", 39, 16, 20, 12, kCtlBorder},
    {3, ControlKind::Edit, "", 64, 16, 20, 12, kCtlBorder},
    {4, ControlKind::Edit, "", 14, 36, 20, 12, kCtlBorder},
    {5, ControlKind::Edit, "", 39, 36, 20, 12, kCtlBorder},
    {6, ControlKind::Edit, "", 64, 36, 20, 12, kCtlBorder},
    {7, ControlKind::Edit, "", 14, 56, 20, 12, kCtlBorder},
    {8, ControlKind::Edit, "", 39, 56, 20, 12, kCtlBorder},
    {9, ControlKind::Edit, "", 64, 56, 20, 12, kCtlBorder},
    {102, ControlKind::DefPushButton, "OK", 5, 88, 40, 14, 0},
    {103, ControlKind::PushButton, "Abbrechen", 55, 88, 40, 14, 0},
    {-1, ControlKind::Custom, nullptr, 5, 5, 90, 74, 0, "BlackFrame"},
    {-1, ControlKind::Custom, nullptr, 40, 48, 20, 1, 0, "GrayRect"},
    {-1, ControlKind::Custom, nullptr, 59, 36, 1, 12, 0, "GrayRect"},
};
// Ids 1 to 9 belong to the fields, so OK and Abbrechen use 102 and 103. Escape and the close box
// still send IDCANCEL, which is 2 on the platform, the id of the second field. The procedure has
// to check the notification code: BN_CLICKED means cancel, EN_CHANGE means field 2 was edited.
constexpr DialogTemplate kMatrix = {
    "MATRIX3X3", "3x3 Matrix", "Helv", 8, 135, 89, 99, 109,
    kDlgPopup | kDlgCaption | kDlgSysMenu | kDlgModalFrame,
    kMatrixControls, int(sizeof kMatrixControls / sizeof kMatrixControls[0])};

// Registration is the sole way to these tables, as every name here is local to the file. A linker
// that takes just referenced objects from a static library would drop them.
DialogTemplateRegistration g_listBox(&kListBox);
DialogTemplateRegistration g_matrix(&kMatrix);

} // namespace
} // namespace quol
