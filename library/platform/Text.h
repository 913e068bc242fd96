// Library texts are CP1252 bytes; these are the only conversions to and from
// Unicode (UTF-8), used where text is shown or a file name meets the file system.
#pragma once

#include "quol_types.h"

#include <string>

namespace quol {

// Letters carried by PathToCp1252 come back as they were.
QUOL_API std::string Cp1252ToUtf8(const char* text);
// Characters without a CP1252 code become '?'.
QUOL_API std::string Utf8ToCp1252(const std::string& utf8);
// A file name from the file system as CP1252 text that keeps every letter:
// one without a CP1252 code travels as the unassigned byte 0x81, its code
// point in hexadecimal and ';', which Cp1252ToUtf8 (and so NativePath) turns
// back into the letter. Different names therefore never share one text.
QUOL_API std::string PathToCp1252(const std::string& utf8);

} // namespace quol
