/*
 * Sends one request at a time over a single stream socket and waits for the answer before
 * returning. The socket, the receive wait and one packet buffer are shared by the whole file, and
 * the reply overwrites the request in that buffer. The code takes no lock, so calls must not
 * overlap. Without an attached socket, sending fails before any byte moves.
 */
#include "device/lanlink.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/lebytes.h"

namespace
{

constexpr uint32_t kPacketHeaderSize = 13;
constexpr uint8_t kWritePacket = 1;
constexpr uint8_t kReadPacket = 2;
constexpr uint8_t kStatusErrorBit = 0x80;

int g_LanSocket = -1;
int g_LanReceiveWaitMs = 30000;
uint8_t g_LanPacket[kLanPacketBufferSize];

void PutPacketHeader(uint8_t kind, int32_t command, int32_t value, uint32_t length)
{
    // Clearing the whole buffer means a write with a length but null data carries zeros, not bytes
    // of the previous packet.
    std::memset(g_LanPacket, 0, sizeof g_LanPacket);
    g_LanPacket[0] = kind;
    le::PutU32(g_LanPacket + 1, static_cast<uint32_t>(command));
    le::PutU32(g_LanPacket + 5, static_cast<uint32_t>(value));
    le::PutU32(g_LanPacket + 9, length);
}

bool SendAll(const uint8_t* data, size_t length)
{
    if (g_LanSocket < 0)
        return false;
    size_t sent = 0;
    while (sent < length)
    {
        // A send may take only part of the data, so the loop goes on from the sent count.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(g_LanSocket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// All n bytes, each part within the receive wait. A time-out or a closed
// connection before the end is a failed receive.
bool ReceiveAll(uint8_t* data, size_t length)
{
    if (g_LanSocket < 0)
        return false;
    size_t got = 0;
    while (got < length)
    {
        pollfd p{g_LanSocket, POLLIN, 0};
        // The wait starts afresh for each part, so a reply arriving in pieces may take longer than
        // one wait in total.
        const int ready = ::poll(&p, 1, g_LanReceiveWaitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(g_LanSocket, data + got, length - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int LanSendPacket(int32_t value, int32_t length, const void* data, int32_t command)
{
    // The largest payload is 20050 - 13 = 20037 bytes; testing for a negative length first keeps
    // the cast from wrapping.
    if (length < 0 || static_cast<uint32_t>(length) > kLanPacketBufferSize - kPacketHeaderSize)
        return kLanWriteFailed;
    const uint32_t total = static_cast<uint32_t>(length) + kPacketHeaderSize;
    PutPacketHeader(kWritePacket, command, value, total);
    if (length > 0 && data)
        std::memcpy(g_LanPacket + kPacketHeaderSize, data, static_cast<size_t>(length));
    if (!SendAll(g_LanPacket, total))
        return kLanWriteFailed;
    if (!ReceiveAll(g_LanPacket, total))
        return kLanWriteFailed;
    return 0;
}

int LanReadPacket(int32_t value, uint32_t length, void* buffer, int32_t command)
{
    if (length > kLanMaxReadLength)
        length = kLanMaxReadLength;
    PutPacketHeader(kReadPacket, command, value, length);
    if (!SendAll(g_LanPacket, kPacketHeaderSize))
        return kLanReadFailed;
    ::usleep(1000);
    // One byte more than the data, for the leading status: a 100-byte read sends 13 bytes and
    // expects 101.
    if (!ReceiveAll(g_LanPacket, length + 1))
        return kLanReadFailed;
    if (g_LanPacket[0] & kStatusErrorBit)
    {
        if (buffer)
            std::memset(buffer, 0, length);
        return kLanReadFailed;
    }
    if (buffer)
        std::memcpy(buffer, g_LanPacket + 1, length);
    return 0;
}

void LanClose()
{
    if (g_LanSocket >= 0)
        ::close(g_LanSocket);
    g_LanSocket = -1;
}

void LanAttachSocket(int socket)
{
    LanClose();
    g_LanSocket = socket;
}

void SetLanReceiveWaitMs(int milliseconds)
{
    g_LanReceiveWaitMs = milliseconds;
}
