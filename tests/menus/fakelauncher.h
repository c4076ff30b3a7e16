#pragma once

// What the pages would start, recorded in place of a process start.
#include <string>
#include <vector>

#include "menus/common/programlauncher.h"

struct Launch
{
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const Launch&) const = default;
};

// Records what would be started or run, and answers with `starts` (a
// program run to its end also with `succeeds`); the real start and run come
// back when it goes.
struct FakeLauncher
{
    FakeLauncher()
    {
        SetProgramLauncher(
            [this](const std::string& program, const std::vector<std::string>& arguments)
            {
                launches.push_back({program, arguments});
                return starts;
            });
        SetProgramRunner(
            [this](const std::string& program, const std::vector<std::string>& arguments)
            {
                launches.push_back({program, arguments});
                return starts && succeeds;
            });
    }
    ~FakeLauncher()
    {
        SetProgramLauncher({});
        SetProgramRunner({});
    }
    std::vector<Launch> launches;
    bool starts = true;
    bool succeeds = true;
};
