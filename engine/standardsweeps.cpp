#include "engine/standardsweeps.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/globals.h"
#include "app/utils.h"
#include "engine/channelsweep.h"
#include "engine/devicecommands.h"
#include "engine/instrumentvalues.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/rawacquisition.h"
#include "engine/standardacquisition.h"
#include "engine/sweepsetuprecord.h"
#include "engine/sweepstate.h"
#include "model/graphdlgcontainer.h"

namespace
{
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The fixed check sweep of a request with a non-zero mode word.
void MakeCheckSweep(SweepSetupRecord& setup)
{
    setup.segmentCount = 1;
    SweepSegmentRecord& s = setup.segments[0];
    s.start = 1000.0;
    s.stop = 1000.0;
    s.ifBandwidthIndex = 21.0;
    s.points = 11;
    s.pointsPerBlock = 11;
}

int Finish(CGraphDlgContainer* channel, uint32_t id, int result, int code)
{
    channel->CompleteStandardRequest(id, result);
    SetMeasureEvent(measure_events::kCalReadOkCompleted);
    return code;
}
} // namespace

namespace
{
// The last calibration sweep's setup, whose segment 0 the dummy sweep takes.
SweepSetupRecord g_lastSetup;

void DummySweep(const SweepSetupRecord& setup, int portValue)
{
    uint8_t* scratch = g_SweepBlockTableB[0].data();
    SetPortSweepParameters(setup, portValue, 9);
    Pause();
    if (ChoosePointRecordFormat(g_FirmwareVersion, g_PortCount) == PointRecordFormat::Long)
        ReadSweepData(scratch, 0, 9);
    else
        ReadSweepDataShort(g_SweepBlockTableA[0].data(), 0, 9);
    Pause();
}
} // namespace

void RunDummySweep(int portValue)
{
    DummySweep(g_lastSetup, portValue);
}

void RunDummySweep(const SweepSetupRecord& setup, int portValue)
{
    DummySweep(setup, portValue);
}

int SweepCalibrationPairs(IMeasureHost& host, CGraphDlgContainer* channel, CChannelSweepParameter* params)
{
    const uint32_t id = channel->TakeStandardRequest();
    SweepSetupRecord setup;
    BuildSweepSegments(params, &setup, channel);
    g_lastSetup = setup;
    channel->CopyFactoryBracketTable(StimulusBrackets);
    const std::vector<std::pair<int, int>> pairs = channel->GetSweepPortList();
    for (const auto& [r, s] : pairs)
    {
        if (r < 1 || r > 4 || s < 1 || s > 4)
            continue;
        const int m = GetPortPairIndex(r, s) / 2;
        const int portValue = s - 1;
        DummySweep(setup, portValue);
        if (channel->GetMeasureMode() != 0)
            MakeCheckSweep(setup);
        // A device error ends the step: the standard the requester waits for
        // was not measured, and the engine reconnects.
        if (SetSweepParameters(setup, portValue) != 0)
            return Finish(channel, id, kSweepDeviceError, kSweepDeviceError);
        params->SetChanged(0);
        int first = 0;
        const int segments = std::min<int>(setup.segmentCount, kMaxSweepSegments);
        for (int k = 0; k < segments; ++k)
        {
            const SweepSegmentRecord& seg = setup.segments[k];
            const int points = int(std::min<uint32_t>(seg.points, kPointCapacity));
            int n = int(std::clamp<uint32_t>(seg.pointsPerBlock, 1, std::max<uint32_t>(seg.points, 1)));
            n = std::min(n, kSweepRecordBufferPoints);
            for (int done = 0; done < points; done += n, first += n)
            {
                if (done + n > points)
                    n = points - done;
                if (host.Requests().preset.exchange(0) != 0)
                    return Finish(channel, id, kRequestPreset, kRequestPreset);
                if (!g_WorkerRunFlag || g_SweepAbort)
                    return Finish(channel, id, kSweepAborted, kSweepAborted);
                if (ReadStandardBlock(channel, m, r, s, first, n, int(seg.ifBandwidthIndex)) != 0)
                    return Finish(channel, id, kSweepDeviceError, kSweepDeviceError);
            }
        }
    }
    channel->SetMeasureMode(0);
    return Finish(channel, id, 0, kSweepDone);
}

int SweepCalibrationPairsOfHost(IMeasureHost& host, int index)
{
    CGraphDlgContainer* channel = host.GetChannel(index);
    if (!channel)
    {
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return kSweepDone;
    }
    return SweepCalibrationPairs(host, channel, channel->GetSweepParameters());
}
