// The folder a program runs in. Lessons open "..\DATEN\x.bmp" and
// "..\tyx.hlp" relative to the current directory and write their results
// there, so they need a folder bin/ with DATEN and the help file one level up.
// An installed program gets one of its student's own: a copy of the installed
// samples in the user's data folder, made on first start. Paths are UTF-8.
#pragma once

#include "quol_types.h"

#include <string>

namespace quol {

struct WorkFolderPlaces {
    std::string current;    // the current directory
    std::string programDir; // the folder of the running program
    std::string installed;  // share/quol beside the installed library ("" when there is none)
    std::string dataHome;   // $XDG_DATA_HOME, else ~/.local/share ("" when neither is known)
};

// The places of this process.
WorkFolderPlaces CurrentWorkFolderPlaces();

// The folder to run in, first match wins:
// 1. the current directory, when DATEN is one level up (a prepared folder);
// 2. the program's own folder, when DATEN is one level above it (the build tree);
// 3. <dataHome>/quol/bin, when the library is installed: <dataHome>/quol/DATEN
//    and tyx.hlp are copied from the installed tree where missing (a
//    student's file is never overwritten);
// 4. the current directory.
// Returns the folder; when the copy of case 3 cannot be made, `error` says
// why and the current directory is returned.
std::string ChooseWorkFolder(const WorkFolderPlaces& places, std::string& error);

// ChooseWorkFolder for this process and change into it. A failure is shown
// in a message box and the program stays where it is; with `failure`, the
// reason (UTF-8) is put there instead, for a run nobody watches, whom a box
// would wait for in vain. Returns true when the program runs in a folder
// with DATEN one level up.
QUOL_API bool EnterWorkFolder(std::string* failure = nullptr);

} // namespace quol
