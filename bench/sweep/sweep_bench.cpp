// The sweep pipeline from raw receiver blocks to formatted traces: ratio,
// full two-port correction, trace filling, format, smoothing and limit
// test, block by block as the channel sweep runs it, for 1, 4 and 16 traces
// at 201, 1601 and 20001 points. The raw blocks come from the simulator's
// model in this process, so the link is not what is timed. Points per
// second count sweep points (all traces of a point together).
//
// BM_SweepUncalibrated is the path a sweep against the instrument takes
// before any user calibration: the factory error terms (the factory
// correction on, as with loaded factory data) and the level corrections of
// the factory's level tables, as the simulator supplies them (its level
// tables correct nothing, but the corrections run). With records:1 each
// block starts from the instrument's point records, as a read delivers
// them, spread into the raw arrays as the sweep spreads them; records:0
// starts from raw arrays already filled.
//
// Yardstick in the same run: the four-parameter correction alone over the
// same points.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <complex>
#include <memory>
#include <vector>

#include "bench/sweepbench.h"
#include "calibration/calset.h"
#include "core/globals.h"
#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/utils.h"
#include "engine/channelsweep.h"
#include "engine/correctiondispatch.h"
#include "engine/enginestate.h"
#include "engine/rawacquisition.h"
#include "engine/sweepportplan.h"
#include "engine/sweepstate.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/channelfactorydata.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "platform/lebytes.h"
#include "sim/devicemodel.h"
#include "sim/factorycal.h"

