#include "engine/correctiondispatch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/utils.h"
#include "engine/enginestate.h"
#include "engine/levelcorrection.h"
#include "engine/sweepportplan.h"
#include "engine/sweepstate.h"
#include "engine/tracefill.h"
#include "errcorr.h"
#include "formats/factoryfile.h"
#include "lineref.h"
#include "model/calsetview.h"
#include "model/channel.h"

namespace
{

using ComplexD = std::complex<double>;
using ComplexF = std::complex<float>;

ComplexD Ratio(ComplexF test, ComplexF reference)
{
    // Single-precision division, as the readings are held; a zero
    // reference gives NaN parts that pass on unchanged in kind.
    const float d = reference.real() * reference.real() + reference.imag() * reference.imag();
    if (d == 0.0f)
        return {std::nan(""), std::nan("")};
    // The single-precision quotient worked out in double precision and
    // rounded to float, which is how the compiler's runtime divides floats
    // (the products of two floats are exact in double): the same bits
    // without its call. Infinite or NaN parts take the runtime's own rules.
    const double a = test.real();
    const double b = test.imag();
    const double c = reference.real();
    const double e = reference.imag();
    const double denominator = c * c + e * e;
    const float re = static_cast<float>((a * c + b * e) / denominator);
    const float im = static_cast<float>((b * c - a * e) / denominator);
    if (std::isnan(re) && std::isnan(im))
        return ComplexD(test / reference);
    return {re, im};
}

bool RfOn()
{
    return EngineState().rfOutputSetting.load() != 0;
}

// The raw ratios of one element over the points [first, end) into out.
void RawRatios(CChannel& channel, int receiver, int source, int first, int end, ComplexD* out)
{
    const ComplexF* src = channel.GetRawComplexArray(source - 1);
    if (receiver == source)
    {
        for (int p = first; p < end; ++p)
            out[p - first] = Ratio(src[2 * p + 1], src[2 * p]);
        return;
    }
    const ComplexF* row = channel.GetRawReceiverArray(GetPortPairIndex(receiver, source));
    for (int p = first; p < end; ++p)
        out[p - first] = Ratio(row[p], src[2 * p]);
}

} // namespace

ComplexD RawRatio(CChannel& channel, int receiver, int source, int p)
{
    ComplexD v;
    RawRatios(channel, receiver, source, p, p + 1, &v);
    return v;
}

double GetPortPowerLevel(CChannel& channel, int path)
{
    double levels[CChannel::kPaths];
    for (int i = 0; i < CChannel::kPaths; ++i)
        levels[i] = channel.GetPathLevelOffset(i);
    return PortPowerLevel(channel.GetSweepParameters()->GetPower(), levels, path);
}

double PathPowerLevel(CChannel& channel, int receive, int source)
{
    return GetPortPowerLevel(channel, GetPortPairIndex(receive, source));
}

ComplexD ApplyPortExtension(CChannel& channel, ComplexD v, int receive, int source, double stimulus)
{
    // Called per point with the channel's data lock held.
    if (!channel.GetPortExtStateLocked())
        return v;
    const double fixed = channel.GetFixedPointFrequency();
    const double frequency = fixed > 0.0 ? fixed : stimulus;
    const CErrCorr& math = *g_pErrCorr;
    const double loss = channel.GetPortPairLoss(receive, source, frequency);
    const double magnitude = std::pow(10.0, (math.TGetMagnRL(v) + loss) / 20.0);
    double phase = math.TGetPhaseDegrees(v) +
                   math.TEDelayDegrees(channel.GetPortPairDelay(receive, source) * 1e9, frequency, 1.0);
    if (phase > 180.0)
        phase -= 360.0;
    else if (phase < -180.0)
        phase += 360.0;
    return math.TPolar2Rec(magnitude, math.TDeg2Radians(phase));
}

namespace
{
// Whether the factory correction goes before the channel's own: always
// without a calibration of the element, and with one only where the
// calibration needs the factory-corrected readings on a changed stimulus.
bool SystemCorrectionApplies(CChannel& channel, bool calibrated, int receiver, int source)
{
    if (!calibrated)
        return true;
    const bool changed = channel.IsCalStimulusChanged() != 0;
    // A calibration finished meanwhile replaces (and frees) the sets.
    std::lock_guard cal(channel.GetCritSect());
    if (receiver == source)
    {
        const CCalSet* one = channel.GetCalSet(CChannel::CalSlot::OnePort, source - 1);
        const CCalSet* resp = channel.GetCalSet(CChannel::CalSlot::Response, source - 1);
        if (one && CalSetView(one).IsComplete() && !CalSetView(one).HasTerms())
            return changed;
        if (resp && CalSetView(resp).IsComplete())
            return changed;
        return false;
    }
    const CCalSet* path = channel.GetCalSet(CChannel::CalSlot::Path, GetPortPairIndex(receiver, source));
    return path && !CalSetView(path).HasTerms() && changed;
}

// The block the channel is at, [first, end), clipped to its points; false
// when nothing of it is left.
bool ClippedPointRange(CChannel& channel, int& first, int& end)
{
    int span = 0;
    channel.GetPointRange(first, end, span);
    end = std::min(end, std::min(channel.GetPoints(), kPointCapacity));
    return first >= 0 && end > first;
}
} // namespace

