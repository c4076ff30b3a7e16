#include "calibration/powertestgrid.h"

#include "model/channelsweepparameter.h"
#include "model/channel.h"

PowerTestGrid CurrentPowerTestGrid(const CChannel& channel)
{
    PowerTestGrid g;
    g.points = channel.GetPoints();
    g.startHz = channel.GetStartStimulus();
    g.stopHz = channel.GetStopStimulus();
    if (const CChannelSweepParameter* params = channel.GetSweepParameters())
        g.levels = params->GetPowerSweepPoints();
    g.startDbm = channel.GetPowerSweepStart();
    g.stopDbm = channel.GetPowerSweepStop();
    return g;
}

PowerTestControl& GetPowerTestControl()
{
    static PowerTestControl control;
    return control;
}
