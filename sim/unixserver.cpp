/*
 * Serves a Unix stream socket from one background thread, one connection after another. Start
 * prepares the listener and a wake pipe and then launches Run, which polls both, accepts a client
 * and hands it to the derived class's Serve. Serve is expected to use ReadExact and WriteAll on
 * the descriptor it gets. Stop and DropClient run on other threads: they set an atomic flag first
 * and then write a byte to the pipe, so a thread asleep in poll wakes and finds the flag set. A
 * running server has to be stopped before Start is called again.
 */
#include "sim/unixserver.h"

#include "platform/fdio.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim
{

// By this point the derived part is already destroyed, so Serve can no longer be dispatched to it.
// After an earlier Stop this call does nothing.
CUnixServer::~CUnixServer()
{
    Stop();
}

bool CUnixServer::Start(const std::string& socketPath, std::string* error)
{
    // Shared exit for each failed step. The message is built from errno before close, which could
    // overwrite it, and m_listen goes back to -1 so no stale descriptor is kept.
    auto fail = [&](const std::string& what)
    {
        if (error)
            *error = what + ": " + std::strerror(errno);
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with the 108-byte sun_path of Linux, 107
    // characters fit and 108 are refused. errno is set by hand because no system call has failed
    // here.
    if (socketPath.size() >= sizeof(address.sun_path))
    {
        errno = ENAMETOOLONG;
        return fail("socket path");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("socket");
    ::unlink(socketPath.c_str());
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("bind " + socketPath);
    if (::listen(m_listen, 4) != 0)
        return fail("listen");
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return fail("pipe");
    // The thread starts last because Run reads the listener, the pipe and m_stop at once. Clearing
    // m_stop lets a stopped server be started again.
    m_socketPath = socketPath;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CUnixServer::Stop()
{
    // Covers a server that was never started, one whose Start failed and a second Stop.
    if (!m_thread.joinable())
        return;
    // The flag must be set before the byte is written, or the woken thread could still read false
    // and go back to sleep. The descriptors are closed only after the join, since the thread polls
    // them until it ends.
    m_stop = true;
    const char c = 's';
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_listen = m_wake[0] = m_wake[1] = -1;
    ::unlink(m_socketPath.c_str());
}

void CUnixServer::DropClient()
{
    m_drop = true;
    const char c = 'd';
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
}

void CUnixServer::Run()
{
    while (!m_stop)
    {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
        {
            char c;
            [[maybe_unused]] ssize_t n = ::read(m_wake[0], &c, 1);
            // A drop that arrives while nobody is connected is forgotten here, so it does not hit
            // the next client. For a stop, the continue leads to the loop condition, which ends
            // the thread.
            m_drop = false;
            continue;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before OnAccept, so the hook already sees its own connection in
        // ConnectionsAccepted().
        ++m_accepted;
        OnAccept();
        m_client = client;
        Serve(client);
        m_client = -1;
        ::close(client);
    }
}

bool CUnixServer::ReadExact(int fd, void* buffer, size_t length)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < length)
    {
        // What has come already is taken without a wait; the wait (which also
        // hears a stop or a dropped client) is only for what has not.
        if (m_stop)
            return false;
        // The exchange takes the request as it reads it, so one drop fails one read. Its byte may
        // still be in the pipe; whoever polls next removes it.
        if (m_drop.exchange(false))
            return false;
        const ssize_t ready = ::recv(fd, p + got, length - got, MSG_DONTWAIT);
        if (ready > 0)
        {
            got += static_cast<size_t>(ready);
            continue;
        }
        // Zero from recv means the peer closed its end; a partly filled buffer is then reported as
        // failure too.
        if (ready == 0)
            return false;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents & POLLIN)
        {
            if (m_stop)
                return false;
            char c;
            [[maybe_unused]] ssize_t n = ::read(m_wake[0], &c, 1);
            if (m_drop.exchange(false))
                return false;
            // The byte belonged to a request that was already handled, so the wait begins again.
            continue;
        }
        const ssize_t n = ::recv(fd, p + got, length - got, 0);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CUnixServer::WriteAll(int fd, const void* buffer, size_t length)
{
    return WriteAll(fd, buffer, length, nullptr, 0);
}

bool CUnixServer::WriteAll(int fd, const void* head, size_t headLength, const void* body, size_t bodyLength)
{
    // iovec has no const variant; sendmsg only reads from these buffers.
    iovec pieces[2] = {{const_cast<void*>(head), headLength}, {const_cast<void*>(body), bodyLength}};
    iovec* next = pieces;
    size_t count = bodyLength > 0 ? 2 : 1;
    while (count > 0)
    {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = count;
        // Without MSG_NOSIGNAL, writing to a client that has left would raise SIGPIPE and by
        // default end the process; this way it is an ordinary error and returns false.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // sendmsg may take fewer bytes than offered, so the loop relies on next and count being
        // moved past the n bytes sent and ends when count reaches zero.
        platform::DropSentPieces(next, count, static_cast<size_t>(n));
    }
    return true;
}

} // namespace sim
