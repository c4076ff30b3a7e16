#pragma once

#include <string>

namespace platform
{

// The program folder: ORVIX_HOME when set, else the executable's folder.
// Always ends with "/".
std::string ProgramFolder();

// Replaces the program folder for the rest of the run (tests, start-up).
void SetProgramFolder(const std::string& folder);

} // namespace platform
