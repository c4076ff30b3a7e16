/*
 * Turns a block of swept points into trace data. FillTraces visits the channel's traces and gives
 * each one of four sources: balanced values from mixed-mode matrices, scaled receiver readings,
 * S-parameters an earlier trace of the same call has already put through the fixture, or corrected
 * values run through the fixture stages now. The block is gathered in file-wide scratch buffers,
 * then stored, processed for display and, when it reaches the last point, closed with statistics
 * and marker results. The measured flags and corrected rows must be in place beforehand, since a
 * trace whose inputs are missing is left unwritten and incomplete. Because the scratch buffers are
 * shared, two fills must not overlap.
 */
#include "engine/tracefill.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/utils.h"
#include "engine/balancedparams.h"
#include "engine/correctiondispatch.h"
#include "engine/fixtureports.h"
#include "engine/levelcorrection.h"
#include "engine/sweepstate.h"
#include "fixture/balancedstages.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"

namespace
{

using ComplexD = std::complex<double>;

// Divisor that brings a raw receiver count to a fraction of full scale: 1073741824 becomes 0.5.
constexpr double kFullScale = 2147483648.0; // 2^31

// Puts v through the trace's averaging in place; with averaging off v is left as it is. Callers
// save v to the input array first, so the input data stay unaveraged.
void AverageStep(CChannel& channel, CTrace& trace, int p, ComplexD& v)
{
    if (!trace.IsAveragingOn())
        return;
    trace.RestartAveraging(channel.GetAveragingFactor(), false);
    trace.AveragePoint(p, v, false);
}

// The single-ended stages of a group of n ports g[] (ascending, 1-based)
// on one point; in(k) gives and out holds S(i, j) at k = 4 (i - 1) + (j - 1),
// out only the group's entries. Without a simulator the values pass
// unchanged.
template <typename In>
void ApplyGroupStages(CFixtureSimulator* sim, int p, double f, const int g[4], int n, In in, ComplexD* out)
{
    // Position within the group to index in the full 4 x 4 layout. With g = {2, 4}, at(0, 1) is (2
    // - 1) * 4 + (4 - 1) = 7, the place of S(2, 4).
    auto at = [&](int r, int c) { return (g[r] - 1) * 4 + (g[c] - 1); };
    if (n == 2)
    {
        SParam2x2 m, r;
        // The 2 x 2 matrix is stored by columns, so the second entry is the transmission from the
        // first port to the second. The write-back below has to unpack in the same order, or the
        // two transmissions change places.
        m.s = {in(at(0, 0)), in(at(1, 0)), in(at(0, 1)), in(at(1, 1))};
        r = m;
        // The group counts ports from 1, the simulator from 0.
        if (sim)
            sim->Apply2Port(p, f, g[0] - 1, g[1] - 1, m, r);
        out[at(0, 0)] = r.s[0];
        out[at(1, 0)] = r.s[1];
        out[at(0, 1)] = r.s[2];
        out[at(1, 1)] = r.s[3];
        return;
    }
    if (n == 3)
    {
        SParamMatrix3 m, r;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                m.at(a, b) = in(at(a, b));
        r = m;
        if (sim)
            sim->Apply3Port(p, f, g[0] - 1, g[1] - 1, g[2] - 1, m, r);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                out[at(a, b)] = r.at(a, b);
        return;
    }
    // Reached for any n other than 2 and 3, so g must list four ports here. A group of one port
    // never comes this way: FillTraces handles it with Apply1Port.
    SParamMatrix4 m, r;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            m.at(a, b) = in(at(a, b));
    r = m;
    if (sim)
        sim->Apply4Port(p, f, g[0] - 1, g[1] - 1, g[2] - 1, g[3] - 1, m, r);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            out[at(a, b)] = r.at(a, b);
}

// The mixed-mode matrices of the block being filled, record k for point
// first + k. Sized to the block, so that a fill of a whole sweep at once
// has its room as well.
std::vector<SParamMatrix4> MixedModeBuffer;

// A trace's input and corrected values of the block being filled, element
// p - first, stored into the trace under one lock once the block is done.
std::vector<ComplexD> BlockInput;
// FillTraces tests only this buffer's size and resizes both, so the two have to be resized
// together.
std::vector<ComplexD> BlockCorrected;

// What the balanced traces of one fill share: taken when the first of them
// is met, and the block's mixed-mode matrices once they exist.
struct BalancedFill
{
    bool taken = false;
    // Stays false when the matrices could not be built; the next balanced trace of the same fill
    // then tries again.
    bool mixedReady = false;
    TopologyPort map[3];
    int topology = kTopologyBal;
    // The ports the topology itself uses. The group below is worked out from them together with
    // the port stages and the calibration, and it is the group whose S-parameters count as
    // processed afterwards.
    int ports[4] = {};
    int portCount = 0;
    int group[4] = {};
    int groupCount = 0;
};

// The order is fixed by what each step needs: map and topology give the port list, and the port
// list gives the group. It runs once per fill, so the balanced traces of a block share one
// topology and port map.
void TakeBalancedSetup(CChannel& channel, BalancedFill& b)
{
    const CFixtureSimulator& sim = *channel.GetFixtureSimulator();
    b.taken = true;
    sim.GetBalancedPortMap(b.map);
    b.topology = sim.GetBalancedTopology();
    GetBalancedPortList(b.topology, b.map, b.ports, b.portCount);
    BalancedGroupSettings settings;
    const FixturePortStages stages = GetFixturePortStages(&sim);
    for (int q = 0; q < 4; ++q)
        settings.portStage[q] = stages.stage[q];
    settings.calibratedPairs = channel.CopyCalPorts();
    settings.correctionOn = channel.IsCorrectionOn() != 0;
    BuildBalancedPortGroup(settings, b.ports, b.topology, b.group, b.groupCount);
}

// The group's stages and the mode conversion for every point of the block;
// false at the first point that fails (the group was not fully measured).
bool BuildMixedModeBlock(CChannel& channel, BalancedFill& b, const double* stimulus, int first,
                         int end)
{
    // Only grows. Records past the current block may be left from a longer one and are not read.
    if (MixedModeBuffer.size() < size_t(end - first))
        MixedModeBuffer.resize(size_t(end - first));
    CFixtureSimulatorStages stages(*channel.GetFixtureSimulator());
    constexpr int kAll[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int p = first; p < end; ++p)
    {
        // Starts from the channel's present values, because all sixteen are written back below: an
        // element the stages leave alone keeps its value.
        ComplexD store[16];
        for (int k = 0; k < 16; ++k)
            store[k] = channel.GetSParamArray(k)[p];
        ComplexD corrected[16];
        GatherCorrected(p, kAll, 16, corrected);
        // On failure the caller leaves mixedReady and the processed marks unset, so the balanced
        // trace is not written from a partly built buffer.
        if (!ApplyBalancedFixture(stages, p, stimulus[p], b.ports, b.topology, b.group, b.groupCount,
                                  MeasuredSParamFlags, corrected, store, MixedModeBuffer[size_t(p - first)]))
            return false;
        for (int k = 0; k < 16; ++k)
            channel.GetSParamArray(k)[p] = store[k];
    }
    return true;
}

} // namespace

