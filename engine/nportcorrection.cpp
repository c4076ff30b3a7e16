/*
 * Turns the raw readings of one block of sweep points into corrected S-parameters for three or
 * four ports, then fills the channel's traces from them. The choices that hold for the whole block
 * are made first: the ports, the masked paths, and whether the system and level corrections run.
 * Each point then passes through a 4x4 matrix: raw ratios, system correction, source level, the
 * joint solution from the pairs' two-port terms, receiver level, port extension. The data lock
 * spans the point loop and the calibration lock is taken inside it, so code that needs both must
 * keep that order.
 */
#include "engine/nportcorrection.h"

#include <algorithm>
#include <complex>
#include <mutex>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/utils.h"
#include "engine/correctiondispatch.h"
#include "engine/enginestate.h"
#include "engine/levelcorrection.h"
#include "engine/sweepstate.h"
#include "engine/tracefill.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"

namespace
{

using ComplexD = std::complex<double>;

// Values of the group's count field that select the branch; they are codes, not numbers of ports.
constexpr int kFourPorts = 8;
constexpr int kThreePorts = 7;

// The pair's full two-port set when it exists and is complete; the caller
// holds the calibration lock (a calibration's end replaces and frees sets).
const CCalSet* CompletePairSet(CChannel& channel, int pair)
{
    const CCalSet* set = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, pair);
    return set && CalSetView(set).IsComplete() ? set : nullptr;
}

// The order of the two ports does not matter: the higher one is passed first either way.
int PairOf(int a, int b)
{
    return GetPortPairHalfIndex(std::max(a, b), std::min(a, b));
}

// 12 terms of a pair (lower port first) into the 48-term array: the per-port
// triples of its two local ports and the pair's six transmission terms.
void PlaceTerms(const ComplexD terms[12], int localLow, int localHigh, int slot, ComplexD out[48])
{
    // With local ports 1 and 3 in slot 1, terms 0-2 go to out 0-2, 6-8 to 6-8, 3-5 to 18-20 and
    // 9-11 to 21-23. A port shared by several pairs keeps the triple of the pair placed last.
    for (int w = 0; w < 3; ++w)
    {
        out[3 * (localLow - 1) + w] = terms[w];
        out[3 * (localHigh - 1) + w] = terms[6 + w];
        out[12 + 6 * slot + w] = terms[3 + w];
        out[12 + 6 * slot + 3 + w] = terms[9 + w];
    }
}

// The pair tables' terms are of the raw points on any stimulus: only a
// channel with a pair not calibrated takes the factory correction.
bool SystemCorrectionNeeded(CChannel& channel, const std::vector<int>& pairs)
{
    // Held for the whole check, as CompletePairSet requires, and released on return; the point
    // loop takes it again.
    std::lock_guard cal(channel.GetCritSect());
    for (int k : pairs)
        if (!CompletePairSet(channel, k))
            return true;
    return false;
}

} // namespace

