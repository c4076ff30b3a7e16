#include "remote/transport/tcpserver.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/threadutils.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"

namespace
{
constexpr int kReceiveBuffer = 1048576;
constexpr int kListenSendBuffer = 32768;
// Linux fixes the size of a send buffer that was set, and an accepted socket
// inherits the listening socket's: 32 KB would hold one loopback segment, so
// a long reply would leave at the pace of the peer's delayed acknowledgement.
// The client socket gets room for a whole trace reply, so that long replies
// stream; TCP_NODELAY still sends short ones at once.
constexpr int kClientSendBuffer = 1048576;
constexpr int kPollMs = 200;

bool SetInt(int socket, int level, int name, int value)
{
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

// Ends a connection whose client does not take its replies: what is still
// unsent is dropped and the client is reset when the socket is closed (an
// orderly end would wait behind those bytes).
void EndConnection(int socket)
{
    const linger now{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    shutdown(socket, SHUT_RDWR);
}

// Removes NUL bytes, which no command text holds.
void AppendWithoutNul(std::string& to, const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != '\0')
            to += bytes[i];
}
} // namespace

CTcpServer::CTcpServer(ScpiRegistry& registry) : m_registry(registry) {}

CTcpServer::~CTcpServer()
{
    Stop();
}

bool CTcpServer::Listen(std::uint16_t port, const char* address)
{
    if (m_listenSocket >= 0)
        return false;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
    {
        m_lastError = errno;
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && inet_pton(AF_INET, address, &addr.sin_addr) != 1)
    {
        close(s);
        return false;
    }
    // SO_REUSEADDR lets the analyzer listen again right after a restart.
    if (!SetInt(s, IPPROTO_TCP, TCP_NODELAY, 1) || !SetInt(s, SOL_SOCKET, SO_SNDBUF, kListenSendBuffer) ||
        !SetInt(s, SOL_SOCKET, SO_REUSEADDR, 1) ||
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, SOMAXCONN) != 0)
    {
        m_lastError = errno;
        close(s);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenSocket = s;
    ScpiSetReplySink(kScpiSourceTcp, [this](const char* bytes, std::size_t count) { Send(bytes, count); });
    m_stop = false;
    m_acceptThread = ThreadUtils::StartThread([this] { AcceptThread(); });
    return true;
}

void CTcpServer::Stop()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    DropClient();
    if (m_listenSocket >= 0)
    {
        ScpiSetReplySink(kScpiSourceTcp, nullptr);
        shutdown(m_listenSocket, SHUT_RDWR);
        close(m_listenSocket);
        m_listenSocket = -1;
    }
}

void CTcpServer::DropClient(bool runReceived)
{
    const int old = m_clientSocket.load();
    if (runReceived && old >= 0 && m_clientThread.joinable())
    {
        // The bytes received by now, and whether the client has ended its
        // writing; its reading then ends, which wakes the client thread.
        int queued = 0;
        if (ioctl(old, FIONREAD, &queued) != 0)
            queued = 0;
        pollfd p{old, POLLRDHUP, 0};
        m_drainPeerClosed = poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
        m_drainBytes = queued;
        m_draining = true;
        shutdown(old, SHUT_RD);
    }
    else
    {
        m_dropping = true;
        if (old >= 0)
            shutdown(old, SHUT_RDWR); // wakes the client thread's receive and send
    }
    // ... and a command of it that waits for an operation (*OPC?).
    ScpiSetLinkClosing(kScpiSourceTcp, true, m_draining);
    if (m_clientThread.joinable())
        m_clientThread.join();
    ScpiSetLinkClosing(kScpiSourceTcp, false);
    {
        std::lock_guard lock(m_outLock);
        m_clientSocket = -1;
        m_out.clear();
        m_outFailed = false;
    }
    if (old >= 0)
        close(old);
    m_draining = false;
    m_dropping = false;
}

void CTcpServer::AcceptThread()
{
    while (!m_stop)
    {
        // The client's socket is watched too: one that is gone (reset, or
        // ended on both sides) is let go at once, its unexecuted input with it.
        pollfd p[2] = {{m_listenSocket, POLLIN, 0}, {m_clientSocket.load(), 0, 0}};
        if (poll(p, 2, kPollMs) <= 0)
            continue;
        if (p[1].revents & (POLLHUP | POLLERR))
            DropClient();
        if (!(p[0].revents & POLLIN))
            continue;
        const int client = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        DropClient(true);
        if (!SetInt(client, SOL_SOCKET, SO_RCVBUF, kReceiveBuffer) ||
            !SetInt(client, SOL_SOCKET, SO_SNDBUF, kClientSendBuffer) ||
            !SetInt(client, IPPROTO_TCP, TCP_NODELAY, 1))
        {
            m_lastError = errno;
            close(client);
            continue;
        }
        {
            std::lock_guard lock(m_outLock);
            m_clientSocket = client;
        }
        m_clientThread = ThreadUtils::StartThread([this, client] { ClientThread(client); });
    }
}

