#include "tdfft.h"
#include "tdlength.h"
#include "timedomaintrans.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using cd = std::complex<double>;

// A sweep with two reflections, as a transform would see from a cable.
std::vector<cd> Sweep(int points, double f0, double df)
{
    std::vector<cd> y(points);
    for (int i = 0; i < points; ++i)
    {
        const double f = f0 + i * df;
        y[i] = 0.5 * std::polar(1.0, -2 * M_PI * f * 2e-9) + 0.2 * std::polar(1.0, -2 * M_PI * f * 7e-9);
    }
    return y;
}

// A textbook in-place radix-2 transform with a twiddle table per call, as a
// yardstick for the machine the benchmark runs on.
void PlainFft(std::vector<cd>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    std::vector<cd> w(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        w[k] = std::polar(1.0, 2 * M_PI * k / n);
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::size_t step = n / len;
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const cd t = w[k * step] * x[i + k + len / 2];
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
    }
}

void BM_PlainFftYardstick(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<cd> input(n, cd(0.5, -0.25));
    std::vector<cd> x(n);
    for (auto _ : state)
    {
        x = input;
        PlainFft(x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The library's own transform alone.
void BM_Fft(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<cd> input(n, cd(0.5, -0.25));
    std::vector<cd> x(n);
    for (auto _ : state)
    {
        x = input;
        tdfft::Transform(x.data(), n, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Yardstick for a warm band-pass run: what it cannot do without, the
// window applied to the points and two transforms of the length the
// transform chooses (its chirp-z convolution spans 2·points elements) with a
// product of spectra between them.
void BM_TwoFftsAndWindowYardstick(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::size_t m = TdFastLength(2 * static_cast<std::size_t>(points), TdTransformLength(points));
    const std::vector<cd> input = Sweep(points, 1e9, 5e9 / (points - 1));
    std::vector<double> window(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i)
        window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (points - 1));
    std::vector<cd> spectrum(m, cd(0.5, 0.25));
    std::vector<cd> x(m);
    for (auto _ : state)
    {
        for (int i = 0; i < points; ++i)
            x[static_cast<std::size_t>(i)] = window[static_cast<std::size_t>(i)] * input[static_cast<std::size_t>(i)];
        std::fill(x.begin() + points, x.end(), cd(0, 0));
        tdfft::Transform(x.data(), m, 1);
        for (std::size_t k = 0; k < m; ++k)
            x[k] *= spectrum[k];
        tdfft::Transform(x.data(), m, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["length"] = static_cast<double>(m);
}

// Which of the settings change from one run to the next, so that nothing
// computed for the previous run on this thread can be reused.
enum class Change
{
    none,
    settings, // gate position, time span and window beta
    grid,     // those and the number of points as well
};

void Transform(benchmark::State& state, bool lowPass, bool gating, Change change)
{
    const int points = static_cast<int>(state.range(0));
    const double stop = 6e9;
    struct Grid
    {
        int points;
        double start, span;
        std::vector<cd> input;
    };
    Grid grids[2];
    for (int g = 0; g < 2; ++g)
    {
        Grid& grid = grids[g];
        grid.points = points - (change == Change::grid ? g : 0);
        grid.start = lowPass ? stop / grid.points : 1e9;
        grid.span = lowPass ? (grid.points - 1) * grid.start : stop - grid.start;
        grid.input = Sweep(grid.points, grid.start, grid.span / (grid.points - 1));
    }
    std::vector<cd> data(points);
    const int type = lowPass ? 0 : 1;
    int run = 0;
    for (auto _ : state)
    {
        const int alternate = run++ % 2;
        const double nudge = change != Change::none ? 1 + 1e-9 * alternate : 1;
        const Grid& grid = grids[alternate];
        CTimeDomainTrans td;
        if (gating)
            td.TSetTimeGateParam(1e-9 * nudge, 3e-9, 1, 2, 0, grid.start, grid.span, -2e-9, 1.2e-8 * nudge,
                                 grid.points, 6.0 * nudge, 1, type);
        else
            td.TSetDTFParam(grid.start, grid.span, -2e-9, 1.2e-8 * nudge, grid.points, 6.0 * nudge, 1, type);
        std::copy(grid.input.begin(), grid.input.end(), data.begin());
        benchmark::DoNotOptimize(td.TStartTransform(data.data(), grid.points));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// A fresh object per sweep with the same settings, as the program runs it.
void BM_LowPass(benchmark::State& s)
{
    Transform(s, true, false, Change::none);
}
void BM_LowPassGated(benchmark::State& s)
{
    Transform(s, true, true, Change::none);
}
void BM_BandPass(benchmark::State& s)
{
    Transform(s, false, false, Change::none);
}
void BM_BandPassGated(benchmark::State& s)
{
    Transform(s, false, true, Change::none);
}
// Settings changed before every sweep.
void BM_LowPassCold(benchmark::State& s)
{
    Transform(s, true, false, Change::settings);
}
void BM_LowPassGatedCold(benchmark::State& s)
{
    Transform(s, true, true, Change::settings);
}
void BM_BandPassCold(benchmark::State& s)
{
    Transform(s, false, false, Change::settings);
}
void BM_BandPassGatedCold(benchmark::State& s)
{
    Transform(s, false, true, Change::settings);
}
// The number of points changed as well before every sweep.
void BM_LowPassNewGrid(benchmark::State& s)
{
    Transform(s, true, false, Change::grid);
}
void BM_LowPassGatedNewGrid(benchmark::State& s)
{
    Transform(s, true, true, Change::grid);
}
void BM_BandPassGatedNewGrid(benchmark::State& s)
{
    Transform(s, false, true, Change::grid);
}
} // namespace

BENCHMARK(BM_PlainFftYardstick)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fft)->Arg(512)->Arg(3072)->Arg(4096)->Arg(1601)->Arg(20001)->Arg(40960)->Arg(49152)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPass)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassGated)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoFftsAndWindowYardstick)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPass)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassGated)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassCold)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassGatedCold)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassCold)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassGatedCold)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassNewGrid)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassGatedNewGrid)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassGatedNewGrid)->Arg(20001)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
