// The channel model's cost: resident memory of default channels with four
// traces, the stimulus rebuild and a full trace reformat at 20001 points.
// Each figure stands beside a yardstick measured the same way in the same run.

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "tests/fullinstrument.h"

namespace
{

constexpr int kPoints = 20001;

// Resident and mapped size of the process, MiB.
std::pair<double, double> MemoryMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            pages = resident = 0;
        std::fclose(f);
    }
    const double page = double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return {double(resident) * page, double(pages) * page};
}

double ResidentMegabytes()
{
    return MemoryMegabytes().first;
}

std::unique_ptr<CChannel> DefaultChannel(int index)
{
    auto ch = std::make_unique<CChannel>(index);
    ch->ApplyStimulus();
    ch->InitGraphsAndTraces();
    ch->SetTraceCount(4);
    return ch;
}

// Resident memory added by n default channels with four traces each.
void BM_ChannelResidentMemory(benchmark::State& state)
{
    fullinstrument::SetUp();
    const int n = int(state.range(0));
    double added = 0, mapped = 0;
    for (auto _ : state)
    {
        const auto before = MemoryMegabytes();
        std::vector<std::unique_ptr<CChannel>> channels;
        for (int i = 0; i < n; ++i)
            channels.push_back(DefaultChannel(i));
        const auto after = MemoryMegabytes();
        added = after.first - before.first;
        mapped = after.second - before.second;
        benchmark::DoNotOptimize(channels.data());
    }
    // Mapped is what the arrays reserve; resident what a default channel has touched.
    state.counters["resident_MB"] = added;
    state.counters["resident_MB_per_channel"] = added / n;
    state.counters["mapped_MB"] = mapped;
}
BENCHMARK(BM_ChannelResidentMemory)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

// Yardstick: the same measurement over 16 MiB of fresh memory written in full.
void BM_YardstickResidentMemory(benchmark::State& state)
{
    constexpr size_t kBytes = 16u << 20;
    double added = 0;
    for (auto _ : state)
    {
        const double before = ResidentMegabytes();
        void* block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
        {
            state.SkipWithError("no memory");
            break;
        }
        std::memset(block, 1, kBytes);
        added = ResidentMegabytes() - before;
        ::munmap(block, kBytes);
    }
    state.counters["resident_MB"] = added;
}
BENCHMARK(BM_YardstickResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ApplyStimulus(benchmark::State& state)
{
    fullinstrument::SetUp();
    auto ch = DefaultChannel(0);
    ch->SetSweepPoints(kPoints, false);
    for (auto _ : state)
    {
        ch->ApplyStimulus();
        benchmark::DoNotOptimize(ch->GetStimulusArray()[kPoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ApplyStimulus);

// Yardstick: a plain linear fill of 20001 doubles.
void BM_YardstickLinearFill(benchmark::State& state)
{
    std::vector<double> x(kPoints);
    const double x0 = 1e6, step = (8.5e9 - 1e6) / (kPoints - 1);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
            x[size_t(i)] = x0 + i * step;
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_YardstickLinearFill);

// A full reformat of one trace: its points converted into display values
// by the trace's converter and stored under the trace-data lock.
void BM_TraceReformat(benchmark::State& state)
{
    fullinstrument::SetUp();
    auto ch = DefaultChannel(0);
    CTrace& trace = *ch->GetTrace(0);
    for (int i = 0; i < kPoints; ++i)
        trace.SetInputPoint(i, std::polar(0.5 + 0.4 * std::sin(i * 1e-3), i * 0.01));
    const CErrCorr math;
    const TraceFormat format = TraceFormat(state.range(0));
    std::vector<std::complex<double>> in, out(kPoints);
    for (auto _ : state)
    {
        {
            std::lock_guard lock(TraceDataCritSect);
            const std::complex<double>* data = trace.GetComplexData();
            in.assign(data, data + kPoints);
        }
        trace.GetFormatConverter().ConvertToFormat(&math, in.data(), in.size(), out.data(), format, 1e6);
        std::lock_guard lock(TraceDataCritSect);
        for (int i = 0; i < kPoints; ++i)
            trace.SetFormattedPoint(i, out[size_t(i)].real());
        benchmark::DoNotOptimize(trace.GetFormattedData()[kPoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TraceReformat)->Arg(0)->Arg(2)->ArgName("format");

// The Phase format along the trace's own chain, as the program reformats a
// trace: the current data, the corrected points read where they are, the
// converter's phases with the phase offset added as they are stored.
void BM_TraceReformatPhaseChain(benchmark::State& state)
{
    fullinstrument::SetUp();
    auto ch = DefaultChannel(0);
    CTrace& trace = *ch->GetTrace(0);
    trace.SetPointCount(kPoints);
    trace.SetFormat("Phase");
    std::vector<double> stimulus(kPoints);
    for (int i = 0; i < kPoints; ++i)
    {
        stimulus[size_t(i)] = 1e6 + i * 1e5;
        trace.SetCorrectedPoint(i, std::polar(0.5 + 0.4 * std::sin(i * 1e-3), i * 0.01));
    }
    const CErrCorr math;
    for (auto _ : state)
    {
        trace.ReformatTrace(&math, stimulus.data());
        benchmark::DoNotOptimize(trace.GetFormattedData()[kPoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TraceReformatPhaseChain);

// Yardstick: 20 log10 |z| over the same points, straight from one array to another.
void BM_YardstickLogMagnitude(benchmark::State& state)
{
    std::vector<std::complex<double>> in(kPoints);
    for (int i = 0; i < kPoints; ++i)
        in[size_t(i)] = std::polar(0.5 + 0.4 * std::sin(i * 1e-3), i * 0.01);
    std::vector<double> out(kPoints);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
            out[size_t(i)] = 20.0 * std::log10(std::abs(in[size_t(i)]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_YardstickLogMagnitude);

} // namespace

BENCHMARK_MAIN();
