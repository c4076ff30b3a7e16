#include "sim/iqtone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/simbytes.h"

namespace sim
{
namespace
{
int32_t Part(double v)
{
    const double scaled = std::round(v * 2147483648.0);
    // Amplitude 1 scales to 2147483648, one beyond int32_t, and is held at 2147483647.
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}
} // namespace

void FillIqSamples(const IqTone& tone, uint8_t* out, uint32_t samples)
{
    for (uint32_t i = 0; i < samples; ++i)
    {
        const double phase = 2 * std::numbers::pi * tone.cyclesPerSample * i;
        PutI32(out + 8 * size_t(i), Part(tone.amplitude * std::cos(phase)));
        PutI32(out + 8 * size_t(i) + 4, Part(tone.amplitude * std::sin(phase)));
    }
}

} // namespace sim
