// The socket server on loopback: framing, replies, clients that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/mainwindow/scpiapphost.h"
#include "platform/event.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpistatus.h"
#include "remote/transport/tcpserver.h"
#include "scpitesthost.h"

namespace
{
class Client
{
  public:
    explicit Client(std::uint16_t port, int receiveBuffer = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    void Send(const std::string& s)
    {
        ASSERT_EQ(send(m_fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
    }
    // Reads until `lines` line feeds have arrived or the time runs out.
    std::string Read(int lines = 1, int timeoutMs = 3000)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::count(got.begin(), got.end(), '\n') < lines && std::chrono::steady_clock::now() < end)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char b[65536];
            const ssize_t n = recv(m_fd, b, sizeof b, 0);
            if (n <= 0)
                break;
            got.append(b, static_cast<std::size_t>(n));
        }
        return got;
    }
    bool ClosedByPeer(int timeoutMs = 2000)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char b[16];
        return recv(m_fd, b, sizeof b, 0) == 0;
    }
    void Close()
    {
        close(m_fd);
        m_fd = -1;
    }
    // Leaves with a reset, as a client killed with unread data does.
    void Abort()
    {
        linger l{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    // Ends the writing only (printf ... | nc -N): the client still reads.
    void EndWriting() { shutdown(m_fd, SHUT_WR); }
    // Everything until the server ends the connection; false when it is
    // still open at the deadline.
    bool ReadToEnd(std::string& got, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char b[65536];
            const ssize_t n = recv(m_fd, b, sizeof b, 0);
            if (n <= 0)
                return true;
            got.append(b, static_cast<std::size_t>(n));
        }
        return false;
    }
    bool connected = false;

  private:
    int m_fd = -1;
};

class TcpServer : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        RemoteModeFlag = 1;
        ASSERT_TRUE(server.Listen(0, "127.0.0.1"));
    }
    void TearDown() override
    {
        server.Stop();
        ScpiFixture::TearDown();
    }
    CTcpServer server{registry};
};

