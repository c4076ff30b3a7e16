/*
 * Tests an amplifier on channel 1: it records source power and gain for each level and frequency,
 * then shows the source power at which the gain has dropped. PowerTestFlow waits for a start,
 * fills the frequency and level lists, measures the source power, then the gain, and searches the
 * gain at each frequency. The result tables are shared by the whole file and indexed
 * [level][point], so they must be sized before a gain pass runs. While it waits, the flow also
 * measures calibration standards over the levels, and the corrected gain pass uses them if they
 * cover the test's grid.
 */
#include "engine/powertest.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calibration/gaincompressioncal.h"
#include "core/globals.h"
#include "core/logs.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/powersensor.h"
#include "engine/channelsweep.h"
#include "engine/correctiondispatch.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/refreshqueue.h"
#include "engine/standardsweeps.h"
#include "errcorr.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "model/sweepsetuprecord.h"
#include "model/trace.h"
#include "platform/event.h"
#include "platform/messagebox.h"

namespace
{

using ComplexD = std::complex<double>;

// Stimulus of each test point. The gain passes take their point count from its size.
std::vector<double> g_testFrequencies;
std::vector<double> g_testLevels;
// Power measured at port 1, or the set level where the sensor gave no reading.
std::vector<std::vector<float>> g_sourcePower;
// Zeroed at the start of a pass, so a level that was not reached stays a row of zeros.
std::vector<std::vector<float>> g_gain;

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The page's Exit Mode (or the program's end) stops a pass between two
// sweeps: a pass over many points and levels takes long, and the operator
// who left the mode gets no more prompts from it.
bool PassStopped()
{
    // The flag is only read here and stays set, so the nested loops of a pass all see the same
    // request; WaitForContinue clears it.
    return GetPowerTestControl().exitFlag != 0 || !EngineState().workerRunFlag;
}

// One corrected pass of the channel's trace 1 over points [0, n).
void CorrectAndFill(CChannel& channel, int n, int source)
{
    CTrace* trace = channel.GetTrace(0);
    {
        std::lock_guard lock(channel.GetDataCritSect());
        // Flags and parameter name change under one lock, so a reader that holds it doesn't find
        // one without the other.
        std::fill(channel.TraceCompleteFlags(), channel.TraceCompleteFlags() + CChannel::kMaxTraces,
                  0);
        if (trace)
            channel.GetCorrectedParams() = {trace->GetParameterName()};
    }
    // The range must be set first: ApplyChannelCorrection gets nothing but the channel, so points
    // and source port have to be found there.
    channel.SetPointRange(0, n, {source, source});
    ApplyChannelCorrection(channel);
}

// Every block of every segment of the setup for source port 1.
int ReadAllBlocks(CChannel& channel, const SweepSetupRecord& setup, int sourceIndex, int sourcePort)
{
    // Counts through all segments, while done starts again in each. Segments of 300 and 100 points
    // with 200 a block are read as 200 points at 0, 100 at 200 and 100 at 300.
    int first = 0;
    for (int s = 0; s < std::min<int>(setup.segmentCount, kMaxSweepSegments); ++s)
    {
        const SweepSegmentRecord& seg = setup.segments[s];
        const int points = int(std::min<uint32_t>(seg.points, 20001));
        // At least one point a block, or the loop below would not advance; at most what the record
        // buffer takes.
        const int per = std::clamp(int(seg.pointsPerBlock), 1, kSweepRecordBufferPoints);
        for (int done = 0; done < points;)
        {
            const int n = std::min(per, points - done);
            if (ReadSweepBlock(&channel, sourceIndex, first, n, sourcePort, int(seg.ifBandwidthIndex)) != 0)
                return kSweepDeviceError;
            done += n;
            first += n;
        }
    }
    return 0;
}

void SetSetupPower(SweepSetupRecord& setup, double dbm)
{
    // Sets the whole array, including entries beyond segmentCount.
    for (SweepSegmentRecord& seg : setup.segments)
        seg.power = dbm;
}

