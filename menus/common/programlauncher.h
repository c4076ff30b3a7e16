#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts a program with its arguments, each passed as it is (never through a
// shell), and lets it run on its own; false when it could not be started.
using ProgramLauncher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments);
// Replaces the launcher (tests); an empty one restores the detached process start.
void SetProgramLauncher(ProgramLauncher launcher);

// Runs a program with its arguments (no shell) and waits for it, at most
// kProgramRunLimitMs; true when it ran to its end with exit status 0.
inline constexpr int kProgramRunLimitMs = 10000;
bool RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments);
// Replaces the runner (tests); an empty one restores the real run.
void SetProgramRunner(ProgramLauncher runner);
