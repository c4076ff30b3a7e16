// A data query as a client sends it: CALC1:DATA:SDAT? on a 20001-point
// trace decoded, executed and sent as a REAL64 and a REAL32 block and as
// ASCII, beside copying the block's payload once (the yardstick, same
// run). Then the same query through the TCP server to a client on loopback
// at 201, 1601 and 20001 points, beside a plain socket server sending the
// same bytes and beside the reply formatter alone.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "model/channel.h"
#include "bench/scpi/loopbackclient.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/transport/tcpserver.h"
#include "tests/remote/scpiprogramregistry.h"
#include "tests/remote/scpirecordinghost.h"

namespace
{
constexpr int kPoints = 20001;

// The recording test host with one channel of recognisable data.
class BenchHost : public CTestHost
{
  public:
    explicit BenchHost(int points = kPoints)
    {
        MakeChannels(1);
        CChannel& channel = *models[0];
        channel.SetSweepPoints(points, true);
        std::lock_guard lock(TraceDataCritSect);
        std::complex<double>* data = channel.GetTrace(0)->GetComplexData();
        for (int i = 0; i < points; ++i)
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
    ScpiProgramRegistry registry;
    for (auto _ : state)
        ScpiExecuteTcpMessage(registry, "CALC1:DATA:SDAT?");
    state.SetBytesProcessed(static_cast<std::int64_t>(f.sent));
    state.counters["points/s"] =
        benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}

void BM_SdatQueryReal64(benchmark::State& state)
{
    Query(state, kScpiFormatReal);
}
BENCHMARK(BM_SdatQueryReal64);

void BM_SdatQueryReal32(benchmark::State& state)
{
    Query(state, kScpiFormatReal32);
}
BENCHMARK(BM_SdatQueryReal32);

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

// Sends the query and reads one whole reply: a definite-length block with
// its line feed, or text up to the line feed. Returns the bytes read, 0 on
// failure.
std::size_t AskReply(int s, std::vector<char>& buffer)
{
    static const char query[] = "CALC1:DATA:SDAT?\n";
    if (send(s, query, sizeof query - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof query - 1))
        return 0;
    std::size_t got = 0;
    std::size_t want = 0; // whole reply length once known
    for (;;)
    {
        if (got == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t n = recv(s, buffer.data() + got, buffer.size() - got, 0);
        if (n <= 0)
            return 0;
        got += static_cast<std::size_t>(n);
        if (want == 0 && buffer[0] == '#' && got >= 2)
        {
            const std::size_t digits = static_cast<std::size_t>(buffer[1] - '0');
            if (got >= 2 + digits)
                want = 2 + digits +
                       std::strtoul(std::string(buffer.data() + 2, digits).c_str(), nullptr, 10) + 1;
        }
        if (want ? got >= want : (buffer[0] != '#' && buffer[got - 1] == '\n'))
            return got;
    }
}

// The reply the analyzer gives to the query on a trace of `points` points,
// taken from its reply sink.
std::string AnalyzerReply(int points, int format)
{
    std::string reply;
    BenchHost host(points);
    ScpiSetHost(&host);
    ScpiDataFormat = format;
    RemoteModeFlag = 1;
    ScpiSetReplySink(kScpiSourceTcp, [&reply](const char* b, std::size_t n) { reply.append(b, n); });
    ScpiProgramRegistry registry;
    ScpiExecuteTcpMessage(registry, "CALC1:DATA:SDAT?");
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
    ScpiSetHost(nullptr);
    ScpiDataFormat = kScpiFormatAscii;
    return reply;
}

// The real server with the host's trace of `points` points. Its first
// reply must be the bytes the plain server sends, so that both are timed
// on the same bytes and the same client.
void SdatOverTcp(benchmark::State& state, int format)
{
    const int points = static_cast<int>(state.range(0));
    const std::string expected = AnalyzerReply(points, format);
    BenchHost host(points);
    ScpiSetHost(&host);
    ScpiDataFormat = format;
    RemoteModeFlag = 1;
    ScpiProgramRegistry registry;
    CTcpServer server(registry);
    if (!server.Listen(0, "127.0.0.1"))
    {
        state.SkipWithError("listen failed");
        ScpiSetHost(nullptr);
        return;
    }
    const int s = ConnectLoopback(server.Port());
    std::vector<char> buffer(1 << 16);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const std::size_t n = AskReply(s, buffer);
        if (n == 0)
        {
            state.SkipWithError("no reply");
            break;
        }
        if (bytes == 0 && std::string_view(buffer.data(), n) != expected)
        {
            state.SkipWithError("the server's reply differs from the plain server's");
            break;
        }
        bytes += n;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    close(s);
    server.Stop();
    ScpiSetHost(nullptr);
    ScpiDataFormat = kScpiFormatAscii;
}

// Yardstick: a plain socket server (TCP_NODELAY, the system's buffers)
// answering each line with the reply the analyzer gives, made beforehand.
void PlainServer(benchmark::State& state, int format)
{
    const std::string reply = AnalyzerReply(static_cast<int>(state.range(0)), format);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 1);
    std::thread server(
        [listener, &reply]
        {
            const int c = accept(listener, nullptr, nullptr);
            const int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char b[256];
            while (recv(c, b, sizeof b, 0) > 0)
                for (std::size_t sent = 0; sent < reply.size();)
                {
                    const ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += static_cast<std::size_t>(n);
                }
            close(c);
        });
    const int s = ConnectLoopback(ntohs(a.sin_port));
    std::vector<char> buffer(1 << 16);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes += AskReply(s, buffer);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    close(s);
    server.join();
    close(listener);
}

void BM_TcpSdatReal64(benchmark::State& state)
{
    SdatOverTcp(state, kScpiFormatReal);
}
void BM_PlainServerReal64Yardstick(benchmark::State& state)
{
    PlainServer(state, kScpiFormatReal);
}
void BM_TcpSdatReal32(benchmark::State& state)
{
    SdatOverTcp(state, kScpiFormatReal32);
}
void BM_PlainServerReal32Yardstick(benchmark::State& state)
{
    PlainServer(state, kScpiFormatReal32);
}
void BM_TcpSdatAscii(benchmark::State& state)
{
    SdatOverTcp(state, kScpiFormatAscii);
}

// Yardstick for ASCII: the reply formatter alone on the same trace.
void BM_AsciiFormatterYardstick(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    BenchHost host(points);
    ScpiSetHost(&host);
    std::vector<std::complex<double>> trace(static_cast<std::size_t>(points));
    {
        std::lock_guard lock(TraceDataCritSect);
        std::memcpy(trace.data(), host.models[0]->GetTrace(0)->GetComplexData(),
                    trace.size() * sizeof trace[0]);
    }
    const std::complex<double>* arrays[] = {trace.data()};
    std::string reply;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        ScpiFormatTraceData(1, arrays, points, reply, kScpiFormatAscii);
        bytes += reply.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    ScpiSetHost(nullptr);
}

#define POINT_COUNTS Arg(201)->Arg(1601)->Arg(20001)->UseRealTime()
BENCHMARK(BM_TcpSdatReal64)->POINT_COUNTS;
BENCHMARK(BM_PlainServerReal64Yardstick)->POINT_COUNTS;
BENCHMARK(BM_TcpSdatReal32)->POINT_COUNTS;
BENCHMARK(BM_PlainServerReal32Yardstick)->POINT_COUNTS;
BENCHMARK(BM_TcpSdatAscii)->POINT_COUNTS;
BENCHMARK(BM_AsciiFormatterYardstick)->POINT_COUNTS;
} // namespace

BENCHMARK_MAIN();
