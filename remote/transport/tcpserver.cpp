#include "remote/transport/tcpserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/services/threadutils.h"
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

// Removes NUL bytes, which no command text holds.
void AppendWithoutNul(std::string& to, const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != '\0')
            to += bytes[i];
}
} // namespace

CTcpServer::CTcpServer() = default;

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

void CTcpServer::DropClient()
{
    const int old = m_clientSocket.load();
    if (old >= 0)
        shutdown(old, SHUT_RDWR); // wakes the client thread's receive and send
    // ... and a command of it that waits for an operation (*OPC?).
    ScpiSetLinkClosing(kScpiSourceTcp, true);
    if (m_clientThread.joinable())
        m_clientThread.join();
    ScpiSetLinkClosing(kScpiSourceTcp, false);
    if (old >= 0)
        close(old);
    m_clientSocket = -1;
}

void CTcpServer::AcceptThread()
{
    while (!m_stop)
    {
        pollfd p{m_listenSocket, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int client = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        DropClient();
        if (!SetInt(client, SOL_SOCKET, SO_RCVBUF, kReceiveBuffer) ||
            !SetInt(client, SOL_SOCKET, SO_SNDBUF, kClientSendBuffer) ||
            !SetInt(client, IPPROTO_TCP, TCP_NODELAY, 1))
        {
            m_lastError = errno;
            close(client);
            continue;
        }
        // A client that stops reading must not hold the command path forever.
        timeval sendTimeout{10, 0};
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        m_clientSocket = client;
        m_clientThread = ThreadUtils::StartThread([this, client] { ClientThread(client); });
    }
}

void CTcpServer::ClientThread(int socket)
{
    std::vector<char> buffer(65536);
    std::string pending;
    bool discarding = false; // the rest of an over-long message, up to its line feed
    while (!m_stop)
    {
        pollfd p{socket, POLLIN, 0};
        const int ready = poll(&p, 1, pending.empty() ? kPollMs : kIdleMessageMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0)
        {
            // A pause after text without a line feed: the client waits for
            // that text to be executed.
            if (!pending.empty() && !discarding)
                ScpiExecuteTcpMessage(pending);
            pending.clear();
            // The pause ends a refused message as it ends any other.
            discarding = false;
            continue;
        }
        if (ready < 0)
            continue;
        const ssize_t n = recv(socket, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        std::size_t from = 0;
        const std::size_t count = static_cast<std::size_t>(n);
        while (from < count)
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
                ScpiExecuteTcpMessage(pending);
            pending.clear();
        }
    }
}

int CTcpServer::Send(const char* bytes, std::size_t count)
{
    const int socket = m_clientSocket.load();
    if (socket < 0)
    {
        m_lastError = -1;
        return -1;
    }
    std::size_t sent = 0;
    while (sent < count)
    {
        // MSG_NOSIGNAL: a client gone mid-reply is an error here, not a signal.
        const ssize_t n = send(socket, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_lastError = errno;
            return static_cast<int>(n);
        }
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<int>(sent);
}