// Gain of every level j < levels into g_gain, as trace 1 shows S21.
int MeasureGainLevels(IMeasureHost& host, CChannel& channel, SweepSetupRecord& setup, int levels,
                      int pauseAfter)
{
    // Needs the test lists filled, g_gain sized and trace 1 set to S21. It also returns 0 when it
    // was stopped early, so the caller has to ask PassStopped before it uses the table.
    CChannelSweepParameter* params = channel.GetSweepParameters();
    const int n = int(g_testFrequencies.size());
    for (int j = 0; j < levels && !PassStopped(); ++j)
    {
        // The level goes into both the channel's parameters and the setup record: the record was
        // built earlier and does not follow the parameters.
        params->SetPower(g_testLevels[size_t(j)]);
        SetSetupPower(setup, g_testLevels[size_t(j)]);
        SetSweepParameters(setup, 0);
        if (ReadAllBlocks(channel, setup, 0, 1) != 0)
            return kSweepDeviceError;
        CorrectAndFill(channel, n, 1);
        Pause(2);
        if (const CTrace* trace = channel.GetTrace(0))
        {
            // The values are copied out at once, since the next level's sweep fills the same trace
            // again.
            std::lock_guard lock(channel.GetDataCritSect());
            const double* formatted = const_cast<CTrace*>(trace)->GetFormattedData();
            for (int k = 0; k < n; ++k)
                g_gain[size_t(j)][size_t(k)] = float(formatted[k]);
        }
        QueueChannelRefresh(0);
        (void)host;
        if (pauseAfter > 0)
            Pause(pauseAfter);
    }
    return 0;
}

// Trace 1's markers become one marker at `stimulus` (it follows the
// frequency the source-power phase measures). The graphs paint the markers
// under the channel's data lock, taken before "mutex".
void PlaceSingleMarker(CChannel& channel, CTrace& trace, double stimulus)
{
    std::lock_guard data(channel.GetDataCritSect());
    ThreadUtils::CSyncMutex lock(g_hMutex);
    CTraceMarker& m = trace.Markers();
    // One marker replaces the whole list, and the count is set to match. The active marker is
    // numbered from 1, whereas MoveMarker addresses the same marker by index 0.
    m.Markers().assign(1, MarkerPoint(stimulus, 0, 0, 0));
    trace.SetMarkerCount(1);
    m.SetActiveMarker(1);
}

void MoveMarker(CChannel& channel, CTrace& trace, double stimulus)
{
    // Needs the marker that PlaceSingleMarker made, and takes the two locks in the same order, as
    // a different order could deadlock.
    std::lock_guard data(channel.GetDataCritSect());
    ThreadUtils::CSyncMutex lock(g_hMutex);
    trace.Markers().SetMarkerStimulus(0, stimulus);
}

// Between passes the flow waits for the page's Start Test; meanwhile it
// measures the standards that the test's calibration asks for on channel 1.
bool WaitForContinue(IMeasureHost& host, PowerTestControl& control, CChannel& channel)
{
    auto serveStandards = [&]
    {
        if (ChannelStandardRequested(&channel))
            MeasureGainCompressionSweep(host, channel, *channel.GetSweepParameters());
        return true;
    };
    // False ends the test flow. The flow passes the lambda into the wait, so requested standards
    // are measured between passes on the channel the test uses.
    if (!WaitMeasureEvent(kStartPowerSensorTestEvent, serveStandards))
        return false;
    // The exchange reads and clears the flag in one step, so a request is used up by the wait that
    // sees it.
    if (control.exitFlag.exchange(0) != 0)
        return false;
    return true;
}

} // namespace

// Refers to the live table, which the next pass resizes and zeroes; rows are levels and columns
// are points.
const std::vector<std::vector<float>>& PowerTestSourcePower()
{
    return g_sourcePower;
}

