#include "remote/transport/portmapper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/process.h"

namespace
{
constexpr std::uint16_t kPortMapperPort = 111;

// The port mapper we started, for the termination signals below.
volatile sig_atomic_t g_startedPid = 0;
struct sigaction g_previous[3];
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A program ended by a signal skips its exit step; the port mapper it
// started must not outlive it. (It drops its privileges, so it does not get
// a parent-death signal.)
void StopOnTermination(int signal)
{
    // Only while it is still our unreaped child: its pid cannot be another's.
    const pid_t pid = static_cast<pid_t>(g_startedPid);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        kill(pid, SIGTERM);
    for (int i = 0; i < 3; ++i)
        if (kTerminationSignals[i] == signal)
        {
            const struct sigaction& before = g_previous[i];
            if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
                !(before.sa_flags & SA_SIGINFO))
            {
                before.sa_handler(signal);
                return;
            }
            sigaction(signal, &before, nullptr);
            raise(signal);
            return;
        }
}

void WatchTermination(pid_t pid)
{
    g_startedPid = pid;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action
    {
    };
    action.sa_handler = StopOnTermination;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(kTerminationSignals[i], &action, &g_previous[i]);
}

pid_t StartPortMapper()
{
    // Foreground mode keeps it our own child, so that only it is stopped.
    for (const char* path : {"/usr/sbin/rpcbind", "/sbin/rpcbind", "/usr/bin/rpcbind"})
    {
        if (access(path, X_OK) != 0)
            continue;
        const pid_t pid = fork();
        if (pid == 0)
        {
            execl(path, path, "-f", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            return pid;
    }
    return 0;
}
} // namespace

bool PortMapperAnswers()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPortMapperPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answers = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!answers && errno == EINPROGRESS)
    {
        pollfd p{s, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        answers =
            poll(&p, 1, 500) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    close(s);
    return answers;
}

bool EnsurePortMapper()
{
    if (PortMapperAnswers())
        return true;
    const pid_t pid = StartPortMapper();
    if (pid <= 0)
        return false;
    platform::RegisterStartedProcess(platform::kPortMapperName, pid);
    WatchTermination(pid);
    for (int i = 0; i < 60; ++i)
    {
        if (PortMapperAnswers())
            return true;
        // One that could not start (no right to port 111) has ended already.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
