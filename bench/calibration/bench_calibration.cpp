// Calibration work that scales with the points: "Done" of a full two-port
// calibration (the set, the stored standards and the pair's term table) and
// a 12-term set with stored terms written to and read from a data file.
// Yardsticks timed in the same run: the error-term computation alone over
// the same points, and copying the set's bytes in memory.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/fullinstrument.h"
#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/calset.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/settings.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

namespace
{
using CF = std::complex<float>;

// The kit standards a full two-port calibration of pair 1-2 uses, chosen as
// the calibration steps choose them (the kit's first open, short, load and
// thru) for both ports and both directions of the thru.
StandardIndexTable PairTable(const CCalKit& kit)
{
    StandardIndexTable table{};
    for (int port = 0; port < 2; ++port)
    {
        table[size_t(3 * port + 0)] = kit.FindStandardOfType(CCalKit::kTypeOpen);
        table[size_t(3 * port + 1)] = kit.FindStandardOfType(CCalKit::kTypeShort);
        table[size_t(3 * port + 2)] = kit.FindStandardOfType(CCalKit::kTypeLoad);
    }
    table[12] = table[13] = kit.FindStandardOfType(CCalKit::kTypeThru);
    return table;
}

// The kit both benchmarks calibrate with: one with distinct open, short,
// load and thru models.
constexpr int kBenchKit = 10;

CF Reading(int k, int i)
{
    return std::polar(0.2f + 0.05f * float(k), 0.001f * float(i) + float(k));
}

// A channel whose measured standards of pair 1-2 are all in place.
void Measured(CChannel& ch, int n)
{
    for (int i = 0; i < n; ++i)
    {
        for (int p : {0, 1})
        {
            ch.SetCollectedOpenPoint(p, i, Reading(0 + 3 * p, i));
            ch.SetCollectedShortPoint(p, i, Reading(1 + 3 * p, i));
            ch.SetCollectedLoadPoint(p, i, Reading(2 + 3 * p, i));
        }
        for (int path : {0, 1})
        {
            ch.SetCollectedThruTransmissionPoint(path, i, Reading(6 + path, i));
            ch.SetCollectedThruReflectionPoint(path, i, Reading(8 + path, i));
        }
    }
    for (int p : {0, 1})
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, p, 1);
    ch.SetStandardMeasured(4, 0, 1);
    ch.SetStandardMeasured(4, 1, 1);
}

void FinishTwoPortCalOf(benchmark::State& state, bool unknownThru)
{
    fullinstrument::SetUp();
    const int n = int(state.range(0));
    CChannel ch(0);
    ch.SetStimulusAll(10e6, 6e9, 3.005e9, 5.99e9);
    ch.SetSweepPoints(n, true);
    CCalKit kit = CCalKitFile::DefaultKit(kBenchKit);
    // A thru of unknown delay: Done estimates it, and checks first that the
    // estimate can be the thru's.
    if (unknownThru)
        kit.SetStandardType(kit.FindStandardOfType(CCalKit::kTypeThru), CCalKit::kTypeUnknownThru);
    const StandardIndexTable table = PairTable(kit);
    for (int entry = 0; entry < int(table.size()); ++entry)
        ch.SetStandardIndexEntry(entry, table[size_t(entry)]);
    for (auto _ : state)
    {
        state.PauseTiming();
        Measured(ch, n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FinishTwoPortCal(ch, kit));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_FinishTwoPortCal(benchmark::State& state)
{
    FinishTwoPortCalOf(state, false);
}

void BM_FinishTwoPortCalUnknownThru(benchmark::State& state)
{
    FinishTwoPortCalOf(state, true);
}

void BM_TwoPortTermsAlone(benchmark::State& state)
{
    const int n = int(state.range(0));
    CCalSet set;
    set.Init(12, 1, 0);
    const CCalKit kit = CCalKitFile::DefaultKit(kBenchKit);
    set.LoadStandards(kit, PairTable(kit), 1, 2, 0);
    CErrCorr math(*g_pErrCorr);
    std::complex<double> readings[12], terms[12];
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < 12; ++k)
                readings[k] = std::complex<double>(Reading(k, i));
            math.TGetFullTwoPortCalError(set.GetStandards(), 10e6 + i * 1e5, readings, terms, true, 1);
            benchmark::DoNotOptimize(terms);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

std::string TempFile()
{
    return (std::filesystem::temp_directory_path() / ("orvix-bench-calset-" + std::to_string(::getpid())))
        .string();
}

void BM_CalSetFileRoundTrip(benchmark::State& state)
{
    const int n = int(state.range(0));
    CCalSet set;
    set.Init(12, n, 1);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 12; ++k)
            set.SetPointTerm(k, i, Reading(k, i));
    const std::string path = TempFile();
    CCalSet back;
    back.Init(12, n, 1);
    for (auto _ : state)
    {
        {
            CCrcFile file(true, path);
            file.Open();
            set.WriteToFile(file, true);
            file.Flush();
            file.Close();
        }
        CCrcFile file(false, path);
        file.Open();
        file.Load();
        benchmark::DoNotOptimize(back.ReadFromFile(file, true));
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_CopySetBytes(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * (12 * 8 + 8);
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_FinishTwoPortCal)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishTwoPortCalUnknownThru)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPortTermsAlone)->Arg(201)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalSetFileRoundTrip)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySetBytes)->Arg(1601)->Arg(20001)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
