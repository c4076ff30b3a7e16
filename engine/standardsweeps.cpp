/*
 * Sweeps explicit receive and source pairs for two requesters: a calibration step and an automatic
 * port extension. Each driver rebuilds the shared setup from the channel, then for each valid pair
 * runs a throw-away sweep, programs the real one and walks its blocks, storing readings as they
 * arrive. Port extension also computes its estimate after each requested port. Whatever the
 * outcome, the drivers record it first and set the completion event last, so that a waiting
 * requester is released.
 */
#include "engine/standardsweeps.h"

#include <algorithm>

#include "core/globals.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "engine/autoportextension.h"
#include "engine/channelsweep.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/rawacquisition.h"
#include "engine/standardacquisition.h"
#include "engine/sweepblocks.h"
#include "engine/sweepstate.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"

namespace
{
// The sweep setup both drivers rebuild from the channel at their start; the
// dummy sweep takes its segment 0.
SweepSetupRecord g_StandardSweepSetup;

// The fixed check sweep of a request with a non-zero mode word.
void MakeCheckSweep(SweepSetupRecord& setup)
{
    // Leaves one segment of 11 points in a single block, so the walk makes exactly one call, with
    // first = 0 and n = 11. Fields not set here keep what BuildSweepSegments put there.
    setup.segmentCount = 1;
    SweepSegmentRecord& s = setup.segments[0];
    s.start = 1000.0;
    s.stop = 1000.0;
    s.ifBandwidthIndex = 21.0;
    s.points = 11;
    s.pointsPerBlock = 11;
}

// The result is handed to the channel before the event is set, so a requester woken by the event
// finds it in place. The caller gets code, which may differ from the result reported.
int Finish(CChannel* channel, uint32_t id, int result, int code)
{
    channel->CompleteStandardRequest(id, result);
    SetMeasureEvent(measure_events::kCalReadOkCompleted);
    return code;
}
} // namespace

// Uses whatever the shared setup holds, so BuildSweepSegments must have filled it first.
void RunDummySweep(int portValue)
{
    RunDummySweep(g_StandardSweepSetup, portValue);
}

void RunDummySweep(const SweepSetupRecord& setup, int portValue)
{
    SetPortSweepParameters(setup, portValue, 9);
    DeviceSleep(2);
    // These variables exist only for the call; the records are read back and nothing looks at
    // them.
    int count = 9;
    uint8_t* buffer = nullptr;
    PointRecordFormat format{};
    ReadPointRecords(count, buffer, format);
    DeviceSleep(2);
}

// Each pair goes through dummy sweep, setup and block walk in that order. The first non-zero code
// ends the whole request, leaving the remaining pairs unmeasured; blocks already stored stay
// stored.
int MeasureRequestedPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params,
                          SweepSetupRecord& setup)
{
    // The bracket table is global and ReadStandardBlock passes it to the raw acquisition, so it
    // has to be loaded before the first block.
    channel->CopyFactoryBracketTable(StimulusBrackets);
    const std::vector<std::pair<int, int>> pairs = channel->GetSweepPortList();
    for (const auto& [r, s] : pairs)
    {
        if (r < 1 || r > 4 || s < 1 || s > 4)
            continue;
        // Halving gives both directions of a pair the same number, 0 to 5; Store recovers the
        // direction by comparing r with s.
        const int m = GetPortPairIndex(r, s) / 2;
        const int portValue = s - 1;
        RunDummySweep(setup, portValue);
        // The first pair's dummy sweep has already used the channel's own segment 0. As setup is
        // the caller's record, the replacement stays in force for the pairs that follow, including
        // their dummy sweeps.
        if (channel->GetMeasureMode() != 0)
            MakeCheckSweep(setup);
        // A device error ends the step: the standard the requester waits for
        // was not measured, and the engine reconnects.
        if (SetSweepParameters(setup, portValue) != 0)
            return kSweepDeviceError;
        params->SetChanged(0);
        // r and s are captured by explicit copies because they are structured bindings, which
        // C++17 lambdas cannot capture directly.
        const int rc = ForEachSweepBlock(setup,
                                         [&, r = r, s = s](int first, int n, int ifbw) -> int
                                         {
                                             // The exchange consumes the preset request, so it is
                                             // acted on once. Both checks run before each block,
                                             // which limits the delay of a stop to about one
                                             // block.
                                             if (host.Requests().preset.exchange(0) != 0)
                                                 return kRequestPreset;
                                             if (!EngineState().workerRunFlag || EngineState().sweepAbort)
                                                 return kSweepAborted;
                                             if (ReadStandardBlock(channel, m, r, s, first, n, ifbw) != 0)
                                                 return kSweepDeviceError;
                                             return 0;
                                         });
        if (rc)
            return rc;
    }
    return 0;
}