// Same shape as the source-power table. During a pass it holds a mix of measured rows and zero
// rows.
const std::vector<std::vector<float>>& PowerTestGain()
{
    return g_gain;
}

int MeasureGainCompressionSweep(IMeasureHost& host, CChannel& channel,
                                CChannelSweepParameter& params)
{
    const uint32_t id = channel.TakeStandardRequest();
    // Each return goes through here, failures too, so that whoever waits for the standard is
    // released. The result is stored before the event is set, so it is there when the waiter
    // wakes.
    auto finish = [&](int result)
    {
        channel.CompleteStandardRequest(id, result);
        SetMeasureEvent(measure_events::kCalReadOkCompleted);
        return result;
    };
    CGainCompressionCal* store = GetPowerTestControl().gainCal;
    if (!store)
        return finish(-5);
    // The step's standard: its kind, and its port (open, short, load) or
    // the path of its pair (thru, isolation).
    const int kind = channel.GetCalMeasureKind();
    const std::vector<std::pair<int, int>> pairs = channel.GetSweepPortList();
    int portOrPath = -1;
    // Kinds up to 3 need one port, taken from the first pair; the others need the path index of
    // the last pair. With no pairs the value stays -1.
    if (!pairs.empty())
        portOrPath =
            kind <= 3 ? pairs.front().first : GetPortPairIndex(pairs.back().first, pairs.back().second);
    const int slot = CGainCompressionCal::SlotOf(kind, portOrPath);
    const PowerTestGrid grid = CurrentPowerTestGrid(channel);
    if (slot < 0)
    {
        WriteUsbLog("Gain compression standard: no standard of ports 1 and 2, not measured");
        return finish(-4);
    }
    if (grid.levels > CGainCompressionCal::kMaxLevels || grid.levels < 1 || grid.points < 1)
    {
        // The slot is still opened, with an empty grid, and closed as failed, so the store learns
        // that this standard has no measurement on the present grid.
        store->BeginStandard(slot, PowerTestGrid{});
        store->EndStandard(slot, false);
        WriteUsbLog("Gain compression standard: " + std::to_string(grid.levels) + " power levels, at most " +
                    std::to_string(CGainCompressionCal::kMaxLevels) + " are recorded; not measured");
        return finish(-4);
    }
    store->BeginStandard(slot, grid);
    const double savedPower = params.GetPower();
    SweepSetupRecord setup;
    BuildSweepSegments(&params, &setup, &channel);
    int rc = 0;
    // The first sweep that fails ends the loop, and the standard is then closed as failed even if
    // earlier levels were stored.
    for (int j = 0; j < grid.levels && rc == 0; ++j)
    {
        // Even steps with both ends included: 5 levels from -20 to 0 give -20, -15, -10, -5 and 0.
        // A single level has no step and uses the start.
        const double level = grid.levels > 1
                                 ? grid.startDbm + j * (grid.stopDbm - grid.startDbm) / (grid.levels - 1)
                                 : grid.startDbm;
        params.SetPower(level);
        SetSetupPower(setup, level);
        rc = MeasureRequestedPairs(host, &channel, &params, setup);
        // Stored straight after its sweep, because the next level is measured into the same
        // channel.
        if (rc == 0)
            store->StoreLevel(slot, j, channel);
    }
    // The channel's own power again (the next sweep sends it).
    params.SetPower(savedPower);
    store->EndStandard(slot, rc == 0);
    if (rc != 0)
        WriteUsbLog("Gain compression standard: not measured, code=" + std::to_string(rc));
    channel.SetMeasureMode(0);
    return finish(rc);
}

// Returns an index into the levels. The reference is the gain at the second level, not the first,
// and the first later level that lies more than the limit below it wins. With gains 20, 20.1,
// 19.8, 18.9 and a limit of 1, the result is 3, as 20.1 - 18.9 = 1.2.
int FindCompressionLevel(const std::vector<double>& gain)
{
    const int m = int(gain.size());
    for (int j = 2; j < m; ++j)
        if (gain[1] - gain[size_t(j)] > kCompressionDropDb)
            return j;
    // Without such a drop the last level stands in. An empty list gives -1, which can't be used as
    // an index; PowerTestFlow passes at least two levels.
    return m - 1;
}