bool CTcpServer::RunMessage(int socket, const std::string& message)
{
    if (m_dropping || m_stop)
        return false;
    // A client that reset its connection has left: nothing more runs for it.
    pollfd p{socket, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
        return false;
    ScpiExecuteTcpMessage(m_registry, message);
    return Flush(socket);
}

void CTcpServer::ClientThread(int socket)
{
    std::vector<char> buffer(65536);
    std::string pending;
    bool discarding = false; // the rest of an over-long message, up to its line feed
    bool open = true;
    while (open && !m_stop && !m_dropping)
    {
        const bool draining = m_draining;
        if (draining && m_drainBytes <= 0)
        {
            // Replaced: everything it had sent has been taken. A last text
            // without a line feed runs when the client had ended it.
            if (m_drainPeerClosed && !pending.empty() && !discarding)
                RunMessage(socket, pending);
            break;
        }
        pollfd p{socket, POLLIN, 0};
        const int ready = poll(&p, 1, pending.empty() ? kPollMs : kIdleMessageMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0)
        {
            // A pause after text without a line feed: the client waits for
            // that text to be executed.
            if (!pending.empty() && !discarding)
                open = RunMessage(socket, pending);
            pending.clear();
            // The pause ends a refused message as it ends any other.
            discarding = false;
            continue;
        }
        if (ready < 0)
            continue;
        const std::size_t room =
            draining ? std::min<std::size_t>(buffer.size(), std::size_t(m_drainBytes.load())) : buffer.size();
        const ssize_t n = recv(socket, buffer.data(), room, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            break; // reset: the client has left, its input with it
        if (draining)
            m_drainBytes -= n;
        if (n == 0)
        {
            if (draining && !m_drainPeerClosed)
                break; // replaced while a message was under way: its start is dropped
            // The client has ended its writing. Whether it left or waits for
            // its replies (a half-close) cannot be told apart here: what it
            // sent runs, its end ending the last message as a pause does. One
            // that left resets the connection at its first reply and is let
            // go then. The server closes once the replies are out.
            if (!pending.empty() && !discarding)
                RunMessage(socket, pending);
            shutdown(socket, SHUT_WR);
            break;
        }
        std::size_t from = 0;
        const std::size_t count = static_cast<std::size_t>(n);
        while (open && from < count)
        {
            const char* lf = static_cast<const char*>(std::memchr(buffer.data() + from, '\n', count - from));
            const std::size_t end = lf ? static_cast<std::size_t>(lf - buffer.data()) + 1 : count;
            if (!discarding)
                AppendWithoutNul(pending, buffer.data() + from, end - from);
            from = end;
            if (!discarding && pending.size() > kMaxMessage)
            {
                ScpiPushError(-223, nullptr, false);
                pending.clear();
                discarding = true;
            }
            if (!lf)
                break;
            if (discarding)
                discarding = false;
            else
                open = RunMessage(socket, pending);
            pending.clear();
        }
    }
}

bool CTcpServer::Flush(int socket)
{
    std::lock_guard lock(m_outLock);
    std::size_t sent = 0;
    auto taken = std::chrono::steady_clock::now();
    while (!m_outFailed && sent < m_out.size())
    {
        const ssize_t n = send(socket, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += static_cast<std::size_t>(n);
            taken = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - taken)
                                  .count();
            // A replaced client's replies wait for nobody.
            if (m_dropping || m_draining || m_stop || idle >= m_unreadReplyMs)
            {
                m_lastError = ETIMEDOUT;
                m_outFailed = true;
                break;
            }
            pollfd p{socket, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(kPollMs, m_unreadReplyMs - idle)));
            continue;
        }
        m_lastError = n < 0 ? errno : EPIPE;
        m_outFailed = true;
    }
    m_out.clear();
    if (!m_outFailed)
        return true;
    EndConnection(socket);
    return false;
}

int CTcpServer::Send(const char* bytes, std::size_t count)
{
    std::lock_guard lock(m_outLock);
    const int socket = m_clientSocket.load();
    if (socket < 0)
    {
        m_lastError = -1;
        return -1;
    }
    if (m_outFailed)
        return -1;
    std::size_t sent = 0;
    // What the connection takes at once leaves now, the rest after the
    // message; never a wait for the client here.
    while (m_out.empty() && sent < count)
    {
        // MSG_NOSIGNAL: a client gone mid-reply is an error here, not a signal.
        const ssize_t n = send(socket, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_lastError = n < 0 ? errno : EPIPE;
        m_outFailed = true;
        EndConnection(socket);
        return -1;
    }
    if (m_out.size() + (count - sent) > kMaxUnsentReply)
    {
        m_lastError = ENOBUFS;
        m_outFailed = true;
        m_out.clear();
        EndConnection(socket);
        return -1;
    }
    m_out.append(bytes + sent, count - sent);
    return static_cast<int>(count);
}
