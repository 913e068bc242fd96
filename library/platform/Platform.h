// User-interface services that the window-free parts of the library need:
// message boxes, the file chooser and the beep. Texts are CP1252.
#pragma once

#include "quol_types.h"

#include <string>

class QFileDialog;

namespace quol {

// Message box kinds (combined with |) and answers, with the platform's values.
enum : unsigned {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
};
enum : int {
    kAnswerOk = 1,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

// Modal message box; owner may be null (no owner window). Returns the answer;
// without a running application the box cannot be shown and the answer is
// OK or No.
QUOL_API int ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned kind);

// Modal open (open = true) or save dialog with one filter (description and
// pattern such as "*.bmp"), start folder and title. On confirmation stores the
// chosen path (CP1252 as PathToCp1252 gives it, so that letters outside
// CP1252 survive; at most maxLength characters) and returns true.
// Open: the file must exist. Save: asks before overwriting and refuses
// read-only files.
// `moreFilters` (Qt filter texts separated by ";;", may be null) follow the
// first filter; a name saved under one of them without an extension gets
// that filter's first extension.
bool ChooseFile(HWND owner, bool open, const char* description, const char* pattern,
                const char* initialDir, const char* title, std::size_t maxLength,
                std::string& chosen, const char* moreFilters = nullptr);

// A file dialog's detail columns as wide as what they show; the name takes
// the room that is left, also when the dialog grows.
void FitFileColumns(QFileDialog* dialog);

void Beep();
// How many beeps were given since the program started.
int BeepCount();

} // namespace quol
