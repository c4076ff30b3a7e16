#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The source folder of the build that made this test program: ORVIX_SOURCE_DIR
// when set, else the build's CMakeCache.txt beside the program's bin folder.
inline std::string TestSourceDir()
{
    if (const char* env = std::getenv("ORVIX_SOURCE_DIR"); env && *env)
        return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::ifstream cache(exe.parent_path().parent_path() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return ".";
}