namespace
{

using namespace sweepbench;

std::unique_ptr<Bench> MakeBench(int points, int traces)
{
    std::unique_ptr<Bench> b = MakeChannel(points, traces);
    CChannel& ch = *b->channel;
    const char* parameters[4] = {"S21", "S11", "S12", "S22"};
    const char* formats[4] = {"Log Mag", "Phase", "Smith(Log)", "Group Delay"};
    for (int t = 0; t < traces; ++t)
    {
        CTrace* trace = ch.GetTrace(t);
        trace->SetParameterName(parameters[t % 4]);
        trace->SetFormat(traces == 1 ? "Log Mag" : formats[(t / 4) % 4]);
        trace->SetSmoothingOn(true);
        trace->SetSmoothingAperture(2.0);
        trace->AddLimitSegment({1, 0.5e9, 1.5e9, 10.0, 10.0});
        trace->SetLimitTestOn(1);
        trace->BuildLimitArrays(ch.GetStimulusArray(), points);
    }
    // A full two-port calibration of ports 1 and 2 from the model's boxes.
    InstallPairCalibration(*b);
    // The raw readings of both sources, as a read would leave them.
    FillRawReadings(*b, 2);
    BuildSweepParameterList(ch);
    return b;
}

// One sweep's processing: per block the pair's correction and the fill.
void ProcessSweep(Bench& b)
{
    CChannel& ch = *b.channel;
    for (auto& row : MeasuredSParamFlags)
        std::fill(std::begin(row), std::end(row), 0);
    std::fill(ch.TraceCompleteFlags(), ch.TraceCompleteFlags() + CChannel::kMaxTraces, 0);
    // The store of the corrected values, chosen as the channel sweep chooses it.
    const CorrectedStorageScope storage(BlockLocalCorrectionSafe(ch));
    for (int first = 0; first < b.points; first += b.block)
    {
        const int n = std::min(b.block, b.points - first);
        ch.SetPointRange(first, first + n, {1, 2});
        ApplyTrlCorrection(ch);
    }
}

// The factory calibration the simulated instrument carries, as the program
// holds it: per port the open, short and load readings and per path the thru
// readings, in magnitude and phase (degrees), on a 401-point factory grid.
ChannelFactoryData SimulatorFactoryData(const sim::CDeviceModel& model)
{
    constexpr int kGridPoints = 401;
    ChannelFactoryData data;
    for (int i = 0; i < kGridPoints; ++i)
        data.grid.push_back(1e6 + (8.5e9 - 1e6) * i / (kGridPoints - 1));
    data.tableFrequencies = data.grid;
    const sim::FactoryStandards standards = sim::DefaultFactoryStandards();
    const uint64_t n = data.grid.size();
    auto magPhase = [](CD z) { return CD(std::abs(z), std::arg(z) * 180.0 / 3.14159265358979323846); };
    for (int p = 0; p < 4; ++p)
        for (uint64_t i = 0; i < n; ++i)
        {
            const uint64_t v = (uint64_t(p) * n + i) * 3;
            data.termA[size_t(p)].push_back(magPhase(sim::FactoryAreaValue(model, standards, data.grid, v)));
            data.termB[size_t(p)].push_back(magPhase(sim::FactoryAreaValue(model, standards, data.grid, v + 1)));
            data.termC[size_t(p)].push_back(magPhase(sim::FactoryAreaValue(model, standards, data.grid, v + 2)));
        }
    // Paths 0 and 1 are the thru of ports 1 and 2, both directions.
    for (int direction = 0; direction < 2; ++direction)
        for (uint64_t i = 0; i < n; ++i)
            data.path[size_t(direction)].push_back(
                magPhase(sim::FactoryAreaValue(model, standards, data.grid, 12 * n + 2 * i + uint64_t(direction))));
    for (int i = 0; i < 3; ++i)
    {
        data.standards[size_t(i)].type = i;
        data.standards[size_t(i)].offsetZ0 = 50.0;
    }
    return data;
}

// The simulator's level tables: 401 points that correct nothing.
void LoadSimulatorLevelTables()
{
    PowerRecoupTablesRecord& t = PowerRecoupTables();
    t = PowerRecoupTablesRecord{};
    t.RecoupPoints = 401;
    t.ArPoints = 401;
    for (int i = 0; i < 401; ++i)
        t.Frequency[size_t(i)] = t.ArFrequency[size_t(i)] = 1e6 + (8.5e9 - 1e6) * i / 400;
    g_PowerRecoup = 1;
    PowerRecoupLoaded = 1;
    ArRecoupLoaded = 1;
}

struct UncalibratedBench
{
    std::unique_ptr<Bench> bench;
    ChannelFactoryData factory;
    // Per source port 1 and 2: the sweep's long point records.
    std::vector<uint8_t> records[2];
};

// The readings of the model as the instrument sends them: long records of
// (reference, test) per port, integers at the simulator's reading scale.
std::vector<uint8_t> PointRecords(Bench& b, int source)
{
    const uint32_t size = PointRecordSize(PointRecordFormat::Long);
    std::vector<uint8_t> out(size_t(b.points) * size);
    const double* f = b.channel->GetStimulusArray();
    auto put = [](uint8_t* p, double part) { le::PutI32(p, int32_t(std::lround(part * kScale))); };
    for (int i = 0; i < b.points; ++i)
    {
        const sim::ReceiverWaves w = b.model.Measure(f[i], source);
        uint8_t* record = out.data() + size_t(i) * size;
        for (int k = 0; k < 4; ++k)
        {
            put(record + 16 * k, w.a[size_t(k)].real());
            put(record + 16 * k + 4, w.a[size_t(k)].imag());
            put(record + 16 * k + 8, w.b[size_t(k)].real());
            put(record + 16 * k + 12, w.b[size_t(k)].imag());
        }
    }
    return out;
}

std::unique_ptr<UncalibratedBench> MakeUncalibratedBench(int points, int traces)
{
    auto u = std::make_unique<UncalibratedBench>();
    u->bench = MakeChannel(points, traces);
    CChannel& ch = *u->bench->channel;
    const char* parameters[4] = {"S21", "S11", "S12", "S22"};
    for (int t = 0; t < traces; ++t)
        ch.GetTrace(t)->SetParameterName(parameters[t % 4]);
    LoadSimulatorLevelTables();
    u->factory = SimulatorFactoryData(u->bench->model);
    ch.SetFactoryData(&u->factory);
    ch.ApplyStimulus();
    // The level corrections find each point between two frequencies of the
    // level tables by the channel's factory brackets, which the sweep copies
    // as it starts.
    ch.CopyFactoryBracketTable(StimulusBrackets);
    EngineState().rfOutputSetting = 1; // the source is on, so the readings are corrected
    FillRawReadings(*u->bench, 2);
    for (int s = 1; s <= 2; ++s)
        u->records[s - 1] = PointRecords(*u->bench, s);
    BuildSweepParameterList(ch);
    // The parameters the general path corrects, as the channel sweep lists them.
    ch.GetCorrectedParams() = SweepParameterList;
    return u;
}

// One sweep's processing: per source, per block (its records spread first
// when `records`) the correction and the fill.
void ProcessUncalibratedSweep(UncalibratedBench& u, bool records)
{
    Bench& b = *u.bench;
    CChannel& ch = *b.channel;
    for (auto& row : MeasuredSParamFlags)
        std::fill(std::begin(row), std::end(row), 0);
    std::fill(ch.TraceCompleteFlags(), ch.TraceCompleteFlags() + CChannel::kMaxTraces, 0);
    const CorrectedStorageScope storage(BlockLocalCorrectionSafe(ch));
    const uint32_t size = PointRecordSize(PointRecordFormat::Long);
    const RawBlockTarget target = ChannelRawBlockTarget(&ch);
    const int ifBandwidthIndex = ch.GetSweepParameters()->GetIfBandwidthIndex();
    for (int source = 1; source <= 2; ++source)
        for (int first = 0; first < b.points; first += b.block)
        {
            const int n = std::min(b.block, b.points - first);
            if (records)
                SpreadPointRecords(u.records[source - 1].data() + size_t(first) * size, PointRecordFormat::Long,
                                   target, source - 1, first, n, ifBandwidthIndex);
            ch.SetPointRange(first, first + n, {source, source});
            ApplyChannelCorrection(ch);
        }
}

void BM_SweepUncalibrated(benchmark::State& state)
{
    const int points = int(state.range(0));
    const int traces = int(state.range(1));
    const bool records = state.range(2) != 0;
    std::unique_ptr<UncalibratedBench> u = MakeUncalibratedBench(points, traces);
    const int factoryValid = g_FactoryValid;
    g_FactoryValid = 1; // factory data loaded: the factory correction runs
    ProcessUncalibratedSweep(*u, records);
    for (auto _ : state)
    {
        ProcessUncalibratedSweep(*u, records);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
    g_FactoryValid = factoryValid;
    PowerRecoupTables() = PowerRecoupTablesRecord{};
    PowerRecoupLoaded = ArRecoupLoaded = 0;
    g_PowerRecoup = 0;
    EngineState().rfOutputSetting = 0;
    std::fill(std::begin(StimulusBrackets), std::end(StimulusBrackets), std::pair<int, int>{});
}
BENCHMARK(BM_SweepUncalibrated)
    ->ArgNames({"points", "traces", "records"})
    ->ArgsProduct({{1601, 20001}, {4}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_SweepPipeline(benchmark::State& state)
{
    const int points = int(state.range(0));
    const int traces = int(state.range(1));
    std::unique_ptr<Bench> b = MakeBench(points, traces);
    // The first sweep touches the trace arrays' pages for the first time;
    // the timed sweeps are the ones that follow, as a running channel makes.
    ProcessSweep(*b);
    for (auto _ : state)
    {
        ProcessSweep(*b);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["ns_per_point"] = benchmark::Counter(
        double(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweepPipeline)->ArgsProduct({{201, 1601, 20001}, {1, 4, 16}})->Unit(benchmark::kMicrosecond);

// Yardstick: the four-parameter two-port correction alone.
void BM_TwoPortCorrectionAlone(benchmark::State& state)
{
    const int points = int(state.range(0));
    std::unique_ptr<Bench> b = MakeBench(points, 1);
    std::vector<CD> terms(size_t(points) * 12);
    std::vector<CD> raw(size_t(points) * 4);
    for (int i = 0; i < points; ++i)
    {
        b->channel->GetCalTermsLocked(0, nullptr, 0, &terms[size_t(i) * 12], i);
        for (int w = 0; w < 4; ++w)
            raw[size_t(i) * 4 + w] = CD(0.1 * w + 0.2, 0.05 * i / points);
    }
    std::vector<CD> out(size_t(points) * 4);
    const CErrCorr& math = *g_pErrCorr;
    for (auto _ : state)
    {
        for (int i = 0; i < points; ++i)
            math.TFullTwoPortCorrectAll(&raw[size_t(i) * 4], &terms[size_t(i) * 12], &out[size_t(i) * 4]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_TwoPortCorrectionAlone)->Arg(20001)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
