#include "platform/process.h"

#include "platform/nocase.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace platform
{
namespace
{
struct Started
{
    std::string name;
    pid_t pid;
};

std::mutex g_lock;
std::vector<Started> g_started;

// True while the child has not ended. A child that has ended but is not yet
// reaped keeps its pid, so the pid cannot belong to another process here.
bool StillRunning(pid_t pid)
{
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == 0;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
} // namespace

void RegisterStartedProcess(const std::string& executableName, pid_t pid)
{
    std::lock_guard lock(g_lock);
    g_started.push_back({executableName, pid});
}

bool KillProcessByName(const std::string& executableName)
{
    pid_t victim = 0;
    {
        std::lock_guard lock(g_lock);
        for (auto it = g_started.begin(); it != g_started.end();)
        {
            if (!StillRunning(it->pid))
            {
                it = g_started.erase(it);
                continue;
            }
            if (EqualsNoCase(it->name, executableName))
            {
                victim = it->pid;
                g_started.erase(it);
                break;
            }
            ++it;
        }
    }
    if (victim <= 0)
        return false;
    Stop(victim);
    return true;
}

void ReturnFreedMemory()
{
    malloc_trim(0);
}

} // namespace platform
