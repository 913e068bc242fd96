// File names as the library and its programs write them ("..\DATEN\x.bmp",
// CP1252) turned into native paths, in one place.
#pragma once

#include "quol_types.h"

#include <cstdio>
#include <string>

namespace quol {

// Backslashes become slashes and the text becomes UTF-8 (letters carried by
// PathToCp1252 become the letters they stand for). When the exact path
// does not exist, each component is matched case-insensitively against the
// existing entries of its folder ("..\daten" finds "DATEN"); components that
// match nothing are kept as written, so a new file can still be created.
QUOL_API std::string NativePath(const char* path);

// True for a regular file (after links). Pipes, devices and sockets are no
// files to read from: a pipe without a writer would block the program, and
// a device like /dev/zero never ends.
QUOL_API bool IsRegularFile(const std::string& nativePath);

// Opens an existing regular file with a stdio read mode ("rb", "r", "r+b");
// null (errno set) for anything else. Opening never blocks on a pipe.
std::FILE* OpenRegularFile(const std::string& nativePath, const char* mode);

} // namespace quol
