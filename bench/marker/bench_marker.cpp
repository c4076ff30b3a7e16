// Marker searches over a 20001-point trace, beside a plain pass over the
// same values that finds the largest one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "core/settings.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "tests/fullinstrument.h"

namespace
{
// Must match the sweep set in MakeChannel, because the yardstick reads this many values through a
// bare pointer. It also scales the item counts, so rates mean trace points, not searches.
constexpr int kPoints = 20001;

// A band-pass of 20001 points with 0.2 dB of noise: many small peaks, one
// large one, crossings of -3 dB on both flanks.
std::unique_ptr<CChannel> MakeChannel()
{
    fullinstrument::SetUp();
    auto ch = std::make_unique<CChannel>(0);
    ch->ApplyStimulus();
    ch->InitGraphsAndTraces();
    ch->SetStartStimulus(1e9, false);
    ch->SetStopStimulus(2e9, false);
    ch->SetSweepPoints(kPoints, true);
    CTrace& t = *ch->GetTrace(0);
    // The fixed seed gives every benchmark the same noise, so they all search the same curve.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    for (int i = 0; i < kPoints; ++i)
    {
        // u counts steps of 20 MHz from the centre: at 1.52 GHz u = 1 and the level is -3.01 dB,
        // at the 1 GHz edge u = -25 and it is about -28 dB, before noise.
        const double u = (ch->GetStimulusArray()[i] - 1.5e9) / 20e6;
        t.SetFormattedPoint(i, -10 * std::log10(1 + u * u) + noise(rng));
    }
    ch->AddMarkers(1);
    return ch;
}

void BM_MaxElementYardstick(benchmark::State& state)
{
    auto ch = MakeChannel();
    const double* y = ch->GetTrace(0)->GetFormattedData();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::max_element(y, y + kPoints));
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MaxElementYardstick)->Unit(benchmark::kMicrosecond);

// Search, move and readout refresh, as a tracked marker does after a sweep.
void BM_MarkerMaximum(benchmark::State& state)
{
    auto ch = MakeChannel();
    for (auto _ : state)
        ch->MarkerSearchByMode(0, 0, SearchFunction::Maximum);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MarkerMaximum)->Unit(benchmark::kMicrosecond);

void BM_MarkerPeak(benchmark::State& state)
{
    auto ch = MakeChannel();
    ch->GetTrace(0)->Markers().SetPeakPolarity(0, static_cast<int>(state.range(0)));
    // Noise spans at most 0.2 dB, far less than this excursion of 3. Both settings are made before
    // the loop and stay out of the timing.
    ch->GetTrace(0)->Markers().SetPeakExcursion(0, 3);
    for (auto _ : state)
        ch->MarkerSearchPeak(0, 0, SearchFunction::Peak, 0);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MarkerPeak)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MarkerTarget(benchmark::State& state)
{
    auto ch = MakeChannel();
    // The noise-free curve passes -3 dB about 20 MHz either side of 1.5 GHz.
    ch->GetTrace(0)->Markers().SetTargetValue(0, -3);
    for (auto _ : state)
        ch->MarkerSearchTarget(0, 0, SearchFunction::Target, 0);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MarkerTarget)->Unit(benchmark::kMicrosecond);

void BM_BandwidthSearch(benchmark::State& state)
{
    auto ch = MakeChannel();
    CTrace& t = *ch->GetTrace(0);
    t.SetBandwidthSearchState(1);
    // Relative to the peak near 0 dB, -3 puts the band edges about 40 MHz apart.
    t.SetBandwidthValue(-3);
    for (auto _ : state)
        ch->BandwidthSearch(0);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BandwidthSearch)->Unit(benchmark::kMicrosecond);

// After-sweep work with four tracked markers (maximum, minimum, peak,
// target) and the bandwidth search.
void BM_UpdateTraceMarkers(benchmark::State& state)
{
    auto ch = MakeChannel();
    // MakeChannel already added one marker, so three more give the indices 0 to 3 used below.
    ch->AddMarkers(3);
    CTrace& t = *ch->GetTrace(0);
    const SearchFunction functions[4] = {SearchFunction::Maximum, SearchFunction::Minimum, SearchFunction::Peak,
                                         SearchFunction::Target};
    for (int i = 0; i < 4; ++i)
    {
        t.Markers().SetTracking(i, 1);
        t.Markers().SetSearchFunction(i, functions[i]);
        // Set on all four for simplicity of the loop; only marker 3 is given the Target search.
        t.Markers().SetTargetValue(i, -3);
    }
    // Unlike BM_BandwidthSearch, this leaves the bandwidth value as the trace was set up.
    t.SetBandwidthSearchState(1);
    for (auto _ : state)
        ch->UpdateTraceMarkers(0);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_UpdateTraceMarkers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