void ApplyChannelCorrection(CChannel& channel)
{
    CChannelSweepParameter* params = channel.GetSweepParameters();
    const SweepType sweepType = params->SweepTypeSetting();
    const double cw = channel.GetCwFrequency();
    int first = 0;
    int end = 0;
    if (!ClippedPointRange(channel, first, end))
        return;
    BeginCorrectedBlock(first, end);
    const int blockSource = channel.GetCurrentPair().first;
    channel.SetMeasureStatus(0);
    const double* stimulus = channel.GetStimulusArray();
    const bool demo = Config().m_nDemoMode != 0;
    const double fspan = channel.GetSpanStimulus();
    int receiver = 1;
    int source = 1;
    const std::vector<std::string> names = channel.GetCorrectedParams();
    for (const std::string& name : names)
    {
        std::lock_guard lock(channel.GetDataCritSect());
        int r = 0;
        int s = 0;
        CUtils::GetReceiverName(name, &r, &s);
        if (r >= 1 && r <= 4 && s >= 1 && s <= 4)
        {
            receiver = r;
            source = s;
        }
        if (source != blockSource)
            continue;
        const bool calibrated = channel.IsCorrectionOn() && channel.IsPairCalibrated(receiver, source);
        const CorrectedRow corrected = CorrectedValues((receiver - 1) * 4 + (source - 1));
        MarkCorrected((receiver - 1) * 4 + (source - 1));
        // Each step runs over the whole block in the row, in the order a
        // point takes them; the settings hold for the block.
        ComplexD* const row = corrected.From(first);
        const int count = end - first;
        RawRatios(channel, receiver, source, first, end, row);
        if (RfOn())
        {
            if (demo)
                for (int p = first; p < end; ++p)
                {
                    const double fd = fspan != 0.0
                                          ? (stimulus[p] - stimulus[0]) * 4000000.0 / fspan + 1700000000.0
                                          : 1700000000.0;
                    ComplexD& v = row[p - first];
                    v = channel.SystemCorrectPoint(v, receiver, source,
                                                   sweepType == SweepType::PowerSweep ? cw : fd, p);
                    v = channel.CorrectPoint(v, receiver, source, fd, p);
                }
            else
            {
                if (SystemCorrectionApplies(channel, calibrated, receiver, source))
                    channel.SystemCorrectBlock(row, receiver, source, first, end);
                // The power at the pair's path holds for the whole block.
                const double pathPower = PathPowerLevel(channel, receiver, source);
                const bool levels = sweepType != SweepType::PowerSweep;
                if (levels)
                    CorrectSourcePowerLevels(pathPower, row, stimulus + first, StimulusBrackets + first, count,
                                             receiver, source);
                if (channel.IsCorrectionOn())
                    for (int i = 0; i < count; ++i)
                        row[i] = channel.CorrectPoint(row[i], receiver, source, stimulus[first + i], first + i);
                if (levels)
                    for (int i = 0; i < count; ++i)
                        CorrectReceiverLevelAt(pathPower, row[i], stimulus[first + i], receiver, source, 0, name,
                                               StimulusBrackets[first + i]);
            }
        }
        if (channel.GetPortExtStateLocked())
            for (int i = 0; i < count; ++i)
                row[i] = ApplyPortExtension(channel, row[i], receiver, source, stimulus[first + i]);
        MeasuredSParamFlags[receiver - 1][source - 1] = 1;
    }
    FillChannelTraces(channel, first, end);
}

void ApplyReceiverParameters(CChannel& channel)
{
    int first = 0;
    int end = 0;
    if (!ClippedPointRange(channel, first, end))
        return;
    const int blockSource = channel.GetCurrentPair().first;
    channel.SetMeasureStatus(0);
    int receivers[4][4] = {};
    bool any = false;
    {
        std::lock_guard lock(channel.GetDataCritSect());
        for (const std::string& name : channel.GetCorrectedParams())
        {
            int r = 0;
            int s = 0;
            // A marked element's traces were filled by the block's multiport
            // correction; a second fill would average the block twice.
            if (CUtils::GetReceiverName(name, &r, &s) == 1 && r >= 1 && r <= 4 && s == blockSource &&
                MeasuredSParamFlags[r - 1][s - 1] == 0)
            {
                receivers[r - 1][s - 1] = 1;
                any = true;
            }
        }
    }
    if (any)
        FillReceiverTraces(channel, first, end, receivers);
}

