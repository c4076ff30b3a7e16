// Remote control speed: *IDN? round trips over TCP and VXI-11 on loopback,
// and the reply formatter on a 20001-point trace in REAL64 and ASCII. Each
// has a yardstick timed in the same run: a bare TCP echo, an RPC null call,
// memcpy of the block and the C library's number printing.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <complex>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/scpi/loopbackclient.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpireply.h"
#include "remote/transport/tcpserver.h"
#include "remote/transport/vxi11xdr.h"
#include "remote/transport/vxibridge.h"
#include "tests/remote/scpiprogramregistry.h"

namespace
{
// In REAL64 a complex point takes 16 bytes, so a trace of this length carries 20001 * 16 = 320016
// bytes of payload, the amount the memcpy yardstick copies.
constexpr int kPoints = 20001;

// Sends a line and reads until the reply's line feed.
bool Ask(int s, const char* line, std::size_t length, char* buffer, std::size_t size)
{
    if (send(s, line, length, 0) != static_cast<ssize_t>(length))
        return false;
    std::size_t got = 0;
    // A line feed as the last byte received ends the reply, so a caller may have only one query
    // outstanding and the buffer must hold the whole reply. The test for got == 0 comes first
    // because buffer[got - 1] would otherwise read before the buffer.
    while (got == 0 || buffer[got - 1] != '\n')
    {
        const ssize_t n = recv(s, buffer + got, size - got, 0);
        // Zero means the peer closed the connection and a negative value is an error; either way
        // no full reply can follow.
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void BM_TcpIdnRoundTrip(benchmark::State& state)
{
    RemoteModeFlag = 1;
    ScpiProgramRegistry registry;
    CTcpServer server(registry);
    // Port 0 lets the system pick a free port, which server.Port() then gives to the client.
    if (!server.Listen(0, "127.0.0.1"))
    {
        state.SkipWithError("listen failed");
        return;
    }
    // A failed connection yields -1; the first send on it fails, so it is reported as "no reply".
    const int s = ConnectLoopback(server.Port());
    char buffer[256];
    for (auto _ : state)
        if (!Ask(s, "*IDN?\n", 6, buffer, sizeof buffer))
        {
            state.SkipWithError("no reply");
            break;
        }
    state.SetItemsProcessed(state.iterations());
    close(s);
    server.Stop();
}
// The client sleeps in recv while the server's side works, so wall time is used: the CPU time of
// this thread alone would leave out most of the round trip.
BENCHMARK(BM_TcpIdnRoundTrip)->UseRealTime();

// Yardstick: a bare echo server answering a line of the same length.
void BM_TcpEchoYardstick(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // The bind above asked for port 0; this writes the port actually chosen back into a, where
    // ConnectLoopback's argument is taken from.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 1);
    std::thread echo(
        [listener]
        {
            const int c = accept(listener, nullptr, nullptr);
            const int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            static const char reply[] = "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n";
            char b[256];
            // One receive is taken as one query, which fits a client that sends six bytes and then
            // waits for the answer. The loop ends when the client closes its socket.
            while (recv(c, b, sizeof b, 0) > 0)
                send(c, reply, sizeof reply - 1, 0);
            close(c);
        });
    const int s = ConnectLoopback(ntohs(a.sin_port));
    char buffer[256];
    for (auto _ : state)
        Ask(s, "*IDN?\n", 6, buffer, sizeof buffer);
    state.SetItemsProcessed(state.iterations());
    // Closing comes before join: the echo thread leaves its loop only when recv reports the closed
    // connection, so joining first would wait forever.
    close(s);
    echo.join();
    close(listener);
}
BENCHMARK(BM_TcpEchoYardstick)->UseRealTime();

// Because the port is given, clnttcp_create does not ask a port mapper, which suits a server
// started without registering. RPC_ANYSOCK makes the library open the socket itself, and
// clnt_destroy closes it. The result is null on failure.
CLIENT* CoreClient(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sock = RPC_ANYSOCK;
    return clnttcp_create(&a, kDeviceCoreProgram, kVxi11Version, &sock, 0, 0);
}

// A null client covers both a bridge that did not start and a connection that failed, so the
// benchmarks test only that. The registry is declared before the bridge, which is constructed from
// it, and therefore outlives it.
struct VxiFixture
{
    VxiFixture()
    {
        RemoteModeFlag = 1;
        CVxi11Server::Options o;
        o.registerWithPortMapper = false;
        o.abortPort = 0;
        started = bridge.Start(o);
        if (started)
            client = CoreClient(bridge.Server().TcpPort());
    }
    ~VxiFixture()
    {
        if (client)
            clnt_destroy(client);
        bridge.Stop();
    }
    ScpiProgramRegistry registry;
    CVxiBridge bridge{registry};
    bool started = false;
    CLIENT* client = nullptr;
};

// The link is created once, outside the timed loop. Each iteration is then a device write carrying
// the query and a device read fetching the reply, hence the two null calls in the yardstick.
void BM_Vxi11IdnRoundTrip(benchmark::State& state)
{
    VxiFixture f;
    if (!f.client)
    {
        state.SkipWithError("no VXI-11 server");
        return;
    }
    timeval timeout{5, 0};
    char device[] = "inst0";
    Create_LinkParms c{};
    c.device = device;
    Create_LinkResp link{};
    // Success needs both checks: the RPC status tells whether the call got through, link.error
    // whether the device accepted the link.
    if (clnt_call(f.client, kCreateLink, XdrProc(xdr_Create_LinkParms), reinterpret_cast<caddr_t>(&c),
                  XdrProc(xdr_Create_LinkResp), reinterpret_cast<caddr_t>(&link), timeout) != RPC_SUCCESS ||
        link.error != 0)
    {
        state.SkipWithError("no link");
        return;
    }
    char idn[] = "*IDN?\n";
    for (auto _ : state)
    {
        Device_WriteParms w{};
        w.lid = link.lid;
        // VXI-11 counts this in milliseconds, so the server's 2 s limit runs out before the 5 s
        // RPC timeout.
        w.io_timeout = 2000;
        w.data_len = 6;
        w.data_val = idn;
        Device_WriteResp wr{};
        clnt_call(f.client, kDeviceWrite, XdrProc(xdr_Device_WriteParms), reinterpret_cast<caddr_t>(&w),
                  XdrProc(xdr_Device_WriteResp), reinterpret_cast<caddr_t>(&wr), timeout);
        Device_ReadParms r{};
        r.lid = link.lid;
        r.requestSize = 1024;
        r.io_timeout = 2000;
        // Zeroed for each read, since XDR decoders allocate the data when the pointer is null;
        // clnt_freeres below releases it, or memory would grow with the iterations.
        Device_ReadResp rr{};
        if (clnt_call(f.client, kDeviceRead, XdrProc(xdr_Device_ReadParms), reinterpret_cast<caddr_t>(&r),
                      XdrProc(xdr_Device_ReadResp), reinterpret_cast<caddr_t>(&rr), timeout) != RPC_SUCCESS ||
            rr.error != 0)
        {
            state.SkipWithError("read failed");
            break;
        }
        clnt_freeres(f.client, XdrProc(xdr_Device_ReadResp), reinterpret_cast<caddr_t>(&rr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vxi11IdnRoundTrip)->UseRealTime();

// Yardstick: two RPC null calls (a write and a read) on the same server.
void BM_Vxi11NullCallsYardstick(benchmark::State& state)
{
    VxiFixture f;
    if (!f.client)
    {
        state.SkipWithError("no VXI-11 server");
        return;
    }
    timeval timeout{5, 0};
    const xdrproc_t none = reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
    for (auto _ : state)
        for (int i = 0; i < 2; ++i)
            clnt_call(f.client, NULLPROC, none, nullptr, none, nullptr, timeout);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vxi11NullCallsYardstick)->UseRealTime();

// A stand-in trace and a sink that only counts, as a link would take the bytes.
struct FormatterFixture
{
    FormatterFixture() : trace(kPoints)
    {
        // Magnitude and angle change from point to point, from 0.5 at 0 rad to 0.5 + 20000 * 1e-5
        // = 0.7 at 20 rad, so the formatter meets varied digits.
        for (int i = 0; i < kPoints; ++i)
            trace[static_cast<std::size_t>(i)] = std::polar(0.5 + i * 1e-5, i * 0.001);
        ScpiCommandSource = kScpiSourceTcp;
        ScpiSetReplySink(kScpiSourceTcp, [this](const char*, std::size_t n) { sent += n; });
    }
    // The sink's lambda holds this fixture's address, so it must be removed before the fixture
    // goes.
    ~FormatterFixture() { ScpiSetReplySink(kScpiSourceTcp, nullptr); }
    std::vector<std::complex<double>> trace;
    std::size_t sent = 0;
};

void BM_Real64TraceBlock(benchmark::State& state)
{
    FormatterFixture f;
    const std::complex<double>* arrays[] = {f.trace.data()};
    std::string reply;
    for (auto _ : state)
        ScpiFormatTraceData(1, arrays, kPoints, reply, kScpiFormatReal);
    state.SetBytesProcessed(static_cast<std::int64_t>(f.sent));
    // Bytes that reached the sink per iteration, so anything sent around the payload is counted
    // too.
    state.counters["block_bytes"] = static_cast<double>(f.sent / state.iterations());
}
BENCHMARK(BM_Real64TraceBlock);

// Yardstick: copying the block's payload once.
void BM_MemcpyYardstick(benchmark::State& state)
{
    std::vector<char> from(kPoints * 16), to(kPoints * 16);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the copy count as used, so that the compiler cannot drop it.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_MemcpyYardstick);

void BM_AsciiTraceReply(benchmark::State& state)
{
    FormatterFixture f;
    const std::complex<double>* arrays[] = {f.trace.data()};
    std::string reply;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        ScpiFormatTraceData(1, arrays, kPoints, reply, kScpiFormatAscii);
        bytes += reply.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_AsciiTraceReply);

// Yardstick: the same text made with the C library's printf.
void BM_AsciiSnprintfYardstick(benchmark::State& state)
{
    FormatterFixture f;
    std::string reply;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        reply.clear();
        char text[40];
        for (const auto& z : f.trace)
        {
            // The snprintf call runs while the arguments are evaluated, so text is filled before
            // append reads it. Its result is the length: 0.5 gives "+5.00000000000E-01,", 19
            // characters, well within the 40.
            reply.append(text,
                         static_cast<std::size_t>(std::snprintf(text, sizeof text, "%+-.11E,", z.real())));
            reply.append(text,
                         static_cast<std::size_t>(std::snprintf(text, sizeof text, "%+-.11E,", z.imag())));
        }
        bytes += reply.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_AsciiSnprintfYardstick);
} // namespace

BENCHMARK_MAIN();
