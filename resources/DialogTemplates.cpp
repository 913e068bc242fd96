/*
 * Keeps a process-wide list of dialog templates and finds them by name. Static registration
 * objects, here and in other source files, add pointers to constant tables before the program
 * looks anything up. FindDialogTemplate then walks that list, and the dialog builder reads the
 * table it returns.
 */
#include "DialogTemplates.h"

#include <strings.h>
#include <vector>

namespace quol {
namespace {

// Created on first use, because registration objects in different source files are constructed in
// no fixed order and the first of them needs a list. It is not deleted, so lookups during program
// exit still find it.
std::vector<const DialogTemplate*>& Registry()
{
    static auto* registry = new std::vector<const DialogTemplate*>;
    return *registry;
}

// The control pad. All visible controls start disabled; 1008 starts hidden.
constexpr ControlTemplate kSteuerungControls[] = {
    {6, ControlKind::DefPushButton, "<>", 5, 20, 24, 10, kCtlDisabled},
    {7, ControlKind::PushButton, "<>", 35, 20, 24, 10, kCtlDisabled},
    // The text line holds 40 characters; the sample is a wide one of that length.
    {100, ControlKind::Static, "", 4, 4, 135, 13, kCtlDisabled | kCtlSunken, nullptr,
     "Rangordnungsoperator: Übergangsschwelle "},
    {104, ControlKind::Edit, "", 93, 18, 46, 13, kCtlDisabled | kCtlBorder},
    {1003, ControlKind::PushButton, "<<", 148, 12, 12, 10, kCtlDisabled},
    {1002, ControlKind::PushButton, "<", 160, 12, 12, 10, kCtlDisabled},
    {1000, ControlKind::PushButton, ">", 172, 12, 12, 10, kCtlDisabled},
    {1001, ControlKind::PushButton, ">>", 184, 12, 12, 10, kCtlDisabled},
    {1004, ControlKind::PushButton, ">", 160, 2, 12, 10, kCtlDisabled},
    {1005, ControlKind::PushButton, ">>", 172, 2, 12, 10, kCtlDisabled},
    {1007, ControlKind::PushButton, "<<", 160, 22, 12, 10, kCtlDisabled},
    {1006, ControlKind::PushButton, "<", 172, 22, 12, 10, kCtlDisabled},
    {1008, ControlKind::PushButton, "[][]", 65, 20, 24, 10, kCtlDisabled | kCtlHidden},
};
// With cx 135, a sample measuring 300 pixels needs 308 with the allowance, so DialogScale raises
// the horizontal base unit to at least 308 * 4 / 135, about 9.1.
constexpr DialogTemplate kSteuerung = {
    "STEUERUNG", "ControlPad", "System", 8, 230, 269, 200, 36,
    kDlgPopup | kDlgToolWindow | kDlgCaption,
    kSteuerungControls, int(sizeof kSteuerungControls / sizeof kSteuerungControls[0])};

// The about box: one button; the rest is BITMAP_2, painted by its procedure.
constexpr ControlTemplate kAboutControls[] = {
    {1, ControlKind::DefPushButton, "OK", 32, 135, 40, 10, 0},
};
// The control count is a plain 1 here, so a second row in the table needs it raised.
constexpr DialogTemplate kAboutBox = {
    "ABOUTBOX", "Quol-Klassenbibliothek", "MS Sans Serif", 8, 0, 0, 104, 154,
    kDlgPopup | kDlgCaption | kDlgModalFrame,
    kAboutControls, 1};

DialogTemplateRegistration g_steuerung(&kSteuerung);
DialogTemplateRegistration g_about(&kAboutBox);

} // namespace

// Stores the pointer, not a copy: the template must have static lifetime.
DialogTemplateRegistration::DialogTemplateRegistration(const DialogTemplate* dialog)
{
    Registry().push_back(dialog);
}

const DialogTemplate* FindDialogTemplate(const char* name)
{
    if (!name)
        return nullptr;
    // If two templates share a name ignoring case, the one registered first wins.
    for (const DialogTemplate* t : Registry())
        if (strcasecmp(t->name, name) == 0)
            return t;
    return nullptr;
}

} // namespace quol
