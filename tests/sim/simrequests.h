#pragma once

// The host's side of the request stream, for tests that talk to a
// CInstrumentSim directly.

#include "sim/instrumentsim.h"

namespace sim
{

inline Bytes Header(int32_t command, int32_t value, uint32_t length)
{
    const DeviceRequestHeaderBytes h = EncodeDeviceRequestHeader({command, value, length});
    return Bytes(h.begin(), h.end());
}

inline void Send(CInstrumentSim& s, const Bytes& b)
{
    s.BulkOut(b.data(), b.size());
}

// Issues a read request and collects its reply as the host does; an
// instrument that gives nothing yields what arrived (possibly nothing).
inline Bytes Read(CInstrumentSim& s, int32_t command, int32_t value, uint32_t length)
{
    Send(s, Header(command, value, length));
    Bytes out;
    for (int guard = 0; out.size() < length && guard < 1000; ++guard)
    {
        const auto part = s.BulkIn(length - static_cast<uint32_t>(out.size()));
        if (!part)
            break;
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

} // namespace sim