// Takes the request's id first and answers that same id on success and on failure through Finish.
int SweepCalibrationPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params)
{
    const uint32_t id = channel->TakeStandardRequest();
    SweepSetupRecord& setup = g_StandardSweepSetup;
    BuildSweepSegments(params, &setup, channel);
    if (const int rc = MeasureRequestedPairs(host, channel, params, setup))
        return Finish(channel, id, rc, rc);
    // The mode is cleared only after all pairs succeeded; a request that ended early leaves it
    // set.
    channel->SetMeasureMode(0);
    return Finish(channel, id, 0, kSweepDone);
}

int SweepCalibrationPairsOfHost(IMeasureHost& host, int index)
{
    CChannel* channel = host.GetChannel(index);
    if (!channel)
    {
        // Without a channel there is no request to answer, but the event is still set so that a
        // waiter does not hang.
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return kSweepDone;
    }
    return SweepCalibrationPairs(host, channel, channel->GetSweepParameters());
}

namespace
{
int SweepPortPairsBody(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params)
{
    SweepSetupRecord& setup = g_StandardSweepSetup;
    BuildSweepSegments(params, &setup, channel);
    const CErrCorr& math = *g_pErrCorr;
    // SweepPortPairsOfHost sets the current channel just before; a direct caller must have done so
    // too, since pending requests are checked against this index.
    const int channelIndex = EngineState().currentChannel;
    const std::vector<std::pair<int, int>> requested = channel->GetPortExtensionPorts();
    for (const auto& [a, b] : requested)
    {
        if (a < 1 || a > 4 || b < 1 || b > 4)
            continue;
        std::pair<int, int> pair;
        int member = 0;
        // With correction on and a calibrated pair containing port a, both directions are swept
        // before the two-port estimate for a. For the pair (3, 1), x = 1 and y = 3, so source 1 is
        // swept first and then source 3.
        if (channel->IsCorrectionOn() && channel->FindCalPairWithPort(a, 0, pair, member))
        {
            const int x = std::min(pair.first, pair.second);
            const int y = std::max(pair.first, pair.second);
            for (const auto& [r, s] : {std::pair{y, x}, std::pair{x, y}})
            {
                const int m = GetPortPairIndex(r, s) / 2;
                RunDummySweep(s - 1);
                SwitchOnAnOutputLeftOff();
                // The source is passed counting from 0, so s = 3 becomes 2; when the RF output
                // setting is zero, 0x80 is passed instead.
                if (SetSweepParameters(setup, EngineState().rfOutputSetting.load() ? s - 1 : 0x80) != 0)
                    return kSweepDeviceError;
                params->SetChanged(0);
                const int rc = ForEachSweepBlock(
                    setup,
                    [&, r = r, s = s](int first, int n, int ifbw) -> int
                    {
                        if (const int pending = CheckPendingRequest(host, channelIndex, params))
                            return pending;
                        return ReadPortPairBlock(*channel, m, r, s, first, n, ifbw) != 0 ? kSweepDeviceError
                                                                                         : 0;
                    });
                if (rc)
                    return rc;
            }
            AutoPortExtensionTwoPort(*channel, math, x, y, a);
        }
        else
        {
            // Otherwise one sweep is enough: b drives, a receives, and the one-port estimate is
            // made for b.
            const int m = GetPortPairIndex(a, b) / 2;
            RunDummySweep(b - 1);
            if (SetSweepParameters(setup, b - 1) != 0)
                return kSweepDeviceError;
            params->SetChanged(0);
            const int rc = ForEachSweepBlock(
                setup,
                [&, a = a, b = b](int first, int n, int ifbw) -> int {
                    return ReadPortPairBlock(*channel, m, a, b, first, n, ifbw) != 0 ? kSweepDeviceError : 0;
                });
            if (rc)
                return rc;
            AutoPortExtensionOnePort(*channel, math, b);
        }
    }
    return 0;
}
} // namespace

int SweepPortPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params)
{
    const int rc = channel && params ? SweepPortPairsBody(host, channel, params) : 0;
    // The requester is released on every exit and told of a sweep that ended
    // early (a device error, a request that came first); a port whose
    // readings give no estimate keeps its settings.
    if (rc != 0 || !channel || !params)
        host.Requests().portExtensionFailed.fetch_add(1);
    // Failed is raised before served, and both before the event, so a requester that sees its
    // request served can already see the failure. A null channel or params counts as failed
    // although rc is 0.
    host.Requests().portExtensionServed.fetch_add(1);
    SetMeasureEvent(measure_events::kCalReadOkCompleted);
    return rc;
}

int SweepPortPairsOfHost(IMeasureHost& host, int channel)
{
    CChannel* c = host.GetChannel(channel);
    if (!c)
    {
        host.Requests().portExtensionFailed.fetch_add(1);
        host.Requests().portExtensionServed.fetch_add(1);
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return 0;
    }
    EngineState().currentChannel = channel;
    return SweepPortPairs(host, c, c->GetSweepParameters());
}
