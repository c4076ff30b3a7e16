/*
 * Pairs a stimulus distance with its unit and its threshold for reading as 0, by the kind of axis.
 */
#include "model/stimulusspan.h"

#include "core/globals.h"
#include "errcorr.h"

namespace
{
constexpr int kTimeUnitDistance = 1;
constexpr double kNanosecondsPerSecond = 1e9;
} // namespace

StimulusSpan StimulusSpanOf(double span, bool powerSweep, bool timeDomain, int timeUnit, double velocityFactor)
{
    if (timeDomain)
    {
        // Without g_pErrCorr to convert it, the span stays in seconds.
        if (timeUnit == kTimeUnitDistance && g_pErrCorr)
            return {g_pErrCorr->TDTFTime2Distance(span * kNanosecondsPerSecond, velocityFactor), "m", 1e-6};
        return {span, "s", 1e-15};
    }
    return {span, powerSweep ? "dBm" : "Hz", 1e-3};
}
