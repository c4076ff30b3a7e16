// A data query as a client sends it: CALC1:DATA:SDAT? on a 20001-point
// trace decoded, executed and sent as a REAL64 block and as ASCII, beside
// copying the block's payload once (the yardstick, same run).

#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/services/globals.h"
#include "model/graphdlgcontainer.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "tests/remote/scpirecordinghost.h"

namespace
{
constexpr int kPoints = 20001;

// The recording test host with one channel of recognisable data.
class BenchHost : public CTestHost
{
  public:
    BenchHost()
    {
        MakeChannels(1);
        CGraphDlgContainer& channel = *models[0];
        channel.SetSweepPoints(kPoints, true);
        std::lock_guard lock(TraceDataCritSect);
        std::complex<double>* data = channel.GetTrace(0)->GetComplexData();
        for (int i = 0; i < kPoints; ++i)
            data[i] = std::polar(0.5 + i * 1e-5, i * 0.001);
    }
};

struct Fixture
{
    explicit Fixture(int format)
    {
        ScpiSetHost(&host);
        ScpiDataFormat = format;
        ScpiSetReplySink(kScpiSourceTcp, [this](const char*, std::size_t n) { sent += n; });
    }
    ~Fixture()
    {
        ScpiSetReplySink(kScpiSourceTcp, nullptr);
        ScpiSetHost(nullptr);
        ScpiDataFormat = kScpiFormatAscii;
    }
    BenchHost host;
    std::size_t sent = 0;
};

void Query(benchmark::State& state, int format)
{
    Fixture f(format);
    for (auto _ : state)
        ScpiExecuteTcpMessage("CALC1:DATA:SDAT?");
    state.SetBytesProcessed(static_cast<std::int64_t>(f.sent));
    state.counters["points/s"] =
        benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}

void BM_SdatQueryReal64(benchmark::State& state)
{
    Query(state, kScpiFormatReal);
}
BENCHMARK(BM_SdatQueryReal64);

void BM_SdatQueryAscii(benchmark::State& state)
{
    Query(state, kScpiFormatAscii);
}
BENCHMARK(BM_SdatQueryAscii);

void BM_BlockMemcpyYardstick(benchmark::State& state)
{
    std::vector<char> from(kPoints * 16), to(kPoints * 16);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
    state.counters["points/s"] =
        benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockMemcpyYardstick);
} // namespace

BENCHMARK_MAIN();
