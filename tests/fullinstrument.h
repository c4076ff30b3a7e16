#pragma once

// The instrument the benchmarks and the channel and engine tests measure
// with: four ports of full capacity, 16 traces, 20001 points, 1 MHz to
// 8.5 GHz.

#include "core/settings.h"
#include "model/instrumentvalues.h"

namespace fullinstrument
{
inline void SetUp()
{
    Instrument().portCount = 4;
    Instrument().portPairCount = 6;
    g_MaxTraces = 16;
    g_MaxPoints = 20001;
    Instrument().minFrequency = 1e6;
    Instrument().maxFrequency = 8.5e9;
}
} // namespace fullinstrument
