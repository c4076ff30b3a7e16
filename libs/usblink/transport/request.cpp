#include "request.h"

#include <algorithm>

namespace usbtransport
{
namespace
{

bool SendHeader(const DeviceRequestHeader& header, const WriteStep& write)
{
    const DeviceRequestHeaderBytes bytes = EncodeDeviceRequestHeader(header);
    uint32_t sent = 0;
    return write(bytes.data(), static_cast<uint32_t>(bytes.size()), sent) && sent == bytes.size();
}

} // namespace

int RunReadRequest(const DeviceRequestHeader& header, uint8_t* buffer, const WriteStep& write,
                   const ReadStep& read, int stallMs)
{
    if (!SendHeader(header, write))
        return kRequestHeaderNotSent;
    StallWatch watch(stallMs);
    uint32_t received = 0;
    while (received < header.length)
    {
        const uint32_t remaining = header.length - received;
        uint32_t moved = 0;
        if (!read(buffer + received, remaining, moved))
            return kRequestDataNotTransferred;
        moved = std::min(moved, remaining);
        received += moved;
        if (!watch.Advance(moved))
            return kRequestDataNotTransferred;
    }
    return kRequestOk;
}

int RunWriteRequest(const DeviceRequestHeader& header, const uint8_t* data, const WriteStep& write,
                    int stallMs)
{
    if (!SendHeader(header, write))
        return kRequestHeaderNotSent;
    StallWatch watch(stallMs);
    uint32_t sent = 0;
    while (sent < header.length)
    {
        const uint32_t remaining = header.length - sent;
        uint32_t moved = 0;
        if (!write(data + sent, remaining, moved))
            return kRequestDataNotTransferred;
        moved = std::min(moved, remaining);
        sent += moved;
        if (!watch.Advance(moved))
            return kRequestDataNotTransferred;
    }
    return kRequestOk;
}

} // namespace usbtransport