namespace
{

// Readings 0..15 of the TRL routine are the standards', 16..19 the point's.
constexpr int kTrlStandardReadings = 16;

ComplexD Over(ComplexD a, ComplexD b)
{
    return b == ComplexD(0, 0) ? ComplexD(std::nan(""), std::nan("")) : a / b;
}

// The sixteen standard readings of the TRL calibration at one of its own
// points: the thru (group 1), reflect (group 2) and line (group 3) ratios,
// ordered by port number.
void TrlStandardRatios(CChannel& channel, int pair, int point, ComplexD r[kTrlStandardReadings])
{
    ComplexD g1[8], g2[8], g3[8];
    channel.GetTrlReadings(pair, point, g1, g2, g3);
    auto six = [&](const ComplexD* g, ComplexD* out)
    {
        out[0] = Over(g[0], g[1]);
        out[1] = Over(g[2], g[1]);
        out[2] = Over(g[4], g[7]);
        out[3] = Over(g[6], g[7]);
        out[4] = Over(g[3], g[1]);
        out[5] = Over(g[5], g[7]);
    };
    six(g1, r);
    six(g3, r + 6);
    r[12] = Over(g2[0], g2[1]);
    r[13] = Over(g2[2], g2[1]);
    r[14] = Over(g2[4], g2[7]);
    r[15] = Over(g2[6], g2[7]);
}

} // namespace

// A point of the calibration's own grid takes its standards' readings as
// they were measured; any other stimulus (points or span changed since the
// calibration) takes them interpolated in magnitude and phase between the
// calibration points around it, as the other mechanical calibrations take
// their standards.
void CorrectTrlPoint(CChannel& channel, const CCalSet& trlSet, int pair, int p, double x, double f,
                     ComplexD v[4], bool ascending)
{
    ComplexD r[20];
    const CalSetView view(&trlSet);
    const int count = view.PointCount();
    const double* calFrequency = view.Frequencies();
    if (p < count && calFrequency[p] == x)
        TrlStandardRatios(channel, pair, p, r);
    else
    {
        int lo = 0;
        int hi = 0;
        CUtils::FindBracket(calFrequency, x, count, &lo, &hi);
        lo = std::clamp(lo, 0, count - 1);
        hi = std::clamp(hi, lo, count - 1);
        ComplexD below[kTrlStandardReadings], above[kTrlStandardReadings];
        TrlStandardRatios(channel, pair, lo, below);
        TrlStandardRatios(channel, pair, hi, above);
        for (int i = 0; i < kTrlStandardReadings; ++i)
            r[i] = InterpolateMagPhase(below[i], above[i], calFrequency[lo], x, calFrequency[hi]);
    }
    if (ascending)
        std::copy(v, v + 4, r + kTrlStandardReadings);
    else
        r[16] = v[3], r[17] = v[2], r[18] = v[1], r[19] = v[0];
    CalParaStd standards[3] = {view.Standard(5), view.Standard(5), view.Standard(1)};
    standards[0].type = 3;
    standards[1].type = 4;
    standards[2].type = 1;
    // The thru and the line are taken as of zero length: the set holds no
    // line of its own (both come from its thru record), so the reference
    // planes are those where the error boxes meet the thru. The reflect keeps
    // its offset delay: its model only decides the sign of the root, which
    // needs the standard within a quarter turn, and the kit's short behind
    // its offset line turns past that above a few GHz.
    for (CalParaStd& s : standards)
        s.offsetZ0 = 50.0;
    standards[0].offsetDelay = 0.0;
    standards[1].offsetDelay = 0.0;
    ComplexD out[4];
    if (g_pLineRef->CorTRL2Port(standards, f, r, out, 50.0, true) != 1)
        return;
    if (ascending)
        std::copy(out, out + 4, v);
    else
        v[0] = out[3], v[1] = out[2], v[2] = out[1], v[3] = out[0];
}

