#include "core/crashdump.h"

#include "core/logs.h"
#include "platform/fdio.h"
#include "platform/paths.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace
{

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler needs is prepared at installation, so the handler
// itself neither allocates nor formats with the C library.
char g_folder[4096]; // ".../Dbghelp/"
bool g_folderOk = false;
std::atomic<bool> g_reporting{false};
alignas(16) char g_altStack[kAltStackSize];

// Local time minus UTC from each change of the offset on, for some years
// from installation, so that a report's time stays right across a
// daylight-saving change without the C library's time-zone code.
struct OffsetSpan
{
    long long from; // seconds since 1970
    long offset;    // seconds
};
constexpr int kMaxOffsetSpans = 64;
constexpr long long kOffsetYears = 5;
OffsetSpan g_offsets[kMaxOffsetSpans];
int g_offsetCount = 0;

long OffsetAt(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

void BuildOffsetTable(std::time_t now)
{
    // Offsets never change twice within six hours; each change found in a
    // step is narrowed to its second.
    constexpr long long kStep = 6 * 3600;
    long long t = now - kStep;
    long offset = OffsetAt(std::time_t(t));
    int count = 0;
    g_offsets[count++] = {std::numeric_limits<long long>::min(), offset};
    const long long end = now + kOffsetYears * 366 * 86400;
    while (t < end && count < kMaxOffsetSpans)
    {
        const long long next = t + kStep;
        const long nextOffset = OffsetAt(std::time_t(next));
        if (nextOffset != offset)
        {
            long long low = t, high = next; // offset at low, nextOffset at high
            while (high - low > 1)
            {
                const long long mid = low + (high - low) / 2;
                (OffsetAt(std::time_t(mid)) == offset ? low : high) = mid;
            }
            g_offsets[count++] = {high, nextOffset};
            offset = nextOffset;
        }
        t = next;
    }
    g_offsetCount = count;
}

long UtcOffsetAt(long long t)
{
    long offset = 0;
    for (int i = 0; i < g_offsetCount && g_offsets[i].from <= t; ++i)
        offset = g_offsets[i].offset;
    return offset;
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Calendar fields of a count of seconds since 1970, without the C library's
// time-zone machinery (which is not safe inside a signal handler).
std::tm CivilTime(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Days to year/month/day in the proleptic Gregorian calendar, counting
    // eras of 400 years from 1 March 0000.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    std::tm t{};
    t.tm_year = int(year - 1900);
    t.tm_mon = int(month - 1);
    t.tm_mday = int(day);
    t.tm_hour = int(rest / 3600);
    t.tm_min = int(rest / 60 % 60);
    t.tm_sec = int(rest % 60);
    return t;
}

// Appends `value` with at least `width` digits (zero-padded) to `out`.
char* PutNumber(char* out, char* end, unsigned long long value, int width)
{
    char digits[24];
    int n = 0;
    do
    {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value && n < 24);
    while (n < width && n < 24)
        digits[n++] = '0';
    while (n > 0 && out < end)
        *out++ = digits[--n];
    return out;
}

char* PutText(char* out, char* end, const char* text)
{
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

char* PutHex(char* out, char* end, uintptr_t value)
{
    out = PutText(out, end, "0x");
    char digits[2 * sizeof value];
    int n = 0;
    do
    {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    while (n > 0 && out < end)
        *out++ = digits[--n];
    return out;
}

// "YYYYMMDDhhmmss.dmp" into out; returns the end.
char* PutFileName(char* out, char* end, const std::tm& t)
{
    out = PutNumber(out, end, unsigned(t.tm_year + 1900), 4);
    for (int v : {t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec})
        out = PutNumber(out, end, unsigned(v), 2);
    return PutText(out, end, ".dmp");
}

void WriteText(int fd, const char* begin, const char* end)
{
    platform::WriteAll(fd, begin, size_t(end - begin));
}

std::tm LocalNow()
{
    const long long now = (long long)std::time(nullptr);
    return CivilTime(now + UtcOffsetAt(now));
}

bool WriteReport(int signal, const siginfo_t* info, const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    char text[512];
    char* const end = text + sizeof text;
    char* p = PutText(text, end, "Signal: ");
    p = PutNumber(p, end, unsigned(signal), 1);
    p = PutText(p, end, " (");
    p = PutText(p, end, SignalName(signal));
    p = PutText(p, end, ")\n");
    if (info)
    {
        p = PutText(p, end, "Code: ");
        if (info->si_code < 0)
            p = PutText(p, end, "-");
        p = PutNumber(p, end, unsigned(info->si_code < 0 ? -info->si_code : info->si_code), 1);
        p = PutText(p, end, "\nAddress: ");
        p = PutHex(p, end, uintptr_t(info->si_addr));
        p = PutText(p, end, "\n");
    }
    const std::tm t = LocalNow();
    p = PutText(p, end, "Time: ");
    p = PutNumber(p, end, unsigned(t.tm_year + 1900), 4);
    for (auto [sep, v] :
         {std::pair{'-', t.tm_mon + 1}, {'-', t.tm_mday}, {' ', t.tm_hour}, {':', t.tm_min}, {':', t.tm_sec}})
    {
        if (p < end)
            *p++ = sep;
        p = PutNumber(p, end, unsigned(v), 2);
    }
    p = PutText(p, end, "\nProcess: ");
    p = PutNumber(p, end, unsigned(::getpid()), 1);
    p = PutText(p, end, "\nBacktrace:\n");
    WriteText(fd, text, p);

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
    return true;
}

void BuildReportPath(char* path, size_t size)
{
    char* const end = path + size - 1;
    char* p = PutText(path, end, g_folder);
    p = PutFileName(p, end, LocalNow());
    *p = '\0';
}

void WriteCrashDump(int signal, siginfo_t* info, void*)
{
    if (g_folderOk && !g_reporting.exchange(true))
    {
        char path[sizeof g_folder + 32];
        BuildReportPath(path, sizeof path);
        WriteReport(signal, info, path);
    }
    // End the process by the same signal, as it would have without us.
    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
}

} // namespace

std::tm CrashReportLocalTime(std::time_t t)
{
    return CivilTime((long long)t + UtcOffsetAt((long long)t));
}

CCrashStackScope::CCrashStackScope() : m_stack(new char[kAltStackSize])
{
    stack_t stack{};
    stack.ss_sp = m_stack.get();
    stack.ss_size = kAltStackSize;
    m_installed = ::sigaltstack(&stack, &m_previous) == 0;
}

CCrashStackScope::~CCrashStackScope()
{
    if (!m_installed)
        return;
    // The stack the thread had before (usually none) comes back.
    if (m_previous.ss_flags & SS_DISABLE || m_previous.ss_sp == nullptr)
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    else
        ::sigaltstack(&m_previous, nullptr);
}

std::string CrashDumpFileName(const std::tm& local)
{
    char name[64];
    char* end = PutFileName(name, name + sizeof name - 1, local);
    return std::string(name, end);
}

void InstallCrashHandler()
{
    const std::string folder = platform::ProgramFolder() + "Dbghelp/";
    // A folder path too long for the buffer gets no report rather than one
    // in the wrong place.
    g_folderOk = folder.size() < sizeof g_folder;
    if (g_folderOk)
        std::memcpy(g_folder, folder.c_str(), folder.size() + 1);

    BuildOffsetTable(std::time(nullptr));

    // The first call of backtrace() may load libgcc; do it here, not in the
    // handler.
    void* frame[1];
    ::backtrace(frame, 1);

    // The main thread's stack for the handler; other threads get theirs
    // from CCrashStackScope.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = WriteCrashDump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}
