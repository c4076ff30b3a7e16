#pragma once

// The samples of the simulator's IQ capture: a tone of an amplitude
// relative to full scale (1 = 2^31) turning by a fixed phase per sample.

#include <cstdint>

namespace sim
{

struct IqTone
{
    double amplitude = 0.5;       // relative to full scale
    double cyclesPerSample = 0.0; // 0: a constant I
};

// `samples` samples of int32 I then int32 Q, little-endian, into out.
void FillIqSamples(const IqTone& tone, uint8_t* out, uint32_t samples);

} // namespace sim
