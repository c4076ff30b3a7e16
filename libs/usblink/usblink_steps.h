#pragma once

// One transfer step of usblink in either transfer mode.

#include <cstdint>

#include "transport/request.h"
#include "transport/transport.h"

namespace usblink
{

struct StepMode
{
    bool overlapped = true;
    int timeoutMs = 10000;
};

// Whether a read step that brought some but not all bytes fails (a single
// pipe read) or counts as progress (the chunks of a request's reply).
enum class ShortRead
{
    Fails,
    Continues,
};

// Overlapped: one timed transfer that must move the whole length.
// Otherwise: transfers from the position reached until all has moved.
bool WriteStep(usbtransport::Device& device, const StepMode& mode, const uint8_t* data, uint32_t length,
               uint32_t& transferred);

// Overlapped: one timed transfer; zero bytes is a success with a count of 0.
// Otherwise: transfers from the position reached until all has come.
bool ReadStep(usbtransport::Device& device, const StepMode& mode, uint8_t* data, uint32_t length,
              uint32_t& transferred, ShortRead shortRead);

// A request's header out to `writer` and the first step of its reply in
// from `reader` (the reply's chunks continue: a partial read counts as
// progress). Overlapped on one device: one exchange, which a link that can
// sends at once. Otherwise: the write step, then the read step. A length of
// 0 only writes.
usbtransport::HeaderAndReadResult HeaderAndReadStep(usbtransport::Device& writer, usbtransport::Device& reader,
                                                    const StepMode& mode, const uint8_t* header,
                                                    uint32_t headerLength, uint8_t* data, uint32_t length,
                                                    uint32_t& transferred);

// HeaderAndReadStep in two halves (see Device::WriteAskingRead): the
// header's write step, asking for the reply along with it where the mode
// and link can; then the reply's first step.
bool HeaderAskingReadStep(usbtransport::Device& writer, usbtransport::Device& reader, const StepMode& mode,
                          const uint8_t* header, uint32_t headerLength, uint32_t length);
bool AskedReadStep(usbtransport::Device& reader, const StepMode& mode, uint8_t* data, uint32_t length,
                   uint32_t& transferred);

// Reads and drops whatever the device still sends (a reply that came after
// its request timed out), so that it cannot pass for the answer to the next
// request. Each read waits `waitMs`; at most `limit` bytes are dropped.
// The number of bytes dropped.
uint64_t DrainLateReply(usbtransport::Device& device, int waitMs, uint64_t limit = 64u << 20);

} // namespace usblink
