#pragma once

// Plain descriptor helpers. WriteAll uses nothing but write(2), so the crash
// handler may call it from a signal handler.

#include <cerrno>
#include <cstddef>
#include <sys/uio.h>
#include <unistd.h>

namespace platform
{

// Writes every byte, retrying short and interrupted writes. False when the
// descriptor stops taking data.
inline bool WriteAll(int fd, const void* data, std::size_t count) noexcept
{
    const char* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes every byte at `offset` without moving the file position, retrying
// short and interrupted writes.
inline bool WriteAllAt(int fd, const void* data, std::size_t count, off_t offset) noexcept
{
    const char* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        const ssize_t n = ::pwrite(fd, bytes, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        offset += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Drops the `sent` bytes a gather send moved from the front of its pieces:
// the pieces wholly sent go, the first one left starts where the send stopped.
inline void DropSentPieces(iovec*& pieces, std::size_t& count, std::size_t sent) noexcept
{
    while (count > 0 && sent >= pieces->iov_len)
    {
        sent -= pieces->iov_len;
        ++pieces;
        --count;
    }
    if (count > 0)
    {
        pieces->iov_base = static_cast<char*>(pieces->iov_base) + sent;
        pieces->iov_len -= sent;
    }
}

} // namespace platform
