// The channels' corrected thru levels, which the source power of a path is
// raised by, and the power-stepped thru sweep of the calibration pages.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "calibration/thrulevel.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "engine/channelsweep.h"
#include "engine/measurethread.h"
#include "engine/standardacquisition.h"
#include "engine/standardsweeps.h"
#include "errcorr.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "model/sweepsetuprecord.h"
#include "model/systemcorrection.h"

// The leading :: picks the free function; without it the name would resolve to this member. A
// channel number with no channel behind it is ignored.
void CMainWindow::ComputeCorrectedLevel(int channel, const std::complex<double>* measured, int n, int path)
{
    if (CChannel* ch = GetChannel(channel))
        ::ComputeCorrectedLevel(*ch, measured, n, path);
}

// Steps through port pairs, then power levels, then segments, reading each segment block by block.
// The first device error or abort ends the whole run, leaving the remaining pairs and levels
// unread.
int MeasurePowerSweepPairs(IPowerStepStandardTable* context, CChannel* channel,
                           CChannelSweepParameter* params)
{
    if (!channel || !params)
    {
        // With no channel there is no request to complete, but the event is still set so that a
        // waiter is released.
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return kSweepDone;
    }
    // Once the request is taken, every return has to go through finish, or the request would stay
    // uncompleted and the event unset.
    const uint32_t request = channel->TakeStandardRequest();
    auto finish = [&](int result)
    {
        channel->CompleteStandardRequest(request, result);
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return result;
    };
    SweepSetupRecord setup;
    BuildSweepSegments(params, &setup, channel);
    const std::vector<std::pair<int, int>> pairs = channel->GetSweepPortList();
    // The power steps of the channel's power sweep; a single step is its start.
    const int steps = std::max(params->GetPowerSweepPoints(), 1);
    const double start = params->GetPowerSweepStart();
    const double stop = params->GetPowerSweepStop();
    // From -10 to 0 in 5 steps the levels are -10, -7.5, -5, -2.5 and 0. With one step the loop
    // does not run, so nothing is divided by steps - 1 = 0.
    std::vector<double> levels(size_t(steps), start);
    for (int k = 1; k < steps; ++k)
        levels[size_t(k)] = start + k * (stop - start) / (steps - 1);
    const int segments = std::min<int>(setup.segmentCount, kMaxSweepSegments);
    for (const auto& [a, b] : pairs)
    {
        if (a < 1 || a > 4 || b < 1 || b > 4)
            continue;
        const int m = GetPortPairIndex(a, b) / 2;
        const int portValue = b - 1;
        RunDummySweep(setup, portValue);
        for (int k = 0; k < steps; ++k)
        {
            // The segments were built once, before the loops, so changing the parameter alone
            // would not reach them: the level is written into each one.
            params->SetPower(levels[size_t(k)]);
            for (int s = 0; s < segments; ++s)
                setup.segments[s].power = levels[size_t(k)];
            if (SetSweepParameters(setup, portValue) != 0)
                return finish(kSweepDeviceError);
            // Counts on across the segments: after a first segment of 201 points the second is
            // stored from 201.
            int first = 0;
            for (int s = 0; s < segments; ++s)
            {
                const SweepSegmentRecord& seg = setup.segments[s];
                const int points = int(std::min<uint32_t>(seg.points, CChannel::kPoints));
                // A block size of 0 becomes 1, since the loop would otherwise not advance. The
                // inner max keeps the upper bound at 1 or more, as std::clamp requires, even for
                // an empty segment.
                int block =
                    int(std::clamp<uint32_t>(seg.pointsPerBlock, 1, std::max<uint32_t>(seg.points, 1)));
                for (int done = 0; done < points; done += block, first += block)
                {
                    // The last block is cut to what is left: 10 points in blocks of 4 are read as
                    // 4, 4 and 2.
                    block = std::min(block, points - done);
                    // Checked before each block, so a stop request waits for one block at most.
                    if (!EngineState().workerRunFlag || EngineState().sweepAbort)
                        return finish(kSweepAborted);
                    // The readings are level-corrected for the segment's IF bandwidth.
                    if (ReadPowerStepStandardBlock(context, channel, m, a, b, first, block,
                                                   int(seg.ifBandwidthIndex), k) != 0)
                        return finish(kSweepDeviceError);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return finish(kSweepDone);
}
