#include "remote/transport/portmapper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/process.h"

namespace
{
constexpr std::uint16_t kPortMapperPort = 111;

pid_t StartPortMapper()
{
    // Foreground mode keeps it our own child, so that only it is stopped; it
    // also ends when this program ends without its exit step (a signal, a
    // crash), instead of being left behind.
    for (const char* path : {"/usr/sbin/rpcbind", "/sbin/rpcbind", "/usr/bin/rpcbind"})
    {
        if (access(path, X_OK) != 0)
            continue;
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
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
        answers = poll(&p, 1, 500) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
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
    for (int i = 0; i < 60; ++i)
    {
        if (PortMapperAnswers())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
