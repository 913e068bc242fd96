// The number texts of the matrix dialog's fields.
#pragma once

#include <string>

namespace quol {

// value with `digits` significant digits, the way the Windows runtime's
// _gcvt writes it: "1.", "0.111111111", "1.5e-005".
std::string FormatSignificant(double value, int digits);
// The leading decimal number of text (after blanks), 0 when there is none.
double ParseLeadingNumber(const char* text);

} // namespace quol
