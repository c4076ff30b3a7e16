#include "calibration/thrudelay.h"

#include <algorithm>

#include "app/mainwindow/orvixdlg_helpers.h"
#include "app/services/globals.h"
#include "app/services/utils.h"
#include "calibration/calset.h"
#include "errcorr.h"
#include "model/graphdlgcontainer.h"
#include "model/systemcorrection.h"
#include "model/traceformatconverter.h"

int g_UnknownThruSwitch = 0;

namespace
{
using ComplexD = std::complex<double>;
using ComplexF = std::complex<float>;
using Slot = CGraphDlgContainer::CalSlot;

constexpr int kLogMagFormat = 0;
constexpr int kGroupDelayFormat = 4;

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
    std::vector<ComplexD> delays;
    converter.ConvertToFormat(g_pErrCorr, values, delays, kGroupDelayFormat, stimulus[1] - stimulus[0]);
    delays.resize(size_t(n));
    SortMagnitudesTrimmed(delays);
    double sum = 0.0;
    for (const ComplexD& d : delays)
        sum += d.real();
    return sum / (n > 50 ? n - 20 : n);
}

double EstimateThruDelay(CGraphDlgContainer& channel, int a, int b, int model, bool factoryCorrect)
{
    if (a < 1 || b > 4 || a >= b || !g_pErrCorr)
        return 0.0;
    const int s = GetPortPairHalfIndex(b, a);
    const CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s);
    const int n = std::clamp(channel.GetPoints(), 0, CGraphDlgContainer::kPoints);
    if (!set || n < 2)
        return 0.0;
    const int forward = 2 * s, reverse = 2 * s + 1;
    const ComplexF* arrays[12] = {channel.GetCollectedOpen(a - 1),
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
        if (!arrays[k])
            return 0.0;
    for (const auto& [k, path] : {std::pair{3, forward}, std::pair{9, reverse}})
    {
        const ComplexF* isolation = channel.GetCollectedIsolation(path);
        const int used = channel.GetStandardMeasured(5, path) && isolation ? 1 : 0;
        channel.SetPathIsolation(path, used);
        arrays[k] = used ? isolation : nullptr;
    }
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
    return thru - raw + fixed;
}

void StoreMeanThruLevel(CGraphDlgContainer& channel, int s)
{
    if (s < 0 || s >= CGraphDlgContainer::kPairs || !g_pErrCorr)
        return;
    const int n = std::clamp(channel.GetPoints(), 0, CGraphDlgContainer::kPoints);
    const ComplexF* thru[2] = {channel.GetCollectedThruTransmission(2 * s),
                               channel.GetCollectedThruTransmission(2 * s + 1)};
    if (n < 1 || !thru[0] || !thru[1])
        return;
    const double* stimulus = channel.GetStimulusArray();
    for (int k = 0; k < 2; ++k)
    {
        const int path = 2 * s + k;
        const auto [receiver, source] = GetPortPair(path);
        // Without the factory correction the thru's level is mostly the
        // instrument's own tracking, which the calibration has removed
        // already: the level then adds nothing.
        std::vector<ComplexD> x(static_cast<size_t>(n), ComplexD(1.0, 0.0));
        if (IsSystemCorrectionOn())
            for (int i = 0; i < n; ++i)
                x[size_t(i)] =
                    channel.SystemCorrectPoint(ComplexD(thru[k][i]), receiver, source, stimulus[i], i);
        CTraceFormatConverter converter;
        std::vector<ComplexD> db;
        converter.ConvertToFormat(g_pErrCorr, x, db, kLogMagFormat, n > 1 ? stimulus[1] - stimulus[0] : 0.0);
        db.resize(size_t(n));
        const double* forward = channel.GetTrlData(s);
        for (int i = 0; i < n; ++i)
            channel.SetTrlDataPoint(s, i,
                                    k == 0 ? db[size_t(i)].real() : (db[size_t(i)].real() + forward[i]) / 2);
    }
}

void ApplyUnknownThruDelays(CGraphDlgContainer& channel, const std::vector<int>& pairs)
{
    if (!g_UnknownThruSwitch || channel.GetSweepType() == 4)
        return;
    std::vector<std::pair<int, double>> delays;
    for (int s : pairs)
    {
        CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, s);
        if (!set)
            continue;
        const auto [a, b] = GetPortPair(2 * s + 1);
        const int model = set->GetStandards()[0].waveguide ? 0 : 1;
        delays.push_back({s, EstimateThruDelay(channel, a, b, model, false)});
    }
    for (const auto& [s, d] : delays)
        channel.GetCalSet(Slot::FullTwoPort, s)->SetThruDelay(d);
}
