// Value texts are made for every key, readout and axis label at every paint;
// the yardstick is the C library printing the same numbers with "%.9f".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/siformat.h"
#include "ui/numspinctrl.h"

namespace
{
// Gives 104 values, four mantissas in each of 26 decades. Odd exponents give negative values,
// those below zero too, since -15 % 2 is -1 and counts as true: the list starts at -1e-15 and ends
// at 9.99e10.
std::vector<double> Values()
{
    std::vector<double> v;
    for (int e = -15; e <= 10; ++e)
        for (double m : {1.0, 1.2345678, 4.7, 9.99})
            v.push_back((e % 2 ? -1 : 1) * m * std::pow(10.0, e));
    return v;
}

void BM_Printf(benchmark::State& state)
{
    const auto values = Values();
    char buf[64];
    for (auto _ : state)
        for (double x : values)
        {
            // The longest output, such as 99900000000.000000000, has 21 characters, so it fits buf
            // untruncated.
            std::snprintf(buf, sizeof buf, "%.9f", x);
            benchmark::DoNotOptimize(buf);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_Printf);

void BM_FormatSIValue(benchmark::State& state)
{
    const auto values = Values();
    // Kept outside the loop so that their storage can be reused between calls.
    std::string prefix;
    std::string text;
    for (auto _ : state)
        for (double x : values)
        {
            FormatSIValue(x, prefix, text);
            benchmark::DoNotOptimize(text.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_FormatSIValue);

void BM_ParseSIValue(benchmark::State& state)
{
    std::vector<std::string> texts;
    // The texts are made before the timing loop, so only parsing is measured; the prefix is
    // dropped.
    for (double x : Values())
    {
        std::string prefix;
        std::string text;
        FormatSIValue(x, prefix, text);
        texts.push_back(text);
    }
    for (auto _ : state)
        for (const std::string& t : texts)
            benchmark::DoNotOptimize(ParseSIValue(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_ParseSIValue);

void BM_NiceStepTable(benchmark::State& state)
{
    double x = 1e6;
    for (auto _ : state)
    {
        // Each result is the next call's argument, which makes the calls depend on each other; a
        // result above 1e10 restarts at 1e6.
        x = NiceStep(0, x, 1, 5);
        if (x > 1e10)
            x = 1e6;
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NiceStepTable);
} // namespace

BENCHMARK_MAIN();
