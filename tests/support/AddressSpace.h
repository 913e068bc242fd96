// For tests that run code under an address-space limit (as a lab account's
// ulimit -v sets one).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The address sanitizer's shadow memory does not fit under such a limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUOL_TEST_ASAN 1
#endif

namespace quoltest {

// Address space in use now, in bytes.
inline unsigned long long AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024ull;
    return 0;
}

} // namespace quoltest