// Replaces the gain of each level by one corrected with error terms made for that level and point.
// Like MeasureGainLevels, it returns 0 when stopped early.
int PowerTestCorrectedGain(IMeasureHost& host, CChannel& channel)
{
    PowerTestControl& control = GetPowerTestControl();
    CChannelSweepParameter* params = channel.GetSweepParameters();
    SweepSetupRecord setup;
    BuildSweepSegments(params, &setup, &channel);
    const int n = int(g_testFrequencies.size());
    const CErrCorr& math = *g_pErrCorr;
    for (int j = 0; j < int(g_testLevels.size()) && !PassStopped(); ++j)
    {
        params->SetPower(g_testLevels[size_t(j)]);
        SetSetupPower(setup, g_testLevels[size_t(j)]);
        // Both source ports are swept before anything is computed, because the two-port correction
        // needs all four ratios of a point.
        for (int s = 1; s <= 2; ++s)
        {
            SetSweepParameters(setup, s - 1);
            if (ReadAllBlocks(channel, setup, s - 1, s) != 0)
                return kSweepDeviceError;
            CorrectAndFill(channel, n, s);
            QueueChannelRefresh(0);
            Pause(10);
        }
        CTrace* trace = channel.GetTrace(0);
        std::vector<double> gains(size_t(n), 0.0);
        for (int k = 0; k < n; ++k)
        {
            // Sources 1 and 2 fill two entries each. Index 1 is the ratio used as S21, and the
            // correction below is asked for the same index.
            const ComplexD raw[4] = {RawRatio(channel, 1, 1, k), RawRatio(channel, 2, 1, k),
                                     RawRatio(channel, 1, 2, k), RawRatio(channel, 2, 2, k)};
            // The uncorrected gain is the fallback for a point whose readings are not available at
            // this level.
            double gain = math.TGetMagnRL(raw[1]);
            ComplexD readings[12];
            if (control.calData && control.calData->LevelReadings(j, k, readings))
            {
                ComplexD terms[12];
                // The terms are worked out anew for each level and point, since the standards were
                // read at each level of the grid.
                g_pErrCorr->TGetFullTwoPortCalError(control.calData->Standards(),
                                                    g_testFrequencies[size_t(k)], readings, terms, false, 1);
                ComplexD s21;
                math.TFullTwoPortCorrect(1, raw, terms, s21);
                gain = math.TGetMagnRL(s21);
            }
            g_gain[size_t(j)][size_t(k)] = float(gain);
            gains[size_t(k)] = gain;
        }
        if (trace)
        {
            // The graphs paint the trace under the channel's data lock.
            std::lock_guard lock(channel.GetDataCritSect());
            // CorrectAndFill has left its own result in the trace, so the gains overwrite it point
            // by point before the markers are updated from them.
            for (int k = 0; k < n; ++k)
                trace->SetFormattedPoint(k, gains[size_t(k)]);
            trace->UpdateMarkerValues(channel);
        }
        QueueChannelRefresh(0);
        (void)host;
        Pause(10);
    }
    return 0;
}

