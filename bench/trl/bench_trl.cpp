/*
 * Times Clineref::CorTRL2Port over a synthetic sweep. The readings are built once before the
 * timing loop, 20 complex values per point, and each iteration runs all points through one
 * Clineref object into 4 complex results per point.
 */
#include "lineref.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

namespace
{
using cd = std::complex<double>;

// One TRL-corrected sweep: the calibration is solved and applied at every point.
void BM_TrlSweep(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    CalParaStd standards[3] = {};
    standards[0].offsetZ0 = standards[1].offsetZ0 = standards[2].offsetZ0 = 50;
    standards[0].type = 3;
    standards[1].type = 4;
    standards[2].type = 1;
    std::vector<cd> readings(20 * static_cast<std::size_t>(points));
    for (int p = 0; p < points; ++p)
    {
        cd* r = &readings[20 * static_cast<std::size_t>(p)];
        // The phase runs from 0.3 to just under 2.8 rad, so it stays clear of 0 and pi, where a
        // TRL line cannot be told from its thru.
        const cd line = std::polar(0.98, 0.3 + 2.5 * p / points);
        const cd raw[20] = {0.02,  0.9,  0.88, -0.03, 0.01, 0.02,  0.025, 0.9 * line, 0.88 * line, -0.02,
                            0.012, 0.02, -0.9, 0,     0,    -0.88, 0.3,   0.5,        0.5,         0.2};
        for (int i = 0; i < 20; ++i)
            r[i] = raw[i];
    }
    std::vector<cd> corrected(4 * static_cast<std::size_t>(points));
    Clineref trl;
    for (auto _ : state)
    {
        // With 20001 points the frequency argument runs from 1e9 to 3e9.
        for (int p = 0; p < points; ++p)
            trl.CorTRL2Port(standards, 1e9 + p * 1e5, &readings[20 * static_cast<std::size_t>(p)],
                            &corrected[4 * static_cast<std::size_t>(p)], 50, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
} // namespace

BENCHMARK(BM_TrlSweep)->Arg(20001)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
