#pragma once

// Sorting the endpoints of the instrument's interface into its pipes.

#include <cstdint>
#include <vector>

#include "transport.h"

namespace usbtransport
{

// One endpoint descriptor: its address and its attributes byte (the low two
// bits are the transfer type).
struct EndpointDescriptor
{
    uint8_t address = 0;
    uint8_t attributes = 0;
};

// A bulk endpoint with bit 7 set is bulk-in, another bulk endpoint bulk-out,
// an interrupt endpoint the interrupt pipe. A control or isochronous endpoint,
// or an interface without both bulk pipes, does not fit and gives false.
bool ClassifyEndpoints(const std::vector<EndpointDescriptor>& endpoints, EndpointLayout& layout);

} // namespace usbtransport
