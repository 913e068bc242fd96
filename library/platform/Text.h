// Library texts are CP1252 bytes; these are the only conversions to and from
// Unicode (UTF-8), used where text is shown or a file name meets the file system.
#pragma once

#include <string>

namespace quol {

std::string Cp1252ToUtf8(const char* text);
// Characters without a CP1252 code become '?'.
std::string Utf8ToCp1252(const std::string& utf8);

} // namespace quol
