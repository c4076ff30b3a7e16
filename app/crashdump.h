#pragma once

#include <ctime>
#include <string>

// Crash reports: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) writes a
// short text report (signal, time, backtrace) into the Dbghelp folder of the
// program folder, then the process ends by that signal.
// InstallCrashHandler() is declared in logs.h.

// Writes one report for `signal` to `path`; false when the file cannot be
// created. Async-signal-safe apart from backtrace() itself.
bool WriteMiniDump(int signal, const char* path);

// "20260105140507.dmp" for 5 January 2026, 14:05:07.
std::string CrashDumpFileName(const std::tm& local);

// True when the file-name part of `modulePath` without its extension is
// "ntdll" in any case.
bool IsNtdllModule(const std::string& modulePath);
