#include "calibration/thrudelay.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "calibration/calset.h"
#include "core/globals.h"
#include "core/magphasehelpers.h"
#include "core/traceformat.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/reciprocalthru.h"
#include "model/systemcorrection.h"
#include "model/traceformatconverter.h"

int g_UnknownThruSwitch = 0;

namespace
{
using ComplexD = std::complex<double>;
using ComplexF = std::complex<float>;
using Slot = CChannel::CalSlot;

std::vector<ComplexD> Widen(const ComplexF* data, int n)
{
    std::vector<ComplexD> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = ComplexD(data[i]);
    return out;
}
} // namespace

double TrimmedMeanGroupDelay(const std::vector<ComplexD>& values, const double* stimulus)
{
    const int n = int(values.size());
    if (n < 2 || !stimulus || !g_pErrCorr)
        return 0.0;
    CTraceFormatConverter converter;
    converter.SetValue({0.0, 0.0});
    std::vector<ComplexD> delays(static_cast<size_t>(n));
    // Each pair over its own step (a log or segment sweep steps unevenly);
    // the first value, against the zero set before it, over the first step.
    const double firstStep = stimulus[1] - stimulus[0];
    converter.ConvertToFormat(g_pErrCorr, values.data(), size_t(n), delays.data(), TraceFormat::GroupDelay,
                              firstStep, GroupDelayStimulus{stimulus, stimulus[0] - firstStep});
    SortMagnitudesTrimmed(delays);
    double sum = 0.0;
    for (const ComplexD& d : delays)
        sum += d.real();
    return sum / (n > 50 ? n - 20 : n);
}

namespace
{
// The 12 stored readings of pair s = (a, b) as measured, isolation only
// where its path's was measured (the isolation-used flags set as Done sets
// them, when `markUsed`); false when a standard is missing.
bool PairArrays(CChannel& channel, int s, int a, int b, const ComplexF* arrays[12], bool markUsed = true)
{
    const int forward = 2 * s, reverse = 2 * s + 1;
    const ComplexF* found[12] = {channel.GetCollectedOpen(a - 1),
                                 channel.GetCollectedShort(a - 1),
                                 channel.GetCollectedLoad(a - 1),
                                 nullptr,
                                 channel.GetCollectedThruReflection(forward),
                                 channel.GetCollectedThruTransmission(forward),
                                 channel.GetCollectedOpen(b - 1),
                                 channel.GetCollectedShort(b - 1),
                                 channel.GetCollectedLoad(b - 1),
                                 nullptr,
                                 channel.GetCollectedThruReflection(reverse),
                                 channel.GetCollectedThruTransmission(reverse)};
    for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11})
        if (!found[k])
            return false;
    for (const auto& [k, path] : {std::pair{3, forward}, std::pair{9, reverse}})
    {
        const ComplexF* isolation = channel.GetCollectedIsolation(path);
        const int used = channel.GetStandardMeasured(5, path) && isolation ? 1 : 0;
        if (markUsed)
            channel.SetPathIsolation(path, used);
        found[k] = used ? isolation : nullptr;
    }
    std::copy(found, found + 12, arrays);
    return true;
}

} // namespace

