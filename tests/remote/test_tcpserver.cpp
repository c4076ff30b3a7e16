// The socket server on loopback: framing, replies, clients that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/event.h"
#include "remote/scpiapphost.h"
#include "remote/transport/tcpserver.h"
#include "scpitesthost.h"

namespace
{
class Client
{
  public:
    explicit Client(std::uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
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
    CTcpServer server;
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
    EXPECT_EQ(c.Read(), "0\n");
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
    EXPECT_EQ(c.Read(), "0\n");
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
    std::string got;
    for (int i = 0; i < 2000 && got.find("0;0\n") == std::string::npos; ++i)
        got += c.Read(1, 100);
    EXPECT_NE(got.find("0;0\n"), std::string::npos);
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
