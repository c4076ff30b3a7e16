// A four-port corrected sweep from raw receiver blocks to formatted traces:
// the 4 x 4 raw ratios of every point, the whole-matrix correction from the
// six pairs' terms, the port extension and the fill of 16 traces (every
// S-parameter, Smith format), block by block, at 201, 1601 and 20001
// points. Points per second count sweep points.
//
// Yardstick in the same run: the whole-matrix correction alone over the
// same points.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <vector>

#include "bench/sweepbench.h"
#include "calibration/calset.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/utils.h"
#include "engine/channelsweep.h"
#include "engine/nportcorrection.h"
#include "engine/sweepstate.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "sim/devicemodel.h"

namespace
{

using namespace sweepbench;

std::unique_ptr<Bench> MakeBench(int points)
{
    std::unique_ptr<Bench> b = MakeChannel(points, 16);
    CChannel& ch = *b->channel;
    for (int t = 0; t < 16; ++t)
    {
        ch.GetTrace(t)->SetParameterName(CUtils::FormatSParamName(t / 4 + 1, t % 4 + 1));
        ch.GetTrace(t)->SetFormat("Smith(Log)");
    }
    const double* f = ch.GetStimulusArray();
    ch.GetCalPorts() = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    for (const auto& [a, c] : ch.GetCalPorts())
    {
        auto* set = new CCalSet;
        set->Init(12, points, 1);
        for (int i = 0; i < points; ++i)
        {
            set->GetFrequencies()[i] = f[i];
            const std::vector<CD> t = PairTerms(b->model, a, c, f[i]);
            for (int w = 0; w < 12; ++w)
                set->GetPointTerms(i)[w] = CF(t[size_t(w)]);
        }
        set->SetComplete(1);
        const int k = GetPortPairHalfIndex(c, a);
        ch.InstallCalSet(CChannel::CalSlot::FullTwoPort, k, set);
        ch.BuildFullTwoPortTermTable(k);
    }
    ch.UpdateCalTypeMatrix(8);
    ch.SetCorrectionOn(1);
    ch.SaveCalStimulus();
    FillRawReadings(*b, 4);
    BuildSweepParameterList(ch);
    return b;
}

void BM_FourPortSweep(benchmark::State& state)
{
    const int points = int(state.range(0));
    std::unique_ptr<Bench> b = MakeBench(points);
    CChannel& ch = *b->channel;
    SweepPortFlagsRecord group;
    group.count = 8;
    group.port = {1, 2, 3, 4};
    auto sweep = [&]
    {
        for (auto& row : MeasuredSParamFlags)
            std::fill(std::begin(row), std::end(row), 0);
        std::fill(ch.TraceCompleteFlags(), ch.TraceCompleteFlags() + CChannel::kMaxTraces, 0);
        // The store of the corrected values, chosen as the channel sweep chooses it.
        const CorrectedStorageScope storage(BlockLocalCorrectionSafe(ch));
        for (int first = 0; first < points; first += 401)
        {
            ch.SetPointRange(first, std::min(points, first + 401), {4, 4});
            ApplyFourPortCorrection(ch, group);
        }
    };
    // The first sweep touches the trace arrays' pages for the first time;
    // the timed sweeps are the ones that follow, as a running channel makes.
    sweep();
    for (auto _ : state)
    {
        sweep();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["ns_per_point"] = benchmark::Counter(
        double(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourPortSweep)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMicrosecond);

// Yardstick: the whole-matrix correction alone.
void BM_FourPortCorrectionAlone(benchmark::State& state)
{
    const int points = int(state.range(0));
    std::vector<CD> terms(48, CD(0.01, 0.001));
    for (int q = 0; q < 4; ++q)
        terms[size_t(3 * q + 2)] = CD(0.9, 0.1);
    for (int t = 0; t < 12; ++t)
        terms[size_t(12 + 3 * t + 2)] = CD(0.8, -0.1);
    std::vector<CD> raw(size_t(points) * 16);
    for (int i = 0; i < points; ++i)
        for (int w = 0; w < 16; ++w)
            raw[size_t(i) * 16 + w] = CD(0.05 * w + 0.1, 0.03 * i / points);
    std::vector<CD> out(16);
    const CErrCorr& math = *g_pErrCorr;
    for (auto _ : state)
    {
        for (int i = 0; i < points; ++i)
        {
            math.TCorFourPort(4, &raw[size_t(i) * 16], terms.data(), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_FourPortCorrectionAlone)->Arg(20001)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
