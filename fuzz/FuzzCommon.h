// What every fuzz target shares: an offscreen application made once, errors
// reported as exceptions (as in a lesson program), and a user that closes
// every dialog at once, so no input can wait for a person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A file of this name in the target's private folder holds exactly the input.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name);
// The target's private folder (on tmpfs where there is one), with a trailing '/'.
const std::string& Folder();

} // namespace fuzz