int PowerTestFlow(IMeasureHost& host)
{
    PowerTestControl& control = GetPowerTestControl();
    // A start or exit request left from earlier is dropped, so the first pass waits for a new one.
    platform::CreateEvent(kStartPowerSensorTestEvent)->Reset();
    control.exitFlag = 0;
    EngineState().currentChannel = 0;
    CChannel* channel = host.GetChannel(0);
    if (!channel)
        return 0;
    channel->SetTraceCount(1);
    PowerSensor& sensor = GetPowerSensor();
    // Opened once for all passes. Without a sensor the test still runs and takes the set level as
    // the source power.
    const bool sensorAvailable = sensor.Open() == 1;
    if (CTrace* trace = channel->GetTrace(0))
        trace->SetParameterName("S11");
    CChannelSweepParameter* params = channel->GetSweepParameters();

    while (WaitForContinue(host, control, *channel))
    {
        // The calibration data stay as they are for the whole pass.
        std::lock_guard pass(control.passLock);
        // The pass steps the source through the test levels; afterwards the
        // channel sweeps at its own power again, the one its status shows.
        struct OwnPower
        {
            CChannelSweepParameter* params;
            double dbm;
            // Runs on each way out of a pass, whether by continue, return or the end of the body.
            // It was declared after the lock, so the power is restored before the lock is
            // released.
            ~OwnPower() { params->SetPower(dbm); }
        } ownPower{params, params->GetPower()};
        const PowerTestGrid grid = CurrentPowerTestGrid(*channel);
        SweepSetupRecord setup;
        BuildSweepSegments(params, &setup, channel);
        // Range and point count are noted before the source-power phase narrows the channel to one
        // frequency; they are put back from these.
        const double start = channel->GetStartStimulus();
        const double stop = channel->GetStopStimulus();
        const int n = channel->GetPoints();
        const int m = params->GetPowerSweepPoints();
        // A grid of one point has no step: such a test is not run.
        if (n < 2 || m < 2)
            continue;
        const SweepType type = channel->SweepTypeSetting();
        // The gain is measured along the channel's own sweep: a power sweep
        // has no frequencies to step the source power at.
        if (type == SweepType::PowerSweep)
        {
            platform::MessageBox(kPowerTestNeedsFrequencySweep, "");
            continue;
        }
        const double pStart = channel->GetPowerSweepStart();
        const double pStop = channel->GetPowerSweepStop();
        g_testFrequencies.assign(size_t(n), 0.0);
        g_testLevels.assign(size_t(m), 0.0);
        if (type == SweepType::LinearFrequency)
            for (int k = 0; k < n; ++k)
                g_testFrequencies[size_t(k)] = start + k * (stop - start) / (n - 1);
        else
        {
            // Logarithmic and segment sweeps space their points unevenly: the
            // source power is measured at the frequencies the gain is.
            std::lock_guard lock(channel->GetDataCritSect());
            // This has to happen before the channel is cut to 5 points below, while its stimulus
            // array still holds the sweep's own n points.
            std::copy_n(channel->GetStimulusArray(), n, g_testFrequencies.begin());
        }
        // Both ends are included: 21 levels from -20 to 0 are 1 apart. The divisor m - 1 is at
        // least 1 after the test above.
        for (int j = 0; j < m; ++j)
            g_testLevels[size_t(j)] = pStart + j * (pStop - pStart) / (m - 1);
        g_sourcePower.assign(size_t(m), std::vector<float>(size_t(n), 0.0f));
        g_gain.assign(size_t(m), std::vector<float>(size_t(n), 0.0f));
        if (CTrace* trace = channel->GetTrace(0))
            PlaceSingleMarker(*channel, *trace, g_testFrequencies[0]);
        channel->SetSweepPoints(5, true);
        if (CTrace* trace = channel->GetTrace(0))
            trace->SetParameterName("S11");
        platform::MessageBox("Port 1 is connected to a power meter", "");

        for (int k = 0; k < n && !PassStopped(); ++k)
        {
            const double f = g_testFrequencies[size_t(k)];
            // Start, stop and center are equal and the span is 0, so the channel stays on one
            // frequency while the levels are stepped.
            channel->SetStimulusAll(f, f, f, 0);
            if (CTrace* trace = channel->GetTrace(0))
                MoveMarker(*channel, *trace, f);
            // A copy is changed for each frequency, so setup keeps the channel's own segments.
            SweepSetupRecord one = setup;
            one.segmentCount = 1;
            one.segments[0].points = 5;
            one.segments[0].pointsPerBlock = 5;
            one.segments[0].ifBandwidthIndex = 28.0;
            // The record takes frequencies in units of 1e6: 2.4e9 becomes 2400.
            one.segments[0].start = one.segments[0].stop = f / 1e6;
            for (int j = 0; j < m && !PassStopped(); ++j)
            {
                const double level = g_testLevels[size_t(j)];
                params->SetPower(level);
                one.segments[0].power = level;
                // An instrument that stops answering ends the test, as in
                // the gain passes; the channel gets its own points and range.
                if (SetSweepParameters(one, 0) != 0 || ReadSweepBlock(channel, 0, 0, 5, 1, 10) != 0)
                {
                    // Points come back before the range, as in the normal end of this phase. The
                    // level is put back by ownPower when the function returns.
                    channel->SetSweepPoints(n, true);
                    channel->SetStimulusAll(start, stop, (start + stop) / 2, stop - start);
                    return kSweepDeviceError;
                }
                float measured = float(level);
                // Measure gets the address of measured and may have changed it before it failed,
                // so the set level is written again.
                if (!(sensorAvailable && sensor.Measure(&measured) == 1))
                    measured = float(level);
                g_sourcePower[size_t(j)][size_t(k)] = measured;
                CorrectAndFill(*channel, 5, 1);
                QueueChannelRefresh(0);
            }
        }

        // Comes before the stop test, so a stopped pass gives the channel back its points and
        // range as well.
        channel->SetSweepPoints(n, true);
        channel->SetStimulusAll(start, stop, (start + stop) / 2, stop - start);
        Pause(10);
        BuildSweepSegments(params, &setup, channel);
        // Stopped: the channel is itself again; the exit flag ends the wait.
        if (PassStopped())
            continue;
        if (CTrace* trace = channel->GetTrace(0))
            trace->SetParameterName("S21");
        platform::MessageBox("Ports 1 and 2 are connected to the amplifier", "");

        // A first look at a few levels without the test's own correction. The full pass that
        // follows starts at level 0 again and overwrites these rows.
        if (MeasureGainLevels(host, *channel, setup, std::min(m, kFirstGainPassLevels), 0) != 0)
            return kSweepDeviceError;
        const bool calibrated = control.calibrated && control.calData && control.calData->IsValid();
        if (calibrated && !control.calData->Covers(grid))
            WriteUsbLog("Power test: the calibration was measured on other frequencies or levels; the gain "
                        "is not corrected");
        // The correction is used only if it was measured on this grid, because readings are looked
        // up by level and point index. Otherwise all m levels are measured with the channel's own
        // correction.
        if (calibrated && control.calData->Covers(grid))
        {
            if (PowerTestCorrectedGain(host, *channel) != 0)
                return kSweepDeviceError;
        }
        else if (MeasureGainLevels(host, *channel, setup, m, 10) != 0)
            return kSweepDeviceError;
        // A pass stopped in its gain phase leaves no compression values.
        if (PassStopped())
            continue;

        // Reached only with all rows of g_gain measured. Rows left at zero would look like a large
        // drop in gain and give a false compression level.
        if (CTrace* trace = channel->GetTrace(0))
        {
            std::lock_guard lock(channel->GetDataCritSect());
            std::vector<double> gain(static_cast<size_t>(m));
            for (int k = 0; k < n; ++k)
            {
                // The table is stored by level, so the gain over level at one frequency has to be
                // gathered from column k.
                for (int j = 0; j < m; ++j)
                    gain[size_t(j)] = g_gain[size_t(j)][size_t(k)];
                // The trace now shows power instead of gain. If the search gives level 3 at point
                // k, the value shown is g_sourcePower[3][k].
                trace->SetFormattedPoint(k, g_sourcePower[size_t(FindCompressionLevel(gain))][size_t(k)]);
            }
            trace->UpdateMarkerValues(*channel);
        }
        QueueChannelRefresh(0);
        platform::MessageBox("Done", "");
    }
    return 0;
}
