#pragma once

#include <csignal>
#include <ctime>
#include <memory>
#include <string>

// Crash reports: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) writes a
// short text report (signal, time, backtrace) into the Dbghelp folder of the
// program folder, then the process ends by that signal.
// InstallCrashHandler() is declared in logs.h.

// The local time a report gives for `t`: the offsets from UTC are worked out
// at installation for some years ahead, so daylight-saving changes after it
// are followed.
std::tm CrashReportLocalTime(std::time_t t);

// A signal stack of the calling thread for the crash handler, for the life
// of the object: without one a stack overflow leaves the handler no stack
// and no report is written. Every thread the program starts holds one
// (ThreadUtils::StartThread); the main thread has its own from installation.
class CCrashStackScope
{
  public:
    CCrashStackScope();
    ~CCrashStackScope();
    CCrashStackScope(const CCrashStackScope&) = delete;
    CCrashStackScope& operator=(const CCrashStackScope&) = delete;

  private:
    std::unique_ptr<char[]> m_stack;
    stack_t m_previous{};
    bool m_installed = false;
};

// "20260105140507.dmp" for 5 January 2026, 14:05:07.
std::string CrashDumpFileName(const std::tm& local);