void ApplyTrlCorrection(CChannel& channel)
{
    int first = 0;
    int end = 0;
    int span = 0;
    channel.GetPointRange(first, end, span);
    BeginCorrectedBlock(first, end);
    const auto [a, b] = channel.GetCurrentPair();
    channel.SetMeasureStatus(0);
    if (a < 1 || a > 4 || b < 1 || b > 4 || a == b)
    {
        FillChannelTraces(channel, first, end);
        return;
    }
    const int k = GetPortPairHalfIndex(std::max(a, b), std::min(a, b));
    // What the block needs of the pair's sets, copied under the calibration
    // lock: a calibration finished meanwhile replaces (and frees) them.
    bool system = true;
    bool pairWithoutTerms = false; // a pair set of measured standards
    bool anyTrl = false;
    {
        std::lock_guard cal(channel.GetCritSect());
        const CCalSet* pairSet = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, k);
        const CCalSet* trlSet = channel.GetCalSet(CChannel::CalSlot::Trl, k);
        if (trlSet && CalSetView(trlSet).IsComplete())
            system = false;
        else if (pairSet && CalSetView(pairSet).IsComplete())
            system = false; // its terms are of the raw points on any stimulus
        pairWithoutTerms = pairSet && !CalSetView(pairSet).HasTerms();
        anyTrl = trlSet != nullptr;
    }
    std::string names[4];
    CUtils::GetSParamNames(a, b, names);
    const int rs[4][2] = {{a, a}, {b, a}, {a, b}, {b, b}};
    const bool any =
        std::any_of(SweepParameterList.begin(), SweepParameterList.end(),
                    [&](const std::string& n) { return std::find(names, names + 4, n) != names + 4; });
    if (any)
    {
        std::lock_guard lock(channel.GetDataCritSect());
        CChannelSweepParameter* params = channel.GetSweepParameters();
        const SweepType sweepType = params->SweepTypeSetting();
        const double cw = channel.GetCwFrequency();
        const int points = std::min(channel.GetPoints(), kPointCapacity);
        const double* stimulus = channel.GetStimulusArray();
        const bool levels = sweepType != SweepType::PowerSweep && pairWithoutTerms && !anyTrl;
        const CErrCorr& math = *g_pErrCorr;
        const int lo = std::max(first, 0);
        ComplexD* corrected[4]; // point lo of each element
        for (int w = 0; w < 4; ++w)
        {
            corrected[w] = CorrectedValues((rs[w][0] - 1) * 4 + (rs[w][1] - 1)).From(lo);
            MarkCorrected((rs[w][0] - 1) * 4 + (rs[w][1] - 1));
        }
        double pathPower[4] = {};
        if (levels)
            for (int w = 0; w < 4; ++w)
                pathPower[w] = PathPowerLevel(channel, rs[w][0], rs[w][1]);
        for (int p = lo; p < end && p < points; ++p)
        {
            ComplexD v[4];
            for (int w = 0; w < 4; ++w)
                v[w] = RawRatio(channel, rs[w][0], rs[w][1], p);
            if (RfOn())
            {
                std::lock_guard cal(channel.GetCritSect());
                // The sets as they are now: a calibration finished meanwhile
                // replaces (and frees) those the block started with.
                const CCalSet* pairNow = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, k);
                const CCalSet* trlNow = channel.GetCalSet(CChannel::CalSlot::Trl, k);
                const double f = sweepType == SweepType::PowerSweep ? cw : stimulus[p];
                if (system)
                    for (int w = 0; w < 4; ++w)
                        v[w] = channel.SystemCorrectPoint(v[w], rs[w][0], rs[w][1], f, p);
                if (levels)
                    for (int w = 0; w < 4; ++w)
                        CorrectSourcePowerLevelAt(pathPower[w], v[w], f, rs[w][0], rs[w][1],
                                                  StimulusBrackets[p]);
                ComplexD terms[12];
                const bool trlComplete = trlNow && CalSetView(trlNow).IsComplete();
                if (pairNow && CalSetView(pairNow).IsComplete() &&
                    channel.GetCalTermsLocked(k, pairNow, stimulus[p], terms, p))
                {
                    // The terms are ordered (lower, higher); so are the four values when a < b.
                    ComplexD measured[4] = {v[0], v[1], v[2], v[3]};
                    if (a > b)
                        measured[0] = v[3], measured[1] = v[2], measured[2] = v[1], measured[3] = v[0];
                    ComplexD out[4];
                    math.TFullTwoPortCorrectAll(measured, terms, out);
                    if (a > b)
                        v[0] = out[3], v[1] = out[2], v[2] = out[1], v[3] = out[0];
                    else
                        std::copy(out, out + 4, v);
                }
                else if (trlComplete)
                    CorrectTrlPoint(channel, *trlNow, k, p, stimulus[p], f, v, a < b);
                if (levels)
                    for (int w = 0; w < 4; ++w)
                        CorrectReceiverLevelAt(pathPower[w], v[w], f, rs[w][0], rs[w][1], 0, names[w],
                                               StimulusBrackets[p]);
            }
            for (int w = 0; w < 4; ++w)
            {
                v[w] = ApplyPortExtension(channel, v[w], rs[w][0], rs[w][1], stimulus[p]);
                corrected[w][p - lo] = v[w];
            }
        }
        for (int w = 0; w < 4; ++w)
        {
            SweepPortFlagsRecord& g = CorrectionGroupAt(rs[w][0], rs[w][1]);
            g.count = 6;
            g.port[0] = a;
            g.port[1] = b;
            MeasuredSParamFlags[rs[w][0] - 1][rs[w][1] - 1] = 1;
        }
    }
    FillChannelTraces(channel, first, end);
}
