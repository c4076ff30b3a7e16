/*
 * Takes a snapshot of the channel's sweep settings, whose exact member-wise equality tells whether
 * two grids match, and holds the one test control record that all callers share.
 */
#include "calibration/powertestgrid.h"

#include <algorithm>
#include <mutex>

#include "model/channelsweepparameter.h"
#include "model/channel.h"

PowerTestGrid CurrentPowerTestGrid(const CChannel& channel)
{
    PowerTestGrid g;
    g.points = channel.GetPoints();
    g.startHz = channel.GetStartStimulus();
    g.stopHz = channel.GetStopStimulus();
    // Without sweep parameters the levels stay 0.
    if (const CChannelSweepParameter* params = channel.GetSweepParameters())
        g.levels = params->GetPowerSweepPoints();
    g.startDbm = channel.GetPowerSweepStart();
    g.stopDbm = channel.GetPowerSweepStop();
    const int n = std::clamp(g.points, 0, int(CChannel::kPoints));
    // Held until the return, so the stimulus values are copied under the channel's data lock.
    std::lock_guard lock(channel.GetDataCritSect());
    g.frequencies.assign(channel.GetStimulusArray(), channel.GetStimulusArray() + n);
    return g;
}

PowerTestControl& GetPowerTestControl()
{
    static PowerTestControl control;
    return control;
}
