/*
 * Carries one request line and one answer line over a Unix socket between programs of the same
 * user. Start binds the socket and passes its descriptors to a LocalRequestServer, whose thread
 * waits in Serve for a client or the wake pipe and answers clients one at a time through the
 * handler. SendLocalRequest is the other end: it connects, sends its line and waits for the reply.
 * Both ends check the peer's user id first and read through ReadLine, which bounds time and
 * length.
 */
#include "platform/localrequest.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/singleinstance.h"

namespace platform
{
namespace
{
constexpr int kReadLimitMs = 2000; // a peer that sends no whole line in time is dropped

bool PeerIsOurUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the user id, not the peer; a failed query counts as another user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

bool Address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The closing zero must fit too: with Linux's 108 bytes the longest path is 107.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One line from fd, without its line feed; false on a time-out, an end
// before the line feed or a line longer than the limit.
bool ReadLine(int fd, std::string& line, int limitMs)
{
    line.clear();
    // One deadline covers the whole line, so bytes trickling in do not extend it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0)
            return false;
        // One byte more than the limit, so the longest line and its line feed fit one read.
        char buffer[kLocalRequestMaxLine + 1];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i)
        {
            // Bytes after the line feed are dropped, as a connection carries one line each way.
            if (buffer[i] == '\n')
                return true;
            if (line.size() >= kLocalRequestMaxLine)
                return false;
            line += buffer[i];
        }
    }
}

void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default ends
        // the process. A failed send is not reported.
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}
} // namespace

std::string LocalRequestPath(const std::string& name)
{
    return RuntimeFolder() + "orvix-" + std::to_string(getuid()) + "-" + name + ".sock";
}

LocalRequestServer::LocalRequestServer(int listener, int wakeRead, int wakeWrite, std::string path,
                                       Handler handler)
    : m_listener(listener), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite), m_path(std::move(path)),
      m_handler(std::move(handler))
{
    // Started in the body, once the descriptors and the handler are set, because Serve uses them
    // at once.
    m_thread = std::thread([this] { Serve(); });
}

LocalRequestServer::~LocalRequestServer()
{
    // The byte wakes the poll in Serve, which then returns. An answer under way is finished first,
    // so the join can last as long as the handler does.
    const char stop = 1;
    (void)!write(m_wakeWrite, &stop, 1);
    if (m_thread.joinable())
        m_thread.join();
    // The thread uses these descriptors until it is joined, so they are closed only now.
    close(m_listener);
    close(m_wakeRead);
    close(m_wakeWrite);
    unlink(m_path.c_str());
}

std::unique_ptr<LocalRequestServer> LocalRequestServer::Start(const std::string& name, Handler handler)
{
    const std::string path = LocalRequestPath(name);
    sockaddr_un address;
    if (!Address(path, address))
        return nullptr;
    // A socket of ours left by a run that ended without its clean-up goes;
    // anything else at the path (another user's file in /tmp) stays, and
    // then there is no server.
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link here fails the socket test and is left
    // alone.
    if (lstat(path.c_str(), &st) == 0)
    {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid() || unlink(path.c_str()) != 0)
            return nullptr;
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return nullptr;
    int wake[2];
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        close(listener);
        return nullptr;
    }
    // The mode is set before listen, so no client can connect while the socket still has its
    // default permissions.
    if (chmod(path.c_str(), 0600) != 0 || listen(listener, 4) != 0 || pipe2(wake, O_CLOEXEC) != 0)
    {
        close(listener);
        unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<LocalRequestServer>(
        new LocalRequestServer(listener, wake[0], wake[1], path, std::move(handler)));
}

void LocalRequestServer::Serve()
{
    for (;;)
    {
        pollfd p[2] = {{m_listener, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the listener, so a stop wins over a client that is waiting.
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        Answer(client);
        close(client);
    }
}

void LocalRequestServer::Answer(int client)
{
    if (!PeerIsOurUser(client))
        return;
    std::string line;
    if (!ReadLine(client, line, kReadLimitMs))
    {
        WriteAll(client, "ERROR not one line of at most " + std::to_string(kLocalRequestMaxLine) +
                             " characters\n");
        return;
    }
    // A line ended by CR LF reaches the handler without its CR, which has still counted toward the
    // length limit.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The handler runs on the server's thread, and the next client waits until it returns. A line
    // feed inside its answer would end the answer early for SendLocalRequest.
    WriteAll(client, m_handler(line) + "\n");
}

bool SendLocalRequest(const std::string& name, const std::string& line, std::string& answer, std::string& error,
                      int timeoutMs)
{
    answer.clear();
    const std::string path = LocalRequestPath(name);
    sockaddr_un address;
    if (!Address(path, address))
    {
        error = "the socket path is too long: " + path;
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    bool ok = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = "no running program answers at " + path + ": " + std::strerror(errno);
    else if (!PeerIsOurUser(fd))
        error = "the program at " + path + " belongs to another user";
    else
    {
        WriteAll(fd, line + "\n");
        // timeoutMs covers only this wait. On failure, answer may hold the part of the line that
        // came.
        ok = ReadLine(fd, answer, timeoutMs);
        if (!ok)
            error = "no answer from " + path;
    }
    close(fd);
    return ok;
}
} // namespace platform
