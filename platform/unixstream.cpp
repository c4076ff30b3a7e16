/*
 * Opens a client connection to a Unix-domain socket and hands the descriptor to the caller, who
 * must close it; the failure paths return -1 and leave no descriptor open.
 */
#include "platform/unixstream.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform
{

int ConnectUnixStream(const std::string& path, int ioLimitSeconds)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must leave room for the ending zero, which the copy below includes: with Linux's
    // 108-byte sun_path, 107 characters still fit.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (ioLimitSeconds > 0)
    {
        const timeval limit{ioLimitSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace platform
