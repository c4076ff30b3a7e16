#include "core/logs.h"

#include "core/settings.h"
#include "platform/fdio.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace logs
{
namespace
{

std::mutex g_appendLock; // one append at a time, so lines never interleave
std::mutex g_seamLock;
std::function<std::tm()> g_clock;
std::chrono::milliseconds g_pause{10};

std::tm Now()
{
    {
        std::lock_guard lock(g_seamLock);
        if (g_clock)
            return g_clock();
    }
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::chrono::milliseconds Pause()
{
    std::lock_guard lock(g_seamLock);
    return g_pause;
}

unsigned long long FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (unsigned long long)st.st_size : 0;
}

} // namespace

std::string FormatTimeStamp(const std::tm& local)
{
    char text[80];
    std::snprintf(text, sizeof text, "%d/%d/%d% 02d:%02d:%02d,", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void AppendLine(const std::string& folder, const std::string& logName, const std::string& backupName,
                const std::string& text)
{
    const std::string logPath = folder + "/" + logName;
    const std::string backupPath = folder + "/" + backupName;
    {
        std::lock_guard lock(g_appendLock);
        int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
        if (FileSize(logPath) >= kRotateSize)
        {
            std::error_code ec;
            std::filesystem::copy_file(logPath, backupPath, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            flags |= O_TRUNC; // emptied even when the copy failed
        }
        // Without waiting for a reader: a log that is a FIFO would hold
        // open(2), and every thread that logs behind it, for ever.
        const int fd = ::open(logPath.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0)
            return; // a missing folder or an unwritable log loses the line
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            // Only a regular file is a log; the line is lost.
            ::close(fd);
            return;
        }
        // One write per line keeps it whole for other readers of the file.
        const std::string line = FormatTimeStamp(Now()) + text + "\r\n";
        platform::WriteAll(fd, line.data(), line.size());
        ::close(fd);
    }
    if (const auto pause = Pause(); pause.count() > 0)
        std::this_thread::sleep_for(pause);
}

void SetClock(std::function<std::tm()> clock)
{
    std::lock_guard lock(g_seamLock);
    g_clock = std::move(clock);
}

void SetPause(std::chrono::milliseconds pause)
{
    std::lock_guard lock(g_seamLock);
    g_pause = pause;
}

} // namespace logs

namespace
{
std::string LogFolder()
{
    return platform::ProgramFolder() + "LogExc";
}
} // namespace

void WriteUsbLog(const std::string& text)
{
    if (g_LogFunc != 1)
        return;
    logs::AppendLine(LogFolder(), "USB.log", "USBBAK.data", text);
}

void WriteUsbLogStatus(const char* format, int status)
{
    char line[160];
    std::snprintf(line, sizeof line, format, status);
    WriteUsbLog(line);
}

void WriteEcalLog(const std::string& text)
{
    if (g_LogFunc != 1)
        return;
    logs::AppendLine(LogFolder(), "ECAL.log", "ECALBAK.data", text);
}
