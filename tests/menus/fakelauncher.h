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

// Records what would be started, and answers with `starts`; the process
// start comes back when it goes.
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
    }
    ~FakeLauncher() { SetProgramLauncher({}); }
    std::vector<Launch> launches;
    bool starts = true;
};