void ApplyFourPortCorrection(CChannel& channel, const SweepPortFlagsRecord& group)
{
    int first = 0;
    int end = 0;
    int span = 0;
    channel.GetPointRange(first, end, span);
    BeginCorrectedBlock(first, end);
    channel.SetMeasureStatus(0);
    CChannelSweepParameter* params = channel.GetSweepParameters();
    const SweepType sweepType = params->SweepTypeSetting();
    const double cw = channel.GetCwFrequency();
    const int points = std::min(channel.GetPoints(), kPointCapacity);
    const double* stimulus = channel.GetStimulusArray();
    const int kind = group.count;

    // The three ports of a three-port set: the channel's list when it holds
    // three, else the group's.
    int p3[3] = {group.port[0], group.port[1], group.port[2]};
    if (kind == kThreePorts)
    {
        int a = 0, b = 0, c = 0;
        if (channel.GetThreePortList(a, b, c))
            p3[0] = a, p3[1] = b, p3[2] = c;
    }
    // The ports index the 4x4 matrix as port - 1, so one outside 1 to 4 rules out the three-port
    // solution. The pair list then stays empty, which turns the system correction on.
    const bool threeValid =
        kind == kThreePorts && std::all_of(p3, p3 + 3, [](int p) { return p >= 1 && p <= 4; });

    std::vector<int> pairs;
    if (kind == kFourPorts)
        pairs = {0, 1, 2, 3, 4, 5};
    else if (threeValid)
        pairs = {PairOf(p3[0], p3[1]), PairOf(p3[0], p3[2]), PairOf(p3[1], p3[2])};
    const bool system = pairs.empty() || SystemCorrectionNeeded(channel, pairs);

    // The mask decides which elements are read, levelled and published, reflections on the
    // diagonal included. An element outside it starts each point at zero.
    bool mask[4][4] = {};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            mask[i - 1][j - 1] = channel.IsPairInCalPairList(i - 1, j - 1) != 0;
    // The level corrections apply to paths whose pair set holds no stored
    // terms, at the power of each path, both fixed for the block.
    bool levelled[4][4] = {};
    double pathPower[4][4] = {};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
        {
            if (i == j || !mask[i - 1][j - 1])
                continue;
            {
                std::lock_guard cal(channel.GetCritSect());
                const CCalSet* set = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, PairOf(i, j));
                // A missing set does not count: the path is levelled only when a set exists and
                // holds no terms.
                levelled[i - 1][j - 1] = set && !CalSetView(set).HasTerms();
            }
            if (levelled[i - 1][j - 1])
                pathPower[i - 1][j - 1] = PathPowerLevel(channel, i, j);
        }

    const CErrCorr& math = *g_pErrCorr;
    bool stored = false;
    // The raw readings, the stimulus and the port extensions are read under
    // the data lock, once for the block.
    std::unique_lock data(channel.GetDataCritSect());
    // The output pointers start at this point, hence the index p - lo below: with lo = 200, point
    // 203 goes to element 3.
    const int lo = std::max(first, 0);
    std::complex<double>* out[16] = {}; // point lo of each element written
    for (int k = 0; k < 16; ++k)
        if (mask[k / 4][k % 4])
            out[k] = CorrectedValues(k).From(lo);
    for (int p = lo; p < end && p < points; ++p)
    {
        // Stays false when the range holds no point, so no element is then flagged as measured.
        stored = true;
        ComplexD w[16] = {};
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                if (mask[i - 1][j - 1])
                    w[(i - 1) * 4 + (j - 1)] = RawRatio(channel, i, j, p);
        // With the RF output off the raw ratios skip every correction in this branch and get only
        // the port extension.
        if (EngineState().rfOutputSetting.load() != 0)
        {
            // Taken anew for each point, so the pair sets are looked up again below rather than
            // kept as pointers from one point to the next.
            std::lock_guard cal(channel.GetCritSect());
            // In a power sweep the stimulus is not a frequency, so the fixed CW frequency stands
            // in for the system correction.
            const double f = sweepType == SweepType::PowerSweep ? cw : stimulus[p];
            if (system)
                for (int i = 1; i <= 4; ++i)
                    for (int j = 1; j <= 4; ++j)
                        if (mask[i - 1][j - 1])
                            w[(i - 1) * 4 + (j - 1)] =
                                channel.SystemCorrectPoint(w[(i - 1) * 4 + (j - 1)], i, j, f, p);
            if (sweepType != SweepType::PowerSweep)
                for (int i = 1; i <= 4; ++i)
                    for (int j = 1; j <= 4; ++j)
                        if (levelled[i - 1][j - 1])
                            CorrectSourcePowerLevelAt(pathPower[i - 1][j - 1], w[(i - 1) * 4 + (j - 1)], f, i, j,
                                                      StimulusBrackets[p]);
            // Cleared for each point: a pair without a complete set, or whose terms cannot be had,
            // leaves its six transmission terms zero.
            ComplexD terms48[48] = {};
            ComplexD pairTerms[12];
            if (kind == kFourPorts)
            {
                for (int k = 0; k < 6; ++k)
                {
                    const CCalSet* set = CompletePairSet(channel, k);
                    if (!set || !channel.GetCalTermsLocked(k, set, stimulus[p], pairTerms, p))
                        continue;
                    const auto [a, b] = GetPortPair(2 * k + 1);
                    PlaceTerms(pairTerms, a, b, k, terms48);
                }
                ComplexD result[16] = {};
                math.TCorFourPort(4, w, terms48, result);
                std::copy(result, result + 16, w);
            }
            else if (threeValid)
            {
                // Local ports 2 and 3 use slot 3; slot 2 stays zero.
                const int local[3][3] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 3}}; // local ports and slot
                for (int t = 0; t < 3; ++t)
                {
                    const int pa = p3[local[t][0]];
                    const int pb = p3[local[t][1]];
                    const int k = PairOf(pa, pb);
                    const CCalSet* set = CompletePairSet(channel, k);
                    if (!set || !channel.GetCalTermsLocked(k, set, stimulus[p], pairTerms, p))
                        continue;
                    // The set's terms are ordered by port number; the local
                    // order follows the three-port list.
                    ComplexD ordered[12];
                    std::copy(pairTerms, pairTerms + 12, ordered);
                    if (pa > pb)
                    {
                        // For the list 3, 1, 2 the first pair is ports 3 and 1: port 3's half,
                        // terms 6-11, must come first because port 3 is local port 1.
                        std::copy(pairTerms + 6, pairTerms + 12, ordered);
                        std::copy(pairTerms, pairTerms + 6, ordered + 6);
                    }
                    PlaceTerms(ordered, local[t][0] + 1, local[t][1] + 1, local[t][2], terms48);
                }
                ComplexD m[16] = {};
                // Packs the listed ports into the upper left 3x3 while keeping the row stride of
                // 4. With ports 1, 2, 4 the path 4,2 moves from w[13] to m[9], and the result goes
                // back the same way; elements of the unlisted port are left as they were.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m[r * 4 + c] = w[(p3[r] - 1) * 4 + (p3[c] - 1)];
                ComplexD result[16] = {};
                math.TCorFourPort(3, m, terms48, result);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        w[(p3[r] - 1) * 4 + (p3[c] - 1)] = result[r * 4 + c];
            }
            // The receiver level comes after the joint solution, the source level before it, both
            // with the path power fixed for the block.
            if (sweepType != SweepType::PowerSweep)
                for (int i = 1; i <= 4; ++i)
                    for (int j = 1; j <= 4; ++j)
                        if (levelled[i - 1][j - 1])
                            CorrectReceiverLevelAt(pathPower[i - 1][j - 1], w[(i - 1) * 4 + (j - 1)], f, i, j, 0,
                                                   std::string(), StimulusBrackets[p]);
        }
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                if (mask[i - 1][j - 1])
                    out[(i - 1) * 4 + (j - 1)][p - lo] =
                        ApplyPortExtension(channel, w[(i - 1) * 4 + (j - 1)], i, j, stimulus[p]);
    }
    // Everything read under the data lock has been used by now, so flagging and trace filling run
    // without it.
    data.unlock();
    for (int i = 1; i <= 4 && stored; ++i)
        for (int j = 1; j <= 4; ++j)
            if (mask[i - 1][j - 1])
            {
                MeasuredSParamFlags[i - 1][j - 1] = 1;
                MarkCorrected((i - 1) * 4 + (j - 1));
            }
    // Runs even when no point was stored.
    FillChannelTraces(channel, first, end);
}
