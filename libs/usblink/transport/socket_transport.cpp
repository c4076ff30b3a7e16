#include "socket_transport.h"

#include "platform/fdio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace usbtransport
{
namespace
{

using Clock = std::chrono::steady_clock;

constexpr uint8_t kFrameWrite = 'W';
constexpr uint8_t kFrameRead = 'R';
constexpr uint8_t kFrameData = 'D';
constexpr size_t kFrameHeaderSize = 5;

enum class ConnectOutcome
{
    Connected,
    NobodyListens,
    Failed,
};

int RemainingMs(Clock::time_point deadline);

// A simulator that is stopped or too busy to accept leaves its backlog full;
// connect then waits (or, non-blocking, refuses with EAGAIN) until the
// deadline, like every other transfer on the link.
bool ConnectBounded(int fd, const sockaddr_un& addr, Clock::time_point deadline)
{
    for (;;)
    {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS)
        {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, RemainingMs(deadline)) <= 0)
                break;
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            errno = err;
            return err == 0;
        }
        if (errno != EAGAIN)
            return false;
        if (RemainingMs(deadline) <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, RemainingMs(deadline))));
    }
    errno = ETIMEDOUT;
    return false;
}

ConnectOutcome ConnectTo(const std::string& path, int& fdOut, int timeoutMs)
{
    fdOut = -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return ConnectOutcome::Failed;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ConnectOutcome::Failed;
    if (!ConnectBounded(fd, addr, Clock::now() + std::chrono::milliseconds(timeoutMs)))
    {
        const int err = errno;
        ::close(fd);
        if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR)
            return ConnectOutcome::NobodyListens;
        return ConnectOutcome::Failed;
    }
    fdOut = fd;
    return ConnectOutcome::Connected;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// Sends the pieces in order, as one stream: each send goes out at once when
// the socket takes it, and only a full socket waits for room.
bool SendPieces(int fd, iovec* pieces, size_t count, Clock::time_point deadline)
{
    while (count > 0)
    {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<size_t>(count);
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLOUT, deadline))
                continue;
            return false;
        }
        platform::DropSentPieces(pieces, count, static_cast<size_t>(n));
    }
    return true;
}

bool SendAll(int fd, const uint8_t* data, size_t length, Clock::time_point deadline)
{
    iovec piece{const_cast<uint8_t*>(data), length};
    return SendPieces(fd, &piece, 1, deadline);
}

void PutFrameHeader(uint8_t* out, uint8_t tag, uint32_t n)
{
    out[0] = tag;
    out[1] = static_cast<uint8_t>(n);
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n >> 16);
    out[4] = static_cast<uint8_t>(n >> 24);
}

uint32_t FrameLength(const uint8_t* header)
{
    return static_cast<uint32_t>(header[1]) | (static_cast<uint32_t>(header[2]) << 8) |
           (static_cast<uint32_t>(header[3]) << 16) | (static_cast<uint32_t>(header[4]) << 24);
}