// FillTraces uses the same two conditions to choose its balanced branch, so name and branch agree:
// a balanced trace with the simulator off is named and filled as a single-ended one.
std::string TraceParameterName(const CChannel& channel, const CTrace& trace)
{
    if (trace.IsBalanced() && channel.IsFixtureSimEnabled())
        return trace.GetBalancedParameterName();
    return CUtils::MeasuredWaveName(trace.GetParameterName());
}

// Starts with the ports corrected together, then adds those the fixture network and the port
// stages bring in. The array needs room for four; count ends between 1 and 4. For S(2, 1) with
// kind 0, no network and a stage on port 3, it starts with 1, adds 2 because a stage exists, then
// adds 3, giving {1, 2, 3}.
void BuildFixturePortGroup(CChannel& channel, int i, int j, const SweepPortFlagsRecord& group,
                           int ports[4], int& count)
{
    const FixturePortStages stages = GetFixturePortStages(channel.GetFixtureSimulator());
    const std::vector<int>& network = stages.networkPorts;
    const int kind = group.count;
    if (kind == 8)
        count = 4;
    else if (kind == 7)
        count = 3;
    else if (kind != 0)
        count = 2;
    else
        count = 1;
    // A transmission through a fixture stage needs both ports' data.
    const bool staged = !network.empty() || std::any_of(std::begin(stages.stage), std::end(stages.stage),
                                                        [](bool on) { return on; });
    // Without any stage a transmission also stays a group of one that lists only j. Callers must
    // therefore not read the element from the group when count is 1.
    if (kind == 0)
    {
        ports[0] = j;
        if (i != j && staged)
            ports[count++] = i;
    }
    else
        for (int k = 0; k < count; ++k)
            ports[k] = group.port[size_t(k)];
    auto listed = [&](int p) { return std::find(ports, ports + count, p) != ports + count; };
    auto networkHas = [&](int p) { return std::find(network.begin(), network.end(), p) != network.end(); };
    // A 4-port network adds nothing: it needs every port anyway.
    if ((network.size() == 2 || network.size() == 3) && count < 4)
    {
        // A network makes staged true, so a transmission already has two ports here and count 1
        // means a reflection. S(1, 1) with network {1, 2, 3} grows from {1} to {1, 2, 3}; with
        // network {2, 3} it stays {1}.
        if (count == 1)
        {
            if (networkHas(j) || networkHas(i))
                for (int p : network)
                    if (p != i && p != j && count < 4 && !listed(p))
                        ports[count++] = p;
        }
        else if (std::any_of(network.begin(), network.end(), listed))
        {
            // One shared port is enough to pull in the rest of the network: group {1, 2} with
            // network {2, 3} becomes {1, 2, 3}. A network that shares none leaves the group alone.
            const bool onlyOne = count == 3;
            for (int p : network)
                if (!listed(p) && count < 4)
                {
                    ports[count++] = p;
                    if (onlyOne)
                        break;
                }
        }
    }
    if (count < 4)
    {
        // A stage on a port outside the group brings that port in even if neither i nor j has a
        // stage. S(1, 1) with a stage on port 3 alone becomes {1, 3} and then needs all four
        // S-parameters of that pair.
        const bool onlyOne = count == 3;
        for (int q = 1; q <= 4 && count < 4; ++q)
            if (stages.stage[q - 1] && !listed(q))
            {
                ports[count++] = q;
                if (onlyOne)
                    break;
            }
    }
    // Additions were appended in the order found; ApplyGroupStages expects ascending ports.
    std::sort(ports, ports + count);
}

