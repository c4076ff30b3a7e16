/*
 * Runs one request over caller-supplied transfer steps: the encoded header first, then the data
 * until header.length bytes have moved. The entry points differ only in how the header and the
 * first read step are joined; what is left goes through TransferData, which tracks the position
 * and watches for stalls. The result tells a header that did not go out from data that did not get
 * through.
 */
#include "request.h"

#include <algorithm>

namespace usbtransport
{
namespace
{

// The header must go in a single step: 7 of 12 bytes sent counts as failure, with no second try
// for the rest.
bool SendHeader(const DeviceRequestHeader& header, const WriteStep& write)
{
    const DeviceRequestHeaderBytes bytes = EncodeDeviceRequestHeader(header);
    uint32_t sent = 0;
    return write(bytes.data(), static_cast<uint32_t>(bytes.size()), sent) && sent == bytes.size();
}

// Moves `length` data bytes in as many steps as the link needs, each for the
// bytes still missing; a step that moves nothing for too long ends it.
template <typename Byte, typename Step>
int TransferData(Byte* data, uint32_t length, const Step& step, int stallMs, uint32_t done = 0)
{
    StallWatch watch(stallMs);
    while (done < length)
    {
        // With length 1000 and done 300, a step that moves 200 is followed by one at data + 500
        // for 500 bytes.
        const uint32_t remaining = length - done;
        uint32_t moved = 0;
        if (!step(data + done, remaining, moved))
            return kRequestDataNotTransferred;
        // Keeps done from passing length if a step reports more than it was asked for, which would
        // carry the position past the buffer.
        moved = std::min(moved, remaining);
        done += moved;
        if (!watch.Advance(moved))
            return kRequestDataNotTransferred;
    }
    return kRequestOk;
}

} // namespace

int RunReadRequest(const DeviceRequestHeader& header, uint8_t* buffer, const WriteStep& write,
                   const ReadStep& read, int stallMs)
{
    if (!SendHeader(header, write))
        return kRequestHeaderNotSent;
    return TransferData(buffer, header.length, read, stallMs);
}

int RunReadRequest(const DeviceRequestHeader& header, uint8_t* buffer, const HeaderAndReadStep& first,
                   const ReadStep& read, int stallMs)
{
    const DeviceRequestHeaderBytes bytes = EncodeDeviceRequestHeader(header);
    uint32_t moved = 0;
    const HeaderAndReadResult r =
        first(bytes.data(), static_cast<uint32_t>(bytes.size()), buffer, header.length, moved);
    if (!r.headerSent)
        return kRequestHeaderNotSent;
    // No data was due, so readDone is not consulted.
    if (header.length == 0)
        return kRequestOk;
    if (!r.readDone)
        return kRequestDataNotTransferred;
    // The first step's bytes count as done, so reading goes on right behind them; the stall time
    // starts only here.
    return TransferData(buffer, header.length, read, stallMs, std::min(moved, header.length));
}

int SendReadHeader(const DeviceRequestHeader& header, const WriteStep& write)
{
    return SendHeader(header, write) ? kRequestOk : kRequestHeaderNotSent;
}

int TakeReadReply(const DeviceRequestHeader& header, uint8_t* buffer, const ReadStep& first, const ReadStep& read,
                  int stallMs)
{
    // Nothing was asked for, so no read step runs that could wait for a reply.
    if (header.length == 0)
        return kRequestOk;
    uint32_t moved = 0;
    if (!first(buffer, header.length, moved))
        return kRequestDataNotTransferred;
    return TransferData(buffer, header.length, read, stallMs, std::min(moved, header.length));
}

// With length 0 the header alone makes up the request.
int RunWriteRequest(const DeviceRequestHeader& header, const uint8_t* data, const WriteStep& write,
                    int stallMs)
{
    if (!SendHeader(header, write))
        return kRequestHeaderNotSent;
    return TransferData(data, header.length, write, stallMs);
}

} // namespace usbtransport