namespace
{
double Estimate(CChannel& channel, const CCalSet* set, int a, int b, int model, bool factoryCorrect,
                bool markUsed)
{
    if (a < 1 || b > 4 || a >= b || !g_pErrCorr)
        return 0.0;
    const int s = GetPortPairHalfIndex(b, a);
    const int n = std::clamp(channel.GetPoints(), 0, CChannel::kPoints);
    if (!set || n < 2)
        return 0.0;
    const ComplexF* arrays[12];
    if (!PairArrays(channel, s, a, b, arrays, markUsed))
        return 0.0;
    const bool noIsolation = !arrays[3];
    const double* stimulus = channel.GetStimulusArray();
    const CErrCorr& math = *g_pErrCorr;
    const size_t count = static_cast<size_t>(n);
    std::vector<ComplexD> openA(count), shortA(count), openB(count), shortB(count);
    for (int i = 0; i < n; ++i)
    {
        ComplexD readings[12];
        for (int k = 0; k < 12; ++k)
            readings[k] = arrays[k] ? ComplexD(arrays[k][i]) : ComplexD(0, 0);
        if (factoryCorrect && IsSystemCorrectionOn())
            channel.SystemCorrectStandards(a, b, readings, 12, stimulus[i], i);
        ComplexD terms[12];
        CErrCorr(math).TGetFullTwoPortCalError(set->GetStandards(), stimulus[i], readings, terms, noIsolation,
                                               model);
        auto corrected = [&](ComplexD reflection, int which)
        {
            const ComplexD m[4] = {which == 0 ? reflection : 0.0, 0.0, 0.0, which == 3 ? reflection : 0.0};
            ComplexD out;
            math.TFullTwoPortCorrect(which, m, terms, out);
            return out;
        };
        openA[size_t(i)] = corrected(readings[0], 0);
        shortA[size_t(i)] = corrected(readings[1], 0);
        openB[size_t(i)] = corrected(readings[6], 3);
        shortB[size_t(i)] = corrected(readings[7], 3);
    }
    auto delay = [&](const std::vector<ComplexD>& v) { return TrimmedMeanGroupDelay(v, stimulus); };
    auto measured = [&](int k) { return delay(Widen(arrays[k], n)); };
    const double thru = (measured(5) + measured(11)) / 2;
    const double raw = (measured(0) + measured(6) + measured(1) + measured(7)) / 4;
    const double fixed = (delay(openA) + delay(shortA) + delay(openB) + delay(shortB)) / 4;
    const double estimate = thru - raw + fixed;

    // The group delays leave a few picoseconds of the boxes' mismatch in the
    // estimate. The thru model's delay is moved until its transmission
    // agrees with the one the reciprocal thru pins down, in the
    // least-squares sense over the sweep.
    std::vector<std::array<ComplexD, 12>> points(count);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 12; ++k)
            points[size_t(i)][size_t(k)] = arrays[k] ? ComplexD(arrays[k][i]) : ComplexD(0, 0);
    double refined = estimate;
    for (int pass = 0; pass < 3; ++pass)
    {
        CalParaStd standards[12];
        std::copy(set->GetStandards(), set->GetStandards() + 12, standards);
        for (int k : {4, 5, 10, 11})
            standards[k].offsetDelay = refined;
        double num = 0, den = 0, top = 0;
        for (int i = 0; i < n; ++i)
        {
            ComplexD t[12];
            if (CErrCorr(math).TGetFullTwoPortCalError(standards, stimulus[i], points[size_t(i)].data(), t,
                                                       noIsolation, model) < 0)
                return estimate;
            // ratio = (T / t)^2 for the actual transmission T and the model t.
            ComplexD root = std::sqrt(ThruModelRatio(t));
            if (root.real() < 0)
                root = -root;
            const double w = 2 * 3.14159265358979323846 * stimulus[i];
            num += -w * std::arg(root);
            den += w * w;
            top = std::max(top, stimulus[i]);
        }
        const double step = den > 0 ? num / den : 0.0;
        // Beyond a quarter period at the top frequency the root could have
        // been taken on the wrong side: the group-delay estimate stays.
        if (!std::isfinite(step) || top <= 0 || std::abs(refined + step - estimate) > 0.25 / top)
            return estimate;
        refined += step;
    }
    return refined;
}
} // namespace

double EstimateThruDelay(CChannel& channel, int a, int b, int model, bool factoryCorrect)
{
    if (a < 1 || b > 4 || a >= b)
        return 0.0;
    return Estimate(channel, channel.GetCalSet(Slot::FullTwoPort, GetPortPairHalfIndex(b, a)), a, b, model,
                    factoryCorrect, true);
}

