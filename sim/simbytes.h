#pragma once

// Little-endian field access for the simulator's records.

#include <cstdint>
#include <vector>

#include "platform/lebytes.h"

namespace sim
{

using Bytes = std::vector<uint8_t>;

using le::GetF32;
using le::GetF64;
using le::GetI32;
using le::GetU16;
using le::GetU32;
using le::PutF32;
using le::PutF64;
using le::PutI32;
using le::PutU16;
using le::PutU32;

} // namespace sim
