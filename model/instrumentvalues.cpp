#include "model/instrumentvalues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
// Set before any code runs, and destroyed only after the exit hooks.
constinit InstrumentInfo g_values;
} // namespace

InstrumentInfo& Instrument()
{
    return g_values;
}

bool UsableFrequencyLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum >= 0.0 && maximum > minimum &&
           (maximum - minimum) / 100000.0 + 1.0 < double(INT_MAX);
}

bool UsablePowerLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum;
}

bool UsableIfBandwidthLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0.0 && maximum >= minimum;
}

int TruncatedPower(double dbm)
{
    return std::isfinite(dbm) ? static_cast<int>(std::clamp(std::trunc(dbm), -1000.0, 1000.0)) : 0;
}

void SetPortCountFromModel(int32_t modelId)
{
    Instrument().portCount = std::clamp(PortCountOfModel(modelId), 1, 4);
    Instrument().portPairCount = Instrument().portCount * (Instrument().portCount - 1) / 2;
}
