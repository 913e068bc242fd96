// Where the robot stand-in is: built into the program folder beside the
// library, one level above the benchmarks; QUOL_AIBO_SIM names another.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string StandInProgram()
{
    if (const char* path = std::getenv("QUOL_AIBO_SIM"))
        return path;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "run" / "bin" / "aibo_sim").string();
}
