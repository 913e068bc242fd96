// Included by the file that holds a program's main(), and only there.
//
// The operators' worker threads sleep as soon as their rows are done instead
// of spinning for the next operator: spinning threads take the cores from the
// GUI and from each other on a busy machine. The OpenMP runtime reads this
// setting once, while it is loaded, so the program sets it before any
// library's initialisation runs; a setting of the user's own is kept.
#pragma once

#include <cstdlib>

namespace quol_main {
inline void PassiveThreads(int, char**, char**) { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); }
__attribute__((section(".preinit_array"), used)) static void (*const kPassiveThreads)(int, char**, char**) =
    PassiveThreads;
} // namespace quol_main
