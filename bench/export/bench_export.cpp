// Cost of the data exports at 20001 points: a 4-port Touchstone file in
// dB-angle (16 conversions and 32 numbers per point) and a CSV file of one
// trace, each beside a yardstick measured the same way in the same run:
// formatting the same count of numbers with snprintf into memory and writing
// that many bytes with stdio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/crcfile.h"
#include "core/settings.h"
#include "formats/csvexport.h"
#include "formats/touchstone.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "tests/fullinstrument.h"

namespace
{
// Sizes the sweep, bounds the fill and formatting loops and scales the item counts, so the exports
// and their yardsticks all report points per second and can be compared directly.
constexpr int kPoints = 20001;

// The process id keeps two runs at the same time from writing to each other's files.
std::string TempPath(const char* name)
{
    return "/tmp/orvix-bench-" + std::to_string(::getpid()) + "-" + name;
}

std::unique_ptr<CChannel> Channel()
{
    fullinstrument::SetUp();
    auto ch = std::make_unique<CChannel>(0);
    ch->ApplyStimulus();
    ch->InitGraphsAndTraces();
    ch->SetSweepPoints(kPoints, true);
    // Magnitudes run from 0.01 (k = 0, p = 0) to 0.36 (k = 15, p = 20000: 0.16 + 0.2). None is
    // zero, so every dB value is finite, starting at -40 dB.
    for (int k = 0; k < 16; ++k)
        for (int p = 0; p < kPoints; ++p)
            ch->GetSParamArray(k)[p] = std::polar(0.01 * (k + 1) + 1e-5 * p, 0.001 * p - k);
    return ch;
}

void BM_Touchstone4PortDb(benchmark::State& state)
{
    auto ch = Channel();
    SnpContext ctx;
    // The context borrows the channel, so ch must stay alive until the last write.
    ctx.channel = ch.get();
    ctx.format = SnpFormat::DbAngle;
    const std::string path = TempPath("t.s4p");
    for (auto _ : state)
    {
        CCrcFile file(true, path);
        file.Open();
        WriteTouchstone4Port(file, ctx);
        benchmark::DoNotOptimize(file.Close());
    }
    // Passes reuse one path, and the file is removed after the loop so that deletion is not timed.
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Touchstone4PortDb)->Unit(benchmark::kMillisecond);

void BM_Yardstick_Format33NumbersPerPoint(benchmark::State& state)
{
    const std::string path = TempPath("y.txt");
    for (auto _ : state)
    {
        std::string text;
        char buf[32];
        for (int p = 0; p < kPoints; ++p)
        {
            // 33 is the frequency plus 16 parameters of two numbers each. Each number takes 19
            // characters, so a row is 33 * 19 + 2 = 629 bytes and the whole text about 12.6 MB.
            for (int k = 0; k < 33; ++k)
            {
                std::snprintf(buf, sizeof buf, " %+-.11E", 1e-3 * p + k);
                text += buf;
            }
            text += "\r\n";
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Yardstick_Format33NumbersPerPoint)->Unit(benchmark::kMillisecond);

void BM_CsvSmithRjx(benchmark::State& state)
{
    auto ch = Channel();
    CTrace* trace = ch->GetTrace(0);
    trace->SetFormat("Smith(R+jX)");
    // Fills both display arrays directly, without a reformat: the first rises from 0.3 to 0.5, the
    // second stays at -0.2.
    for (int p = 0; p < kPoints; ++p)
    {
        trace->GetFormattedData()[p] = 0.3 + 1e-5 * p;
        trace->GetFormattedData2()[p] = -0.2;
    }
    CsvContext ctx;
    ctx.channel = ch.get();
    const std::string path = TempPath("t.csv");
    for (auto _ : state)
    {
        CCrcFile file(true, path);
        file.Open();
        WriteCsv(file, ctx);
        benchmark::DoNotOptimize(file.Close());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CsvSmithRjx)->Unit(benchmark::kMillisecond);

void BM_Yardstick_Format3NumbersPerPoint(benchmark::State& state)
{
    const std::string path = TempPath("y3.txt");
    for (auto _ : state)
    {
        std::string text;
        char buf[96];
        for (int p = 0; p < kPoints; ++p)
        {
            // The stimulus and two values make a row of 17 + 2 + 18 + 2 + 18 + 2 = 59 characters,
            // which fits buf with its terminator.
            std::snprintf(buf, sizeof buf, "%.11E, %+-.11E, %+-.11E\r\n", 1e6 * p, 0.5 * p, -0.25 * p);
            text += buf;
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Yardstick_Format3NumbersPerPoint)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