TEST_F(TcpServer, QueryRoundTripAndJoinedReplies)
{
    Client c(server.Port());
    ASSERT_TRUE(c.connected);
    c.Send("*IDN?\n");
    EXPECT_EQ(c.Read(), "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
    c.Send("*ESR?;SYST:ERR?\r\n");
    EXPECT_EQ(c.Read(), "0;+0,\"No error\"\n");
    c.Send("FOO:BAR\nSYST:ERR?\n");
    EXPECT_EQ(c.Read(), "-113,\"Undefined header;FOO:BAR<Err>\"\n");
}

TEST_F(TcpServer, MessageCutIntoSegmentsIsJoined)
{
    Client c(server.Port());
    const std::string message = "FORM:DATA REAL32;*ESR?;FORM:DATA?;FORM:DATA ASC\n";
    for (char ch : message)
    {
        c.Send(std::string(1, ch));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c.Read(), "0;REAL32\n");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

TEST_F(TcpServer, TextWithoutLineFeedRunsAfterAPause)
{
    Client c(server.Port());
    c.Send("*ESR?");
    EXPECT_EQ(c.Read(1, 3000), "0\n");
}

TEST_F(TcpServer, NulBytesAreRemoved)
{
    Client c(server.Port());
    c.Send(std::string("*E\0SR?\0\n", 8));
    EXPECT_EQ(c.Read(), "0\n");
}

TEST_F(TcpServer, OverlongMessageIsRefusedAndTheNextOneRuns)
{
    Client c(server.Port());
    std::string big(CTcpServer::kMaxMessage + 5000, 'A');
    c.Send(big);
    c.Send("A\n*ESR?\n");
    EXPECT_EQ(c.Read(), "16\n") << "the refused message's execution error";
    EXPECT_EQ(NextError(), "-223,\"Too much data;\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// A pause ends a message without a line feed, an over-long one too: the
// client's next command is its own message, not the rest of the refused one.
TEST_F(TcpServer, OverlongTextEndedByAPauseDropsNothingAfterIt)
{
    Client c(server.Port());
    c.Send(std::string(CTcpServer::kMaxMessage + 5000, 'A'));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_ScpiErrorQueue.Count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(g_ScpiErrorQueue.Count(), 1) << "the over-long text was refused";
    // The client's pause, well beyond the server's idle time.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CTcpServer::kIdleMessageMs));
    c.Send("*ESR?\n");
    EXPECT_EQ(c.Read(), "16\n") << "the refused message's execution error";
    EXPECT_EQ(NextError(), "-223,\"Too much data;\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

TEST_F(TcpServer, BinaryGarbageNeverStopsTheServer)
{
    Client c(server.Port());
    std::string junk;
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    c.Send(junk);
    c.Send("\n*ESR?;*ESR?\n");
    // The first *ESR? reads the junk's command errors and clears them: the
    // second reads 0.
    std::string got;
    for (int i = 0; i < 2000 && got.find(";0\n") == std::string::npos; ++i)
        got += c.Read(1, 100);
    const std::size_t end = got.find(";0\n");
    ASSERT_NE(end, std::string::npos);
    const std::size_t line = got.rfind('\n', end);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    const std::string first = got.substr(from, end - from);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE((std::stoi(first) & kScpiEsrCommandError) != 0) << first;
}

TEST_F(TcpServer, SecondClientTakesOver)
{
    Client first(server.Port());
    first.Send("*ESR?\n");
    EXPECT_EQ(first.Read(), "0\n");
    Client second(server.Port());
    EXPECT_TRUE(first.ClosedByPeer());
    second.Send("*ESR?\n");
    EXPECT_EQ(second.Read(), "0\n");
}

TEST_F(TcpServer, AClientTakingOverEndsTheOperationWaitOfTheOneBefore)
{
    class Pending : public CScpiAppHost
    {
      public:
        platform::Event waiting;
        unsigned PendingOperationMs() const override { return 600000; }
        unsigned WaitOpcTaskEnd(unsigned ms) override
        {
            waiting.Set();
            return CScpiAppHost::WaitOpcTaskEnd(ms);
        }
    } pending;
    pending.ResetOpcTaskEnd();
    ScpiSetHost(&pending);
    Client first(server.Port());
    first.Send("*OPC?\n");
    ASSERT_EQ(pending.waiting.Wait(10000), platform::kWaitSignalled);
    Client second(server.Port());
    EXPECT_TRUE(first.ClosedByPeer(10000));
    second.Send("*ESR?\n");
    EXPECT_EQ(second.Read(1, 10000), "0\n");
    // Nobody was left to read why the wait ended.
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    ScpiSetHost(&host);
}

// An operation that never completes by itself: each *OPC? waits until the
// test releases it or its link closes, and the waits are counted.
class HeldOperation : public CScpiAppHost
{
  public:
    platform::Event waiting;
    platform::Event release;
    std::atomic<int> waits{0};
    std::atomic<int> endedByClose{0};
    bool releaseAtOnce = false;
    unsigned PendingOperationMs() const override { return 600000; }
    unsigned WaitOpcTaskEnd(unsigned ms) override
    {
        ++waits;
        waiting.Set();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            if (releaseAtOnce || release.Wait(20) == platform::kWaitSignalled)
                return platform::kWaitSignalled;
            if (ScpiLinkClosing(ScpiWaitingSource()))
            {
                ++endedByClose;
                return platform::kWaitTimeout;
            }
        }
        return platform::kWaitTimeout;
    }
};

class TcpServerHeld : public TcpServer
{
  protected:
    void SetUp() override
    {
        TcpServer::SetUp();
        held.ResetOpcTaskEnd();
        ScpiSetHost(&held);
    }
    void TearDown() override
    {
        held.releaseAtOnce = true;
        ScpiSetHost(&host);
        TcpServer::TearDown();
    }
    HeldOperation held;
    const std::string fifteenWaits = [] {
        std::string s;
        for (int i = 0; i < 15; ++i)
            s += "*OPC?\n";
        return s;
    }();
};

// A client sends fifteen *OPC? lines and leaves; the next client is served
// as soon as the closed one's lines have run, each of their waits ended at
// once by the replacement. Those of one that left with a reset never run.
TEST_F(TcpServerHeld, AClosedClientsQueuedWaitsHoldNobody)
{
    for (const bool reset : {false, true})
    {
        SCOPED_TRACE(reset ? "left with a reset" : "closed");
        held.waits = 0;
        held.endedByClose = 0;
        held.waiting.Reset();
        {
            Client first(server.Port());
            first.Send(fifteenWaits);
            ASSERT_EQ(held.waiting.Wait(10000), platform::kWaitSignalled);
            reset ? first.Abort() : first.Close();
        }
        Client second(server.Port());
        second.Send("*ESR?\n");
        EXPECT_EQ(second.Read(1, 10000), "0\n");
        EXPECT_EQ(held.waits.load(), reset ? 1 : 15);
        EXPECT_EQ(held.endedByClose.load(), held.waits.load()) << "no wait held the next client";
    }
}

// The lines a client sent before a new connection replaced it still run,
// here queued behind a wait that the replacement ends; a last text without
// a line feed runs when the client had closed, and is dropped when it was
// still sending.
TEST_F(TcpServerHeld, AReplacedClientsReceivedLinesStillRun)
{
    const struct
    {
        bool close;
        const char* reply; // *ESE?;*SRE? on the next client
    } cases[] = {{true, "32;16\n"}, {false, "32;0\n"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.close ? "closed" : "still connected");
        ScpiStatus().PowerOn();
        held.waiting.Reset();
        Client first(server.Port());
        first.Send("*OPC?\n*ESE 32\n*SRE 16");
        ASSERT_EQ(held.waiting.Wait(10000), platform::kWaitSignalled);
        if (c.close)
            first.Close();
        Client second(server.Port());
        second.Send("*ESE?;*SRE?\n");
        EXPECT_EQ(second.Read(1, 10000), c.reply);
    }
}

// A client that leaves with a reset is let go without anyone connecting:
// its wait ends, and nothing more of its input runs.
TEST_F(TcpServerHeld, AClientThatResetIsLetGoAtOnce)
{
    {
        Client first(server.Port());
        first.Send(fifteenWaits);
        ASSERT_EQ(held.waiting.Wait(10000), platform::kWaitSignalled);
        first.Abort();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held.endedByClose == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(held.endedByClose.load(), 1);
    // The next client finds the server free at once.
    Client second(server.Port());
    second.Send("*ESR?\n");
    EXPECT_EQ(second.Read(1, 5000), "0\n");
    EXPECT_EQ(held.waits.load(), 1);
}

// A closed client is found out by the reset its first reply brings back:
// the rest of its waits never run.
TEST_F(TcpServerHeld, AClosedClientIsLetGoAtItsFirstReply)
{
    {
        Client first(server.Port());
        first.Send(fifteenWaits);
        ASSERT_EQ(held.waiting.Wait(10000), platform::kWaitSignalled);
        first.Close();
    }
    held.release.Set();
    // Let go by the server itself, without a new client.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.HasClient() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(server.HasClient());
    // A wait begun before the reset came back ended with the link.
    EXPECT_LE(held.waits.load(), 2);
    EXPECT_EQ(held.waits - held.endedByClose, 1);
}

// A writer that half-closes (printf '*OPC?\n' | nc -N) gets every reply,
// then the server closes.
TEST_F(TcpServerHeld, AHalfClosedWriterGetsItsRepliesAndTheEnd)
{
    held.releaseAtOnce = true;
    Client c(server.Port());
    c.Send("*OPC?\n*OPC?\n*OPC?\n*ESR?");
    c.EndWriting();
    std::string got;
    EXPECT_TRUE(c.ReadToEnd(got, 10000));
    EXPECT_EQ(got, "+1\n+1\n+1\n0\n");
}

// A TCP client's wait leaves the command lock to the other links.
TEST_F(TcpServerHeld, AnOperationWaitHoldsNoOtherLink)
{
    Client c(server.Port());
    c.Send("*ESR?;*OPC?;*ESR?\n");
    ASSERT_EQ(held.waiting.Wait(10000), platform::kWaitSignalled);
    std::atomic<bool> ran{false};
    std::thread other([&] {
        ScpiExecuteMessage(registry, "*CLS\n", ScpiLink::Tcp, kScpiSourceGpib);
        ran = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ran && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(held.waits.load(), 1) << "the wait was still on";
    held.release.Set();
    other.join();
    // The waiting message's replies are joined as before the wait.
    EXPECT_EQ(c.Read(1, 10000), "0;+1;0\n");
}

// A client that never reads its replies: they wait in its queue, the other
// links run meanwhile, and after the limit the connection ends.
TEST_F(TcpServer, AClientThatDoesNotReadHoldsNobody)
{
    // More replies than the client socket's send buffer (1 MB, doubled by the
    // kernel) and the client's receive buffer hold, from requests that still
    // fit the server's receive buffer, so the client's sending never blocks.
    constexpr int kQueries = 8000;
    constexpr int kMessages = 8;
    std::string many;
    for (int i = 0; i < kQueries; ++i)
        many += "*IDN?;";
    many += "*ESR?\n";
    server.SetUnreadReplyLimit(600000);
    Client c(server.Port(), 4096);
    for (int m = 0; m < kMessages; ++m)
        c.Send(many);
    std::atomic<bool> ran{false};
    std::thread other([&] {
        // Past the first message: the second waits for the first's replies.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ScpiExecuteMessage(registry, "*CLS\n", ScpiLink::Tcp, kScpiSourceGpib);
        ran = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ran && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ran.load()) << "another link waited for the client's reading";
    other.join();
    server.SetUnreadReplyLimit(300);
    const auto letGo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.HasClient() && std::chrono::steady_clock::now() < letGo)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(server.HasClient()) << "the connection stayed open";
    std::string got;
    EXPECT_TRUE(c.ReadToEnd(got, 30000));
    EXPECT_LT(got.size(), size_t(kMessages) * kQueries * 54u);
    Client next(server.Port());
    next.Send("*ESR?\n");
    EXPECT_EQ(next.Read(1, 5000), "0\n");
}

TEST_F(TcpServer, ClientGoneMidReplyIsHarmless)
{
    {
        Client c(server.Port());
        // A large reply the client never reads.
        c.Send("FORM:DATA REAL;SYST:ERR?;*IDN?;*IDN?;*IDN?\n");
        c.Close();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 5 && server.LastError() == 0; ++i)
    {
        server.Send("x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(server.LastError(), 0);
    Client again(server.Port());
    again.Send("FORM:DATA ASC;*ESR?\n");
    EXPECT_EQ(again.Read(), "0\n");
}
} // namespace