namespace
{

// Every trace of the channel for the block, or with `receiversOnly` only the
// receiver traces whose (receive, source) it marks.
void FillTraces(CChannel& channel, int first, int end, const int (*receiversOnly)[4])
{
    CChannelSweepParameter* params = channel.GetSweepParameters();
    const SweepType sweepType = params->SweepTypeSetting();
    const double cw = channel.GetCwFrequency();
    // The trace length. A block whose end reaches it is the last one and completes the traces it
    // writes.
    const int points = std::min(channel.GetPoints(), kPointCapacity);
    const double* stimulus = channel.GetStimulusArray();
    first = std::max(first, 0);
    end = std::min(end, kPointCapacity);
    // Elements whose fixture result for this block is already in the channel's S-parameter arrays.
    // It is local to the call, so each block starts with none and a mark cannot outlive the points
    // it was made for.
    int processed[4][4] = {};
    BalancedFill balanced;
    int* complete = channel.TraceCompleteFlags();
    // A sweep corrected with changed fixture settings starts the averages again.
    if (first == 0 && channel.GetFixtureSimulator()->TakeSettingsChange())
        channel.RestartTraceAverages();
    for (int t = 0; t < channel.GetTraceCount() && t < CChannel::kMaxTraces; ++t)
    {
        // Taken anew for each trace, so that other users of the channel's data can get in between
        // two traces during a long fill.
        std::lock_guard lock(channel.GetDataCritSect());
        CTrace* trace = channel.GetTrace(t);
        if (!trace)
            return;
        const std::string name = TraceParameterName(channel, *trace);
        // A trace finished by an earlier fill is passed over, so its points do not enter the
        // average a second time.
        if (complete[t] == 1)
            continue;
        int i = 1;
        int j = 1;
        const bool isBalanced = trace->IsBalanced() && channel.IsFixtureSimEnabled();
        // Supplies i and j for S-parameters as well as for receivers; the return value tells the
        // two apart. A balanced name has no single pair, so the call is skipped and the preset 1,
        // 1 goes unused.
        const int isReceiver = isBalanced ? 0 : CUtils::GetReceiverName(name, &i, &j);
        const bool valid = i >= 1 && i <= 4 && j >= 1 && j <= 4;
        if (receiversOnly && !(isReceiver == 1 && valid && receiversOnly[i - 1][j - 1] == 1))
            continue;
        trace->SetPointCount(points);
        trace->SetBlockRange(first, end);
        bool written = false;
        bool inputWritten = false;
        if (end > first && BlockCorrected.size() < size_t(end - first))
        {
            BlockInput.resize(size_t(end - first));
            BlockCorrected.resize(size_t(end - first));
        }
        // Taken after the resize, which can move the storage.
        ComplexD* input = BlockInput.data();
        ComplexD* corrected = BlockCorrected.data();
        if (isBalanced)
        {
            if (!balanced.taken)
                TakeBalancedSetup(channel, balanced);
            // The block store holds no other pass's elements (a sweep chooses it
            // only without balanced traces).
            if (!balanced.mixedReady && !EngineState().corrected.blockLocal &&
                BuildMixedModeBlock(channel, balanced, stimulus, first, end))
            {
                balanced.mixedReady = true;
                // Every pair within the group is now in the channel's arrays. Group {1, 2, 3}
                // marks nine elements, and a later single-ended trace of S(2, 1) reads the array
                // instead of running the stages on the corrected values.
                for (int r = 0; r < balanced.groupCount; ++r)
                    for (int c = 0; c < balanced.groupCount; ++c)
                        processed[balanced.group[r] - 1][balanced.group[c] - 1] = 1;
            }
            if (balanced.mixedReady)
            {
                // The trace's complex data (read by remote queries) is the
                // balanced value as well, before averaging; what it held as
                // a single-ended trace would otherwise stay there.
                written = true;
                inputWritten = true;
                // Imbalance parameters also get the single-ended values; for the others a null
                // pointer is passed and the sixteen copies per point are saved.
                const bool imbalance = name.find("Imbalance") != std::string::npos;
                for (int p = first; p < end; ++p)
                {
                    ComplexD singleEnded[16];
                    if (imbalance)
                        for (int k = 0; k < 16; ++k)
                            singleEnded[k] = channel.GetSParamArray(k)[p];
                    ComplexD v = ComputeBalancedParameter(name, balanced.topology, balanced.map,
                                                          imbalance ? singleEnded : nullptr,
                                                          MixedModeBuffer[size_t(p - first)]);
                    input[p - first] = v;
                    AverageStep(channel, *trace, p, v);
                    corrected[p - first] = v;
                }
            }
        }
        else if (valid && isReceiver == 1)
        {
            // With a receiver selection the caller's marks already vouch for the readings, so the
            // measured flag, which concerns corrected S-parameters, is not asked.
            if (receiversOnly || MeasuredSParamFlags[i - 1][j - 1] == 1)
            {
                written = true;
                inputWritten = true;
                const bool reference = name.find('R') != std::string::npos;
                const std::complex<float>* src = channel.GetRawComplexArray(j - 1);
                const std::complex<float>* row = channel.GetRawReceiverArray(GetPortPairIndex(i, j));
                const double pathPower = PathPowerLevel(channel, i, j);
                for (int p = first; p < end; ++p)
                {
                    // When i equals j the source array holds two values per point, the reference
                    // at 2p and the other at 2p + 1: point 3 uses entry 6 or 7. Any other pair has
                    // a row of its own with one value per point, and the R in the name does not
                    // matter.
                    const std::complex<float> raw = i == j ? src[2 * p + (reference ? 0 : 1)] : row[p];
                    ComplexD v(raw.real() / kFullScale, raw.imag() / kFullScale);
                    // The input keeps the scaled reading as it was before level correction and
                    // averaging.
                    input[p - first] = v;
                    // In a power sweep the stimulus is the level and the frequency stays at cw.
                    // Other sweeps pass the path's single level, worked out before the loop, with
                    // each point's stimulus.
                    if (sweepType == SweepType::PowerSweep)
                        CorrectPowerSweepReceiver(v, cw, i, j, stimulus[p], 1, name, StimulusBrackets[p]);
                    else
                        CorrectReceiverLevelAt(pathPower, v, stimulus[p], i, j, 1, name, StimulusBrackets[p]);
                    AverageStep(channel, *trace, p, v);
                    corrected[p - first] = v;
                }
            }
        }
        else if (valid)
        {
            const int index = (i - 1) * 4 + (j - 1);
            // An earlier trace of this fill has done the work. The value comes from the channel's
            // array because the corrected row still holds the one from before the fixture.
            if (processed[i - 1][j - 1])
            {
                written = true;
                inputWritten = true;
                const ComplexD* store = channel.GetSParamArray(index);
                for (int p = first; p < end; ++p)
                {
                    ComplexD v = store[p];
                    input[p - first] = v;
                    AverageStep(channel, *trace, p, v);
                    corrected[p - first] = v;
                }
            }
            else
            {
                int g[4] = {0, 0, 0, 0};
                int n = 1;
                BuildFixturePortGroup(channel, i, j, CorrectionGroupAt(i, j), g, n);
                // Every element among the group's ports must be flagged and held for this block:
                // three ports need all nine. A group of one tests S(i, j) itself, since its port
                // list names only j.
                bool measured = n >= 1 && n <= 4;
                for (int r = 0; r < n && measured; ++r)
                    for (int c = 0; c < n && measured; ++c)
                        measured = n == 1 ? MeasuredSParamFlags[i - 1][j - 1] == 1 && CorrectedHeld(index)
                                          : MeasuredSParamFlags[g[r] - 1][g[c] - 1] == 1 &&
                                                CorrectedHeld((g[r] - 1) * 4 + (g[c] - 1));
                if (measured)
                {
                    written = true;
                    inputWritten = true;
                    // Null while the simulator is off. The group path still runs then and copies
                    // the corrected values unchanged into the channel's arrays.
                    CFixtureSimulator* sim =
                        channel.IsFixtureSimEnabled() ? channel.GetFixtureSimulator() : nullptr;
                    // The rows of the block, from its first point.
                    const ComplexD* const values = CorrectedValues(index).From(first);
                    // Looked up once per block instead of at every point. Entries outside the
                    // group stay null, and ApplyGroupStages does not ask for them. Rows begin at
                    // the block's first point, hence the index p - first.
                    const ComplexD* rows[16] = {};
                    for (int r = 0; r < n && n > 1; ++r)
                        for (int c = 0; c < n; ++c)
                        {
                            const int k = (g[r] - 1) * 4 + (g[c] - 1);
                            rows[k] = CorrectedValues(k).From(first);
                        }
                    for (int p = first; p < end; ++p)
                    {
                        ComplexD v = values[p - first];
                        if (n == 1)
                        {
                            // The input is a temporary copy because v is also the output.
                            if (sim)
                                sim->Apply1Port(p, j - 1, stimulus[p], ComplexD(v), v);
                            channel.GetSParamArray(index)[p] = v;
                        }
                        else
                        {
                            ComplexD group[16];
                            ApplyGroupStages(
                                sim, p, stimulus[p], g, n,
                                [&rows, q = p - first](int element) { return rows[element][q]; }, group);
                            for (int r = 0; r < n; ++r)
                                for (int c = 0; c < n; ++c)
                                {
                                    const int k = (g[r] - 1) * 4 + (g[c] - 1);
                                    channel.GetSParamArray(k)[p] = group[k];
                                }
                            // Valid only if i and j are both in g. For kind 0 the group builder
                            // adds them itself; for other kinds the correction group has to list
                            // them.
                            v = group[index];
                        }
                        // The trace's data are the fixture's result, as those of
                        // the traces after it that take theirs from the store.
                        input[p - first] = v;
                        AverageStep(channel, *trace, p, v);
                        corrected[p - first] = v;
                    }
                    if (n == 1)
                        processed[i - 1][j - 1] = 1;
                    else
                        for (int r = 0; r < n; ++r)
                            for (int c = 0; c < n; ++c)
                                processed[g[r] - 1][g[c] - 1] = 1;
                }
            }
        }
        if (written)
        {
            // The order counts: processing works on the block just stored, and the marker readouts
            // follow the processed data.
            trace->StoreBlock(first, end, inputWritten ? input : nullptr, corrected);
            trace->ProcessBlock(g_pErrCorr, stimulus, channel.GetFixedPointFrequency());
            trace->UpdateMarkerReadouts(channel);
        }
        // The end is one past the last point: with 201 points the block [150, 201) completes the
        // trace. A trace that was not written stays open, so a later fill can still supply it.
        if (end >= points && written)
        {
            complete[t] = 1;
            // Statistics span the whole trace: once, when it is complete.
            trace->UpdateStatistics(channel);
            channel.UpdateTraceMarkers(t); // tracked markers and the bandwidth result
        }
    }
}

} // namespace

// Without a selection, receiver traces are admitted by the measured flags as S-parameter traces
// are.
void FillChannelTraces(CChannel& channel, int first, int end)
{
    FillTraces(channel, first, end, nullptr);
}

// A receiver trace completed here is marked as such, so a later FillChannelTraces passes it over
// until the flag is cleared.
void FillReceiverTraces(CChannel& channel, int first, int end, const int receivers[4][4])
{
    FillTraces(channel, first, end, receivers);
}