Clock::time_point DeadlineAfter(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

SocketDevice::SocketDevice(int fd) : m_fd(fd)
{
    // The simulator has no interrupt pipe; the bulk pipes get the usual ids.
    m_layout.speed = 3;
    m_layout.bulkIn = 0x81;
    m_layout.bulkOut = 0x01;
}

SocketDevice::~SocketDevice()
{
    Disconnect();
}

void SocketDevice::Break()
{
    m_broken = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void SocketDevice::Disconnect()
{
    std::lock_guard lock(m_sendMutex);
    m_broken = true;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

TransferResult SocketDevice::Write(const uint8_t* data, uint32_t length, int timeoutMs)
{
    std::lock_guard lock(m_sendMutex);
    if (!Usable())
        return {};
    const auto deadline = DeadlineAfter(timeoutMs);
    uint8_t header[kFrameHeaderSize];
    PutFrameHeader(header, kFrameWrite, length);
    // The frame's header and its bytes go in one send: the simulator wakes once.
    iovec pieces[2] = {{header, sizeof(header)}, {const_cast<uint8_t*>(data), length}};
    if (!SendPieces(m_fd, pieces, length > 0 ? 2 : 1, deadline))
    {
        Break();
        return {};
    }
    return {true, length};
}

TransferResult SocketDevice::ReceiveDataFrame(uint8_t* data, uint32_t length, Clock::time_point deadline,
                                              AnswerExpected expected)
{
    // The frame's header and its bytes straight into the caller's buffer, in
    // as few receives as the stream allows (mostly one). Only one read frame
    // is ever outstanding, so nothing follows the answer in the stream: at
    // most 5 + length bytes are asked for, and a peer that sends more than
    // its header announces is out of step.
    const auto fail = [this]
    {
        Break();
        return TransferResult{};
    };
    uint8_t header[kFrameHeaderSize];
    size_t got = 0;
    size_t frameEnd = kFrameHeaderSize + size_t(length);
    // An answer asked for ahead has mostly arrived by the time it is taken:
    // it is received without a wait, which only an empty stream then needs.
    bool wait = expected == AnswerExpected::Later;
    while (got < frameEnd)
    {
        iovec pieces[2];
        int count = 0;
        if (got < kFrameHeaderSize)
            pieces[count++] = {header + got, kFrameHeaderSize - got};
        const size_t dataAt = got > kFrameHeaderSize ? got - kFrameHeaderSize : 0;
        if (frameEnd > kFrameHeaderSize)
            pieces[count++] = {data + dataAt, frameEnd - kFrameHeaderSize - dataAt};
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<size_t>(count);
        // The wait asks for input only: the simulator taking in the request
        // (room to write again) does not wake it.
        if (wait && !WaitReady(m_fd, POLLIN, deadline))
            return fail();
        wait = true;
        const ssize_t n = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (n == 0)
            return fail(); // the simulator went away
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return fail();
        }
        const bool headerWasOpen = got < kFrameHeaderSize;
        got += static_cast<size_t>(n);
        if (headerWasOpen && got >= kFrameHeaderSize)
        {
            const uint32_t m = FrameLength(header);
            // A reply longer than asked for would overrun the caller's buffer.
            if (header[0] != kFrameData || m > length)
                return fail();
            frameEnd = kFrameHeaderSize + size_t(m);
            if (got > frameEnd)
                return fail();
        }
    }
    return {true, static_cast<uint32_t>(frameEnd - kFrameHeaderSize)};
}

TransferResult SocketDevice::Read(uint8_t* data, uint32_t length, int timeoutMs)
{
    std::lock_guard lock(m_sendMutex);
    if (!Usable())
        return {};
    const auto deadline = DeadlineAfter(timeoutMs);
    uint8_t header[kFrameHeaderSize];
    PutFrameHeader(header, kFrameRead, length);
    if (!SendAll(m_fd, header, sizeof(header), deadline))
    {
        Break();
        return {};
    }
    return ReceiveDataFrame(data, length, deadline);
}

bool SocketDevice::SendWriteAndReadFrames(const uint8_t* out, uint32_t outLength, uint32_t inLength,
                                          Clock::time_point deadline)
{
    uint8_t writeHeader[kFrameHeaderSize];
    uint8_t readHeader[kFrameHeaderSize];
    PutFrameHeader(writeHeader, kFrameWrite, outLength);
    PutFrameHeader(readHeader, kFrameRead, inLength);
    iovec pieces[3] = {{writeHeader, sizeof(writeHeader)},
                       {const_cast<uint8_t*>(out), outLength},
                       {readHeader, sizeof(readHeader)}};
    if (!SendPieces(m_fd, pieces, inLength > 0 ? 3 : 2, deadline))
    {
        Break();
        return false;
    }
    return true;
}

Device::Exchange SocketDevice::WriteThenRead(const uint8_t* out, uint32_t outLength, uint8_t* in,
                                             uint32_t inLength, int timeoutMs)
{
    std::lock_guard lock(m_sendMutex);
    if (!Usable())
        return {};
    const auto deadline = DeadlineAfter(timeoutMs);
    if (!SendWriteAndReadFrames(out, outLength, inLength, deadline))
        return {};
    Exchange r;
    r.written = {true, outLength};
    if (inLength > 0)
        r.read = ReceiveDataFrame(in, inLength, deadline);
    return r;
}

TransferResult SocketDevice::WriteAskingRead(const uint8_t* out, uint32_t outLength, uint32_t inLength,
                                             int timeoutMs)
{
    std::lock_guard lock(m_sendMutex);
    if (!Usable())
        return {};
    if (!SendWriteAndReadFrames(out, outLength, inLength, DeadlineAfter(timeoutMs)))
        return {};
    m_readAsked = inLength > 0;
    return {true, outLength};
}

TransferResult SocketDevice::ReadAsked(uint8_t* in, uint32_t inLength, int timeoutMs)
{
    std::unique_lock lock(m_sendMutex);
    if (!m_readAsked)
    {
        lock.unlock();
        return Read(in, inLength, timeoutMs);
    }
    m_readAsked = false;
    if (m_broken || m_fd < 0)
        return {};
    return ReceiveDataFrame(in, inLength, DeadlineAfter(timeoutMs), AnswerExpected::MayHave);
}

bool SocketDevice::Usable()
{
    if (m_readAsked)
    {
        // An answer asked for ahead is still in the stream: whatever came
        // next would take it for its own.
        m_readAsked = false;
        Break();
    }
    return !m_broken && m_fd >= 0;
}

int SocketTransport::Enumerate()
{
    int fd = -1;
    switch (ConnectTo(m_path, fd, m_timeoutMs))
    {
    case ConnectOutcome::Connected:
        ::close(fd);
        return 1;
    case ConnectOutcome::NobodyListens:
        return 0;
    case ConnectOutcome::Failed:
        break;
    }
    return -1;
}

std::unique_ptr<Device> SocketTransport::Open(int index)
{
    int fd = -1;
    if (index != 0 || ConnectTo(m_path, fd, m_timeoutMs) != ConnectOutcome::Connected)
        return nullptr;
    return std::make_unique<SocketDevice>(fd);
}

bool SocketTransport::Reset(int waitMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    int fd = -1;
    if (ConnectTo(m_path, fd, m_timeoutMs) != ConnectOutcome::Connected)
        return false;
    ::close(fd);
    return true;
}

} // namespace usbtransport
