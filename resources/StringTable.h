// The error string table 20001-20075 of the shared resource set.
#pragma once

namespace quol {

// The text of string id (CP1252), or "" for an id without text.
const char* LoadResourceString(int id);

} // namespace quol
