#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

// Service logs in the LogExc folder of the program folder: "USB.log" for
// failed device accesses, "ECAL.log" for electronic-calibration steps. Lines
// are written only while the LogFunc setting is on.

void WriteUsbLog(const std::string& text);
// One "USB.log" line from a printf format with one int (a request status).
void WriteUsbLogStatus(const char* format, int status);
void WriteEcalLog(const std::string& text);

// Installs the fatal-signal handler that writes a crash report into the
// Dbghelp folder (declared here so start-up needs one header; see
// crashdump.h).
void InstallCrashHandler();

namespace logs
{

constexpr unsigned long long kRotateSize = 5242880; // 5 MiB

// "2026/1/5 9:05:07," for 5 January 2026, 09:05:07.
std::string FormatTimeStamp(const std::tm& local);

// Appends one line to the log `logName` in `folder`, rotating it into
// `backupName` once it has reached kRotateSize.
void AppendLine(const std::string& folder, const std::string& logName, const std::string& backupName,
                const std::string& text);

// Test seams: the clock that stamps the lines and the pause after each
// append (10 ms by default, so a reader of the file sees it settle).
void SetClock(std::function<std::tm()> clock);
void SetPause(std::chrono::milliseconds pause);

} // namespace logs