double EstimateThruDelayWith(CChannel& channel, const CCalSet& set, int a, int b, int model, bool factoryCorrect)
{
    return Estimate(channel, &set, a, b, model, factoryCorrect, false);
}

bool ThruDelayResolved(double delay, const double* stimulus, int n)
{
    if (!std::isfinite(delay))
        return false;
    double top = 0.0;
    for (int i = 0; stimulus && i < n; ++i)
        top = std::max(top, std::abs(stimulus[i]));
    return top <= 0.0 || delay >= -0.25 / top;
}

void StoreMeanThruLevel(CChannel& channel, int s)
{
    if (s < 0 || s >= CChannel::kPairs || !g_pErrCorr)
        return;
    const int n = std::clamp(channel.GetPoints(), 0, CChannel::kPoints);
    const CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s);
    const auto [a, b] = GetPortPair(2 * s + 1);
    const ComplexF* arrays[12];
    if (n < 1 || !set || !PairArrays(channel, s, a, b, arrays))
        return;
    const double* stimulus = channel.GetStimulusArray();
    const bool noIsolation = !arrays[3];
    const int model = set->GetStandards()[0].waveguide ? 0 : 1;
    const CErrCorr& math = *g_pErrCorr;
    for (int i = 0; i < n; ++i)
    {
        // The terms of the raw readings with the thru model as the set now
        // holds it (its delay estimated): the ratio is 1 for a thru that is
        // the model, and its root the thru's transmission over the model's
        // in both directions (the mean of the two in dB).
        ComplexD readings[12];
        for (int k = 0; k < 12; ++k)
            readings[k] = arrays[k] ? ComplexD(arrays[k][i]) : ComplexD(0, 0);
        ComplexD t[12];
        double db = 0.0;
        if (CErrCorr(math).TGetFullTwoPortCalError(set->GetStandards(), stimulus[i], readings, t, noIsolation,
                                                   model) >= 0)
            db = 10.0 * std::log10(std::abs(ThruModelRatio(t)));
        channel.SetTrlDataPoint(s, i, std::isfinite(db) ? db : 0.0);
    }
}

void ApplyAdapterDelay(CCalSet& set, double adapter)
{
    // The kit's thru followed by an ideal matched line: the delays add, and
    // the loss the kit gives its thru (per second of its own delay) stays.
    CalParaStd* records = set.GetStandards();
    const double kitDelay = records[4].offsetDelay;
    const double delay = kitDelay + adapter;
    for (int q : {4, 5, 10, 11})
        records[q].offsetLoss = delay != 0 ? records[q].offsetLoss * kitDelay / delay : 0;
    set.SetThruDelay(delay);
}

void ApplyUnknownThruDelays(CChannel& channel, const std::vector<int>& pairs)
{
    // A pair given an adapter delay has a known thru: it is not estimated.
    for (int s : pairs)
        if (CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s); set && channel.GetThruTime(s) != 0)
            ApplyAdapterDelay(*set, channel.GetThruTime(s));
    if (!g_UnknownThruSwitch || channel.SweepTypeSetting() == SweepType::PowerSweep)
        return;
    std::vector<std::pair<int, double>> delays;
    for (int s : pairs)
    {
        CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s);
        if (!set || channel.GetThruTime(s) != 0)
            continue;
        const auto [a, b] = GetPortPair(2 * s + 1);
        const int model = set->GetStandards()[0].waveguide ? 0 : 1;
        delays.push_back({s, EstimateThruDelay(channel, a, b, model, false)});
    }
    // Its loss is as unknown as its delay: the set is marked an unknown
    // thru, so that its terms take the thru connected, and keeps the
    // thru's level as a two-port calibration's does.
    for (const auto& [s, d] : delays)
    {
        CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s);
        set->SetThruDelay(d);
        set->SetUnknownThru(1);
        StoreMeanThruLevel(channel, s);
    }
}
