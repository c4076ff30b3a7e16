/*
 * Converts a trace's times to and from the unit it shows, and picks the x range for its searches.
 * The unit and velocity factor are read from the trace at each call, so the two conversions undo
 * each other only while both settings stay the same.
 */
#include "model/timeaxis.h"

#include "core/siformat.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/trace.h"

double TimeToShownUnit(const CTrace& trace, double seconds)
{
    // The converter works in nanoseconds, so 2e-9 s is passed as 2.
    return trace.TimeDomainUnitSetting() == TimeAxisUnit::Metres
               ? CErrCorr().TDTFTime2Distance(seconds * 1e9, trace.GetVelocityFactor())
               : seconds;
}

double ShownUnitToTime(const CTrace& trace, double value)
{
    return trace.TimeDomainUnitSetting() == TimeAxisUnit::Metres
               ? CErrCorr().TDTFDistance2Time(value, trace.GetVelocityFactor()) * 1e-9
               : value;
}

std::string TimeAxisText(const CTrace& trace, double seconds)
{
    std::string prefix, text;
    FormatSIValue(TimeToShownUnit(trace, seconds), prefix, text);
    return text + (trace.TimeDomainUnitSetting() == TimeAxisUnit::Metres ? "m" : "s");
}

void SearchXRange(const CChannel& channel, const CTrace& trace, double& start, double& stop)
{
    if (trace.IsTimeDomainOn())
    {
        start = trace.GetTimeDomainStart();
        stop = trace.GetTimeDomainStop();
        return;
    }
    channel.GetSweepRange(start, stop);
}
