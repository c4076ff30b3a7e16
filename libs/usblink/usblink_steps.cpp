/*
 * Moves bytes to and from a device for usblink, one step at a time, and hides the transfer mode
 * from the caller. With `overlapped` set, a step is a single timed call on the device; without it,
 * TransferAll repeats calls until the length is done. The header steps send a request and fetch
 * the first part of its reply, either in one exchange or as a write and then a read.
 * HeaderAskingReadStep has to run before AskedReadStep, which collects the reply it asked for.
 * Nothing is kept here between calls: results go back through the return value and `transferred`.
 */
#include "usblink_steps.h"

#include <algorithm>

#include "transport/request.h"

namespace usblink
{
namespace
{

// The non-overlapped loop: each transfer for the bytes still missing, until
// the whole length has moved. Each transfer keeps the per-transfer wait, and
// a device that moves nothing for that long ends the loop, so a dead device
// never holds the caller for ever.
template <typename Transfer>
bool TransferAll(uint32_t length, uint32_t& transferred, int timeoutMs, Transfer transfer)
{
    usbtransport::StallWatch watch(timeoutMs);
    transferred = 0;
    while (transferred < length)
    {
        const uint32_t remaining = length - transferred;
        const usbtransport::TransferResult r = transfer(transferred, remaining);
        // Counted before the outcome is checked, so a failing transfer still reports what it
        // moved: 600 bytes, then a failure after 100 more, gives false and 700. The clamp keeps
        // `remaining` from wrapping below zero.
        transferred += std::min(r.transferred, remaining);
        if (!r.completed || !watch.Advance(r.transferred))
            return false;
    }
    return true;
}

} // namespace

bool WriteStep(usbtransport::Device& device, const StepMode& mode, const uint8_t* data, uint32_t length,
               uint32_t& transferred)
{
    if (!mode.overlapped)
        return TransferAll(length, transferred, mode.timeoutMs,
                           [&](uint32_t at, uint32_t n)
                           { return device.Write(data + at, n, mode.timeoutMs); });
    const usbtransport::TransferResult r = device.Write(data, length, mode.timeoutMs);
    transferred = std::min(r.transferred, length);
    return r.completed && transferred == length;
}

bool ReadStep(usbtransport::Device& device, const StepMode& mode, uint8_t* data, uint32_t length,
              uint32_t& transferred, ShortRead shortRead)
{
    if (!mode.overlapped)
        return TransferAll(length, transferred, mode.timeoutMs,
                           [&](uint32_t at, uint32_t n)
                           { return device.Read(data + at, n, mode.timeoutMs); });
    const usbtransport::TransferResult r = device.Read(data, length, mode.timeoutMs);
    transferred = std::min(r.transferred, length);
    if (!r.completed)
        return false;
    // With 4096 bytes asked, 512 received is partial and passes only under ShortRead::Continues; 0
    // or 4096 passes under both.
    const bool partial = transferred != 0 && transferred != length;
    return !partial || shortRead == ShortRead::Continues;
}

usbtransport::HeaderAndReadResult HeaderAndReadStep(usbtransport::Device& writer, usbtransport::Device& reader,
                                                    const StepMode& mode, const uint8_t* header,
                                                    uint32_t headerLength, uint8_t* data, uint32_t length,
                                                    uint32_t& transferred)
{
    transferred = 0;
    // One exchange needs one device object, so the addresses are compared, not the devices'
    // contents.
    if (!mode.overlapped || &writer != &reader)
    {
        uint32_t sent = 0;
        if (!WriteStep(writer, mode, header, headerLength, sent))
            return {};
        if (length == 0)
            return {true, true};
        return {true, ReadStep(reader, mode, data, length, transferred, ShortRead::Continues)};
    }
    const usbtransport::Device::Exchange r =
        writer.WriteThenRead(header, headerLength, data, length, mode.timeoutMs);
    // A header cut short counts as not sent. The reply is then ignored and `transferred` stays 0.
    if (!r.written.completed || r.written.transferred != headerLength)
        return {};
    if (length == 0)
        return {true, true};
    transferred = std::min(r.read.transferred, length);
    return {true, r.read.completed};
}

bool HeaderAskingReadStep(usbtransport::Device& writer, usbtransport::Device& reader, const StepMode& mode,
                          const uint8_t* header, uint32_t headerLength, uint32_t length)
{
    if (!mode.overlapped || &writer != &reader)
    {
        uint32_t sent = 0;
        return WriteStep(writer, mode, header, headerLength, sent);
    }
    // The reply's length goes out with the header here; the plain write above has no use for it.
    const usbtransport::TransferResult r = writer.WriteAskingRead(header, headerLength, length, mode.timeoutMs);
    return r.completed && r.transferred == headerLength;
}

bool AskedReadStep(usbtransport::Device& reader, const StepMode& mode, uint8_t* data, uint32_t length,
                   uint32_t& transferred)
{
    if (!mode.overlapped)
        return ReadStep(reader, mode, data, length, transferred, ShortRead::Continues);
    const usbtransport::TransferResult r = reader.ReadAsked(data, length, mode.timeoutMs);
    transferred = std::min(r.transferred, length);
    return r.completed;
}

uint64_t DrainLateReply(usbtransport::Device& device, int waitMs, uint64_t limit)
{
    uint8_t scratch[16384];
    uint64_t dropped = 0;
    // Bounds the loop for a device that never stops sending. The default limit of 64 MiB is 4096
    // full reads of 16384 bytes.
    while (dropped < limit)
    {
        const usbtransport::TransferResult r = device.Read(scratch, sizeof scratch, waitMs);
        dropped += std::min<uint32_t>(r.transferred, sizeof scratch);
        if (!r.completed || r.transferred == 0)
            break;
    }
    return dropped;
}

} // namespace usblink
