// Dialog templates of the shared resource set, as data: positions and sizes in
// dialog units, control ids, kinds, texts and start states. DialogBuilder turns
// one into a window.
#pragma once

namespace quol {

enum class ControlKind { PushButton, DefPushButton, Static, Edit, ListBox, GroupBox, CheckBox, Custom, RadioButton };

// Start states and looks of a control (combined with |).
enum : unsigned {
    kCtlDisabled = 0x1,
    kCtlHidden = 0x2,
    kCtlSunken = 0x4,
    kCtlBorder = 0x8,
    kCtlCenter = 0x10,
    kCtlRight = 0x20,
    kCtlReadOnly = 0x40,
    kCtlMultiLine = 0x80,
    kCtlVScroll = 0x100,
    kCtlHScroll = 0x200,
    kCtlSort = 0x400,
    kCtlTabStops = 0x800,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text; // CP1252, may be null
    int x, y, cx, cy;  // dialog units
    unsigned style;
    const char* className = nullptr; // for ControlKind::Custom: the registered factory
    // The widest text the control must show whole (CP1252); the dialog's units
    // grow until it fits in the dialog's actual font.
    const char* fitText = nullptr;
};

// Window kinds of a dialog (combined with |).
enum : unsigned {
    kDlgPopup = 0x1,
    kDlgToolWindow = 0x2,
    kDlgCaption = 0x4,
    kDlgSysMenu = 0x8,
    kDlgModalFrame = 0x10,
};

struct DialogTemplate {
    const char* name; // resource name, matched without regard to case
    const char* caption;
    const char* font;
    int pointSize;
    int x, y, cx, cy; // dialog units, relative to the owner's client area
    unsigned style;
    const ControlTemplate* controls;
    int controlCount;
};

// Null if no template has that name.
const DialogTemplate* FindDialogTemplate(const char* name);

// A source file of the resource set adds its templates with a static
// registration object: static quol::DialogTemplateRegistration reg(&kMyDialog);
struct DialogTemplateRegistration {
    explicit DialogTemplateRegistration(const DialogTemplate* dialog);
};

} // namespace quol
