// The VXI-11 server and bridge in this process, driven by an RPC client over
// loopback (no port mapper involved).
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "remote/core/scpistartup.h"
#include "remote/core/scpistatus.h"
#include "remote/core/vxi11link.h"
#include "remote/transport/cmdqueue.h"
#include "remote/transport/tcpserver.h"
#include "remote/transport/vxi11xdr.h"
#include "remote/transport/vxibridge.h"
#include "scpitesthost.h"

namespace
{
// One VXI-11 client: its own connection to the core channel and its link.
class VxiClient
{
  public:
    VxiClient() = default;
    VxiClient(const VxiClient&) = delete;
    VxiClient& operator=(const VxiClient&) = delete;
    ~VxiClient() { Disconnect(); }
    static sockaddr_in Loopback(std::uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    bool Connect(std::uint16_t port)
    {
        sockaddr_in a = Loopback(port);
        int sock = RPC_ANYSOCK;
        client = clnttcp_create(&a, kDeviceCoreProgram, kVxi11Version, &sock, 0, 0);
        return client != nullptr;
    }
    // Over UDP, each call sent once (its retry interval is past its time-out).
    bool ConnectUdp(std::uint16_t port)
    {
        sockaddr_in a = Loopback(port);
        int sock = RPC_ANYSOCK;
        client = clntudp_create(&a, kDeviceCoreProgram, kVxi11Version, timeval{60, 0}, &sock);
        return client != nullptr;
    }
    void Disconnect()
    {
        if (client)
            clnt_destroy(client);
        client = nullptr;
    }
    long DestroyLink(long which)
    {
        Device_Error e{-1};
        EXPECT_TRUE(Call(kDestroyLink, xdr_Device_Link, which, xdr_Device_Error, e));
        return e.error;
    }

    template <typename A, typename R>
    bool Call(unsigned long proc, bool_t (*xa)(XDR*, A*), A& a, bool_t (*xr)(XDR*, R*), R& r)
    {
        timeval timeout{10, 0};
        return clnt_call(client, proc, XdrProc(xa), reinterpret_cast<caddr_t>(&a), XdrProc(xr),
                         reinterpret_cast<caddr_t>(&r), timeout) == RPC_SUCCESS;
    }
    Create_LinkResp CreateLink(const char* name)
    {
        Create_LinkParms p{};
        p.device = const_cast<char*>(name);
        Create_LinkResp r{};
        EXPECT_TRUE(Call(kCreateLink, xdr_Create_LinkParms, p, xdr_Create_LinkResp, r));
        if (r.error == kVxiNoError)
            lid = r.lid;
        return r;
    }
    Device_WriteResp Write(const std::string& data, unsigned long ioTimeout = 2000, long flags = kVxiFlagEnd)
    {
        Device_WriteParms p{};
        p.lid = lid;
        p.io_timeout = ioTimeout;
        p.flags = flags;
        p.data_len = static_cast<u_int>(data.size());
        p.data_val = const_cast<char*>(data.data());
        Device_WriteResp r{};
        EXPECT_TRUE(Call(kDeviceWrite, xdr_Device_WriteParms, p, xdr_Device_WriteResp, r));
        return r;
    }
    struct Read
    {
        long error;
        long reason;
        std::string data;
    };
    Read ReadReply(unsigned long requestSize = 1024, unsigned long ioTimeout = 2000)
    {
        Device_ReadParms p{};
        p.lid = lid;
        p.requestSize = requestSize;
        p.io_timeout = ioTimeout;
        Device_ReadResp r{};
        EXPECT_TRUE(Call(kDeviceRead, xdr_Device_ReadParms, p, xdr_Device_ReadResp, r));
        Read out{r.error, r.reason, std::string(r.data_val ? r.data_val : "", r.data_len)};
        clnt_freeres(client, XdrProc(xdr_Device_ReadResp), reinterpret_cast<caddr_t>(&r));
        return out;
    }
    int ReadStb()
    {
        Device_GenericParms p{};
        p.lid = lid;
        Device_ReadStbResp r{};
        EXPECT_TRUE(Call(kDeviceReadStb, xdr_Device_GenericParms, p, xdr_Device_ReadStbResp, r));
        return r.stb;
    }

    // Waits until the command thread has put that reply into the link's read buffer.
    bool WaitForReadBuffer(const std::string& want) const
    {
        for (int i = 0; i < 500; ++i)
        {
            if (VxiUnreadReply(lid) == want)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CLIENT* client = nullptr;
    long lid = 0;
};

class Vxi11 : public ScpiFixture, public VxiClient
{
  protected:
    static constexpr unsigned kReadWaitMs = 4000;
    static void SetUpTestSuite()
    {
        bridge = new CVxiBridge(suiteRegistry);
        CVxi11Server::Options options;
        options.registerWithPortMapper = false;
        options.abortPort = 0;
        options.maxReadWaitMs = kReadWaitMs;
        ASSERT_TRUE(bridge->Start(options));
    }
    static void TearDownTestSuite()
    {
        bridge->Stop();
        delete bridge;
        bridge = nullptr;
        Vxi11SetIoTimeout(0);
    }
    void SetUp() override
    {
        ScpiFixture::SetUp();
        // The bridge's command thread may still finish a message after a test
        // ends; the host it uses lives as long as the bridge.
        ScpiSetHost(&suiteHost);
        RemoteModeFlag = 1;
        ASSERT_TRUE(Connect(bridge->Server().TcpPort()));
    }
    void TearDown() override
    {
        Disconnect();
        ScpiFixture::TearDown();
    }
    // Once a read of this link waits in the server: another client's link
    // is answered meanwhile, and the read still waits.
    void ExpectAnotherLinkAnsweredWhileTheReadWaits(const char* what)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CVxi11Server::WaitingReads() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        VxiClient other;
        ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
        other.CreateLink("inst0");
        other.Write("*IDN?\n");
        EXPECT_EQ(other.ReadReply().data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
        EXPECT_EQ(CVxi11Server::WaitingReads(), 1u) << what << " still waits";
    }

    static CVxiBridge* bridge;
    static CTestHost suiteHost;
    // The bridge's, shared with a socket server as the program shares it.
    static ScpiProgramRegistry suiteRegistry;
};
CVxiBridge* Vxi11::bridge = nullptr;
CTestHost Vxi11::suiteHost;
ScpiProgramRegistry Vxi11::suiteRegistry;

TEST_F(Vxi11, LinkOnlyToInst0)
{
    const Create_LinkResp ok = CreateLink("inst0");
    EXPECT_EQ(ok.error, kVxiNoError);
    EXPECT_GE(ok.lid, 10000);
    EXPECT_NE(CreateLink("inst0").lid, ok.lid) << "every link has an id of its own";
    EXPECT_EQ(ok.maxRecvSize, 1048576u);
    EXPECT_EQ(ok.abortPort, bridge->Server().AbortPort());
    for (const char* name : {"INST0", "inst1", "inst", ""})
        EXPECT_EQ(CreateLink(name).error, kVxiDeviceNotAccessible) << name;
}

TEST_F(Vxi11, QueryAndReplyWithEnd)
{
    CreateLink("inst0");
    const Device_WriteResp w = Write("*IDN?\n");
    EXPECT_EQ(w.error, kVxiNoError);
    EXPECT_EQ(w.size, 6u);
    // A reply waiting to be read is a message available; once read, none is.
    ASSERT_TRUE(WaitForReadBuffer("Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n"));
    EXPECT_EQ(ReadStb(), kScpiStbMessageAvailable);
    const Read r = ReadReply();
    EXPECT_EQ(r.error, kVxiNoError);
    EXPECT_EQ(r.reason, kVxiReasonEnd);
    EXPECT_EQ(r.data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
    EXPECT_EQ(ReadStb(), 0);
    Write("*ESR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "0;+0,\"No error\"\n");
}

// device_readstb answers the status byte *STB? reads, with the link's own
// message-available bit; *STB? after a query of its message sees that
// query's reply waiting.
TEST_F(Vxi11, StatusByteOfTheLink)
{
    CreateLink("inst0");
    Write("*IDN?;*STB?\n");
    EXPECT_EQ(ReadReply().data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15;0x10,(16)\n");
    Write("FOO:BAR\n");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_ScpiErrorQueue.Count() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ReadStb(), kScpiStbErrorQueue);
    Write("*ESE 32;*SRE 32\n");
    Write("*STB?\n");
    ASSERT_TRUE(WaitForReadBuffer("0x64,(100)\n"));
    EXPECT_EQ(ReadStb(),
              kScpiStbErrorQueue | kScpiStbMessageAvailable | kScpiStbEventSummary | kScpiStbMasterSummary);
    // Another client's link holds no reply of this one.
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    ASSERT_EQ(other.CreateLink("inst0").error, kVxiNoError);
    EXPECT_EQ(other.ReadStb(), kScpiStbErrorQueue | kScpiStbEventSummary | kScpiStbMasterSummary);
    EXPECT_EQ(ReadReply().data, "0x64,(100)\n");
    Write("*CLS;*ESE 0;*SRE 0\n");
    Write("*STB?\n");
    EXPECT_EQ(ReadReply().data, "0x00,(0)\n");
    EXPECT_EQ(ReadStb(), 0);
}

TEST_F(Vxi11, WhileStartingTheCommandThreadAnswersAndRefusesAlone)
{
    CreateLink("inst0");
    const int uiRuns = suiteHost.uiRuns;
    const int presets = suiteHost.presets;
    suiteHost.connected = true;
    struct Started
    {
        ~Started()
        {
            ScpiEndStartUp();
            suiteHost.connected = false;
        }
    } started;
    ScpiBeginStartUp(0);
    Write("*IDN?\n");
    EXPECT_EQ(ReadReply().data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
    Write("SENS:FREQ:STAR 1e9;*RST\n");
    Write("READY?;SYST:ERR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "0;-200,\"Execution error;not ready;SENS:FREQ:STAR<Err>\";"
                                "-200,\"Execution error;not ready;RST<Err>\"\n");
    Write("CALC:DATA:FDAT?\n");
    EXPECT_EQ(ReadReply().data, "NONE\n");
    Write("*OPC?\n");
    EXPECT_EQ(ReadReply().data, "+0\n");
    Write("SYST:ERR?;SYST:ERR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data,
              "-200,\"Execution error;not ready;CALC:DATA:FDAT?<Err>\";"
              "-200,\"Execution error;Operation not complete;OPC?<Err>\";+0,\"No error\"\n");
    // The interface thread, busy starting, was never asked.
    EXPECT_EQ(suiteHost.uiRuns, uiRuns);
    EXPECT_EQ(suiteHost.presets, presets);
    EXPECT_EQ(PendingRemoteCommands, 0);
    ScpiEndStartUp();
    Write("READY?\n");
    EXPECT_EQ(ReadReply().data, "1\n");
    EXPECT_EQ(suiteHost.uiRuns, uiRuns + 1);
}

TEST_F(Vxi11, MessageEndsAtALineFeedOrWhereTheClientMarksItsEnd)
{
    CreateLink("inst0");
    EXPECT_EQ(Write("*ES", 2000, 0).size, 3u);
    EXPECT_EQ(ReadReply(1024, 200).error, kVxiIoError); // nothing ran yet
    Write("R?\n", 2000, 0);
    EXPECT_EQ(ReadReply().data, "0\n");
    Write("*ES", 2000, 0);
    Write("R?", 2000, kVxiFlagEnd);
    EXPECT_EQ(ReadReply().data, "0\n");
}

TEST_F(Vxi11, WritesTooLargeOrEmpty)
{
    CreateLink("inst0");
    EXPECT_EQ(Write(std::string(CVxi11Server::kMaxWrite, 'A')).error, kVxiParameterError);
    EXPECT_EQ(Write(std::string()).error, kVxiIoError);
    // Pending text that would reach the limit is refused too, with the
    // pieces before it and after it up to the message's end: no part of the
    // message runs.
    const int presets = suiteHost.presets;
    EXPECT_EQ(Write("*RS", 2000, 0).error, kVxiNoError);
    EXPECT_EQ(Write(std::string(CVxi11Server::kMaxWrite - 2, 'A'), 2000, 0).error, kVxiParameterError);
    EXPECT_EQ(Write("T", 2000, 0).error, kVxiParameterError);
    EXPECT_EQ(Write("T\n").error, kVxiParameterError);
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
    EXPECT_EQ(suiteHost.presets, presets);
}

// A NUL is in no command text: a message that holds one is refused whole,
// whichever piece brings it, and nothing of it runs.
TEST_F(Vxi11, MessageWithANulIsRefused)
{
    CreateLink("inst0");
    const int presets = suiteHost.presets;
    EXPECT_EQ(Write(std::string("*RST\0x\n", 7)).error, kVxiParameterError);
    EXPECT_EQ(Write("*R", 2000, 0).error, kVxiNoError);
    EXPECT_EQ(Write(std::string("S\0", 2), 2000, 0).error, kVxiParameterError);
    EXPECT_EQ(Write("T\n").error, kVxiParameterError);
    Write("*ESR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "0;+0,\"No error\"\n");
    EXPECT_EQ(suiteHost.presets, presets);
    Write("*RST\n");
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
    EXPECT_EQ(suiteHost.presets, presets + 1);
}

TEST_F(Vxi11, SmallReadsGiveChunksAndTheLastCarriesEnd)
{
    CreateLink("inst0");
    Write("*IDN?\n");
    std::string all;
    Read r;
    int chunks = 0;
    do
    {
        r = ReadReply(10);
        ASSERT_EQ(r.error, kVxiNoError);
        all += r.data;
        ++chunks;
        if (r.reason != kVxiReasonEnd)
        {
            EXPECT_EQ(r.data.size(), 10u);
        }
    } while (r.reason == kVxiReasonReqCnt && chunks < 20);
    EXPECT_EQ(r.reason, kVxiReasonEnd);
    EXPECT_EQ(all, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");

    // A reply of exactly the request size ends with END as well; there is
    // nothing more to read after it.
    Write("*ESR?\n");
    r = ReadReply(2);
    EXPECT_EQ(r.reason, kVxiReasonReqCnt | kVxiReasonEnd);
    EXPECT_EQ(r.data, "0\n");
    EXPECT_EQ(ReadReply(2, 200).error, kVxiIoError);

    // Read with no room at all: the request is met at once (REQCNT), no
    // data, and the reply is still there for the next read.
    Write("*ESR?\n");
    ASSERT_TRUE(WaitForReadBuffer("0\n"));
    r = ReadReply(0);
    EXPECT_EQ(r.error, kVxiNoError);
    EXPECT_EQ(r.reason, kVxiReasonReqCnt);
    EXPECT_TRUE(r.data.empty());
    r = ReadReply();
    EXPECT_EQ(r.reason, kVxiReasonEnd);
    EXPECT_EQ(r.data, "0\n");
}

// A read after a message without a query: the message has run and gave no
// reply, so the read says so at once instead of waiting out its time-out.
TEST_F(Vxi11, ReadWithoutQueryAnswersAtOnce)
{
    CreateLink("inst0");
    Write("*CLS\n", 60000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadReply(1024, 60000).error, kVxiIoError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kReadWaitMs));
}

// A message that runs long: however long the client says it waits, its read
// ends at the server's bound (the call's own time-out is 10 s).
TEST_F(Vxi11, ReadWaitIsBoundedWhateverTheClientAsks)
{
    CreateLink("inst0");
    const unsigned long tenDays = 864000000;
    suiteHost.SetUiGateClosed(true);
    Write("*ESR?\n", tenDays);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadReply(1024, tenDays).error, kVxiIoError);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kReadWaitMs - 10));
    suiteHost.SetUiGateClosed(false);
    VxiClient next;
    ASSERT_TRUE(next.Connect(bridge->Server().TcpPort()));
    next.CreateLink("inst0");
    next.Write("*ESR?\n");
    EXPECT_EQ(next.ReadReply().data, "0\n");
}

// A query that gets no reply, with the longest time-out a client may give,
// holds nobody: another link's query is answered at once, and the first
// link's read learns at once that no reply comes.
TEST_F(Vxi11, UnansweredQueryHoldsNoOtherLink)
{
    suiteHost.channels = 1;
    CreateLink("inst0");
    const unsigned long anHour = 3600000;
    ASSERT_EQ(Write("SERV:CHAN4:TRAC:ACT?\n", anHour).error, kVxiNoError);
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    other.CreateLink("inst0");
    other.Write("*IDN?\n", anHour);
    const Read idn = other.ReadReply(1024, anHour);
    EXPECT_EQ(idn.error, kVxiNoError);
    EXPECT_EQ(idn.data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
    EXPECT_EQ(ReadReply(1024, anHour).error, kVxiIoError);
    // A '?' in a parameter asks for nothing.
    Write("MMEM:STOR \"what?.sta\"\n", anHour);
    EXPECT_EQ(ReadReply(1024, anHour).error, kVxiIoError);
    Write("SYST:ERR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data,
              "+50,\"The specified channel was not found;SERV:CHAN4:TRAC:ACT?<Err>\";-420,\"Query UNTERMINATED;\"\n");
    while (g_ScpiErrorQueue.Count() > 0)
    {
        Write("SYST:ERR?\n");
        ReadReply();
    }
}

TEST_F(Vxi11, UnreadReplyIsInterruptedAndQueryWithoutReplyUnterminated)
{
    CreateLink("inst0");
    Write("*ESR?\n");
    ASSERT_TRUE(WaitForReadBuffer("0\n"));
    // The unread reply's -410 is queued before *STB? runs: its status byte
    // shows the error queue.
    Write("*STB?\n");
    ASSERT_TRUE(WaitForReadBuffer("0x04,(4)\n"));
    EXPECT_EQ(ReadReply().data, "0x04,(4)\n");
    suiteHost.channels = 1;
    Write("SERV:CHAN4:TRAC:ACT?\n", 200); // fails: no reply
    Write("SYST:ERR?;SYST:ERR?;SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "-410,\"Query INTERRUPTED;\";"
                                "+50,\"The specified channel was not found;SERV:CHAN4:TRAC:ACT?<Err>\";"
                                "-420,\"Query UNTERMINATED;\"\n");
}

// A read after a new message waits for that message's reply: the reply
// left unread before it is interrupted (-410), and no longer handed out when
// the read comes before the new message has begun to run (it once answered
// the *IDN? with the *ESR? reply).
TEST_F(Vxi11, ReadAfterANewMessageWaitsForItsReply)
{
    CreateLink("inst0");
    Write("*ESR?\n");
    ASSERT_TRUE(WaitForReadBuffer("0\n"));
    // Another link's command holds the command thread at the interface
    // thread's gate, so that the new message stays queued.
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    ASSERT_EQ(other.CreateLink("inst0").error, kVxiNoError);
    suiteHost.SetUiGateClosed(true);
    other.Write("*CLS\n");
    Write("*IDN?\n", 60000);
    Read read{};
    std::atomic<bool> answered{false};
    std::thread reader(
        [&]
        {
            read = ReadReply(1024, 60000);
            answered = true;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answered && CVxi11Server::WaitingReads() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(answered) << "answered before the new message ran: " << read.data;
    suiteHost.SetUiGateClosed(false);
    reader.join();
    EXPECT_EQ(read.data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "-410,\"Query INTERRUPTED;\"\n");
    EXPECT_EQ(other.DestroyLink(other.lid), kVxiNoError);
}

TEST_F(Vxi11, OtherProceduresAnswer)
{
    CreateLink("inst0");
    Device_DocmdParms d{};
    d.lid = lid;
    Device_DocmdResp dr{};
    ASSERT_TRUE(Call(kDeviceDocmd, xdr_Device_DocmdParms, d, xdr_Device_DocmdResp, dr));
    EXPECT_EQ(dr.error, kVxiNoError);
    EXPECT_EQ(std::string(dr.data_out_val, dr.data_out_len), "ORVIX Test\n");
    clnt_freeres(client, XdrProc(xdr_Device_DocmdResp), reinterpret_cast<caddr_t>(&dr));
    // No interrupt channel is ever made, so none can be destroyed; the
    // answer is a Device_Error all the same (once an empty reply).
    Device_RemoteFunc channel{0x7F000001, 1024, kDeviceIntrProgram, kVxi11Version, 0};
    Device_Error e{-1};
    ASSERT_TRUE(Call(kCreateIntrChan, xdr_Device_RemoteFunc, channel, xdr_Device_Error, e));
    EXPECT_EQ(e.error, kVxiNotSupported);
    const timeval timeout{10, 0};
    // xdr_void is declared without parameters: like the server's null
    // procedure, pass it through the generic void (*)() to the XDR type.
    const xdrproc_t noArguments = reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
    EXPECT_EQ(clnt_call(client, kDestroyIntrChan, noArguments, nullptr, XdrProc(xdr_Device_Error),
                        reinterpret_cast<caddr_t>(&e), timeout),
              RPC_SUCCESS);
    EXPECT_EQ(e.error, kVxiChannelNotEstablished);

    // Each procedure on the caller's own link, and on a link that is not
    // open to it: another client's, or one never made (they once answered
    // for any link id).
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    ASSERT_EQ(other.CreateLink("inst0").error, kVxiNoError);
    struct Asked
    {
        const char* what;
        long on; // the link named
        long want;
    };
    const Asked asked[] = {
        {"own link", lid, kVxiNoError},
        {"another client's link", other.lid, kVxiInvalidLink},
        {"a link never made", lid + 1000, kVxiInvalidLink},
    };
    for (const Asked& a : asked)
    {
        SCOPED_TRACE(a.what);
        Device_GenericParms g{};
        g.lid = a.on;
        for (unsigned long proc : {kDeviceTrigger, kDeviceClear, kDeviceRemote, kDeviceLocal})
        {
            e.error = -1;
            ASSERT_TRUE(Call(proc, xdr_Device_GenericParms, g, xdr_Device_Error, e)) << proc;
            EXPECT_EQ(e.error, a.want) << proc;
        }
        Device_ReadStbResp stb{-1, 0};
        ASSERT_TRUE(Call(kDeviceReadStb, xdr_Device_GenericParms, g, xdr_Device_ReadStbResp, stb));
        EXPECT_EQ(stb.error, a.want) << "device_readstb";
        Device_LockParms l{};
        l.lid = a.on;
        e.error = -1;
        ASSERT_TRUE(Call(kDeviceLock, xdr_Device_LockParms, l, xdr_Device_Error, e));
        EXPECT_EQ(e.error, a.want) << "device_lock";
        long unlock = a.on;
        e.error = -1;
        ASSERT_TRUE(Call(kDeviceUnlock, xdr_Device_Link, unlock, xdr_Device_Error, e));
        EXPECT_EQ(e.error, a.want) << "device_unlock";
        Device_EnableSrqParms srq{};
        srq.lid = a.on;
        e.error = -1;
        ASSERT_TRUE(Call(kDeviceEnableSrq, xdr_Device_EnableSrqParms, srq, xdr_Device_Error, e));
        EXPECT_EQ(e.error, a.want == kVxiNoError ? kVxiNotSupported : a.want) << "device_enable_srq";
        d.lid = a.on;
        dr = {};
        ASSERT_TRUE(Call(kDeviceDocmd, xdr_Device_DocmdParms, d, xdr_Device_DocmdResp, dr));
        EXPECT_EQ(dr.error, a.want) << "device_docmd";
        clnt_freeres(client, XdrProc(xdr_Device_DocmdResp), reinterpret_cast<caddr_t>(&dr));
    }
    EXPECT_EQ(other.DestroyLink(other.lid), kVxiNoError);
    EXPECT_EQ(DestroyLink(lid), kVxiNoError);
}

// device_clear empties the link's input and output: a piece of a message
// written without its end is forgotten (it once became the head of the next
// message), the rest of a reply half read is gone (it once came with the next
// read, and the next message queued -410 for it), and an *OPC? that waits
// ends without a reply, so the query after the clear answers at once.
TEST_F(Vxi11, DeviceClearEmptiesTheLinksInputAndOutput)
{
    CreateLink("inst0");
    Device_GenericParms g{};
    g.lid = lid;
    const auto clear = [&]
    {
        Device_Error e{-1};
        EXPECT_TRUE(Call(kDeviceClear, xdr_Device_GenericParms, g, xdr_Device_Error, e));
        return e.error;
    };
    ASSERT_EQ(Write("SYST:ERR", 2000, 0).error, kVxiNoError);
    EXPECT_EQ(clear(), kVxiNoError);
    Write("*ESE?\n");
    EXPECT_EQ(ReadReply().data, "0\n");

    Write("*IDN?\n");
    const Read head = ReadReply(5);
    EXPECT_EQ(head.reason, kVxiReasonReqCnt);
    EXPECT_EQ(head.data, "Norva");
    EXPECT_EQ(clear(), kVxiNoError);
    EXPECT_EQ(ReadReply(1024, 60000).error, kVxiIoError) << "the rest of the reply is gone";

    suiteHost.opcFlag = 0;
    ASSERT_EQ(Write("*OPC?\n", 60000).error, kVxiNoError);
    EXPECT_EQ(clear(), kVxiNoError);
    Write("SYST:ERR?\n", 60000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadReply(1024, 60000).data, "+0,\"No error\"\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kReadWaitMs));
    suiteHost.opcFlag = 1;
    EXPECT_EQ(DestroyLink(lid), kVxiNoError);
}

// A link of its own for every client: its own id, partial write and reply.
// Four clients query at once, each something with its own answer; none gets
// another's. A link destroyed (or never created) is refused, and what its
// client left half written reaches nobody.
TEST_F(Vxi11, LinksKeepTheirWritesAndRepliesApart)
{
    struct Asked
    {
        const char* query;
        const char* answer;
    };
    static const Asked kAsked[] = {{"*IDN?\n", "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n"},
                                   {"SERV:PORT:COUN?\n", "4\n"},
                                   {"SERV:CHAN:COUN?\n", "16\n"},
                                   {"*ESR?\n", "0\n"}};
    std::atomic<int> crossed{0}, failed{0};
    std::vector<std::thread> clients;
    for (const Asked& asked : kAsked)
        clients.emplace_back(
            [&, asked]
            {
                VxiClient c;
                if (!c.Connect(bridge->Server().TcpPort()) || c.CreateLink("inst0").error != kVxiNoError)
                {
                    ++failed;
                    return;
                }
                for (int i = 0; i < 50; ++i)
                {
                    if (c.Write(asked.query).error != kVxiNoError)
                        ++failed;
                    const Read r = c.ReadReply(1024, 10000);
                    if (r.error != kVxiNoError)
                        ++failed;
                    else if (r.data != asked.answer)
                        ++crossed;
                }
                c.DestroyLink(c.lid);
            });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(crossed, 0);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);

    // Half a message, then the client goes: the next client's message is its own.
    VxiClient gone;
    ASSERT_TRUE(gone.Connect(bridge->Server().TcpPort()));
    gone.CreateLink("inst0");
    EXPECT_EQ(gone.Write("*ES", 2000, 0).error, kVxiNoError);
    EXPECT_EQ(gone.DestroyLink(gone.lid), kVxiNoError);
    EXPECT_EQ(gone.Write("R?\n").error, kVxiInvalidLink);
    EXPECT_EQ(gone.ReadReply(1024, 200).error, kVxiInvalidLink);
    EXPECT_EQ(gone.DestroyLink(gone.lid), kVxiInvalidLink);
    gone.Disconnect();
    CreateLink("inst0");
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

// device_abort ends a read that waits for a message that runs long, with
// its error; the other links' calls are answered meanwhile. On the abort
// channel, and on the program registered beside the core channel (where it
// once answered without ending anything).
TEST_F(Vxi11, AbortEndsAWaitingReadWhileOtherLinksAreServed)
{
    CreateLink("inst0");
    for (const std::uint16_t port : {bridge->Server().AbortPort(), bridge->Server().TcpPort()})
    {
        SCOPED_TRACE(port == bridge->Server().AbortPort() ? "abort channel" : "registered program");
        suiteHost.SetUiGateClosed(true);
        Write("*ESR?\n");
        std::atomic<bool> returned{false};
        long error = -1;
        std::thread reader(
            [&]
            {
                VxiClient::Read r = ReadReply(1024, 60000);
                error = r.error;
                returned = true;
            });
        // Until the read waits in the server.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CVxi11Server::WaitingReads() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(CVxi11Server::WaitingReads(), 1u);
        VxiClient other;
        ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
        EXPECT_EQ(other.CreateLink("inst0").error, kVxiNoError);
        EXPECT_EQ(other.ReadStb(), ScpiStatusByte(false));
        EXPECT_EQ(other.Write("*CLS\n").error, kVxiNoError);
        EXPECT_FALSE(returned.load()) << "the other link was served only after the read";

        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int sock = RPC_ANYSOCK;
        CLIENT* abortChannel = clnttcp_create(&a, kDeviceAsyncProgram, kVxi11Version, &sock, 0, 0);
        ASSERT_NE(abortChannel, nullptr);
        timeval timeout{10, 0};
        long unknown = 1;
        Device_Error e{-1};
        EXPECT_EQ(clnt_call(abortChannel, kDeviceAbort, XdrProc(xdr_Device_Link),
                            reinterpret_cast<caddr_t>(&unknown), XdrProc(xdr_Device_Error),
                            reinterpret_cast<caddr_t>(&e), timeout),
                  RPC_SUCCESS);
        EXPECT_EQ(e.error, kVxiInvalidLink);
        EXPECT_EQ(clnt_call(abortChannel, kDeviceAbort, XdrProc(xdr_Device_Link),
                            reinterpret_cast<caddr_t>(&lid), XdrProc(xdr_Device_Error),
                            reinterpret_cast<caddr_t>(&e), timeout),
                  RPC_SUCCESS);
        EXPECT_EQ(e.error, kVxiNoError);
        reader.join();
        EXPECT_EQ(error, kVxiAbort);
        clnt_destroy(abortChannel);
        suiteHost.SetUiGateClosed(false);
        // The message's reply comes for the link's next read, and the link
        // reads on afterwards.
        EXPECT_EQ(ReadReply().data, "0\n");
        Write("*ESR?\n");
        EXPECT_EQ(ReadReply().data, "0\n");
    }
}

// A link ends with the channel it was created on.
TEST_F(Vxi11, AClosedChannelFreesItsLink)
{
    VxiClient gone;
    ASSERT_TRUE(gone.Connect(bridge->Server().TcpPort()));
    ASSERT_EQ(gone.CreateLink("inst0").error, kVxiNoError);
    gone.Disconnect();
    CreateLink("inst0");
    const long own = lid;
    lid = gone.lid;
    long error = kVxiNoError;
    for (int i = 0; i < 500 && error == kVxiNoError; ++i)
    {
        error = Write("*CLS\n").error;
        if (error == kVxiNoError)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(error, kVxiInvalidLink);
    lid = own;
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
}

// Both links at once: each client gets exactly its own replies, whole, and
// nothing lands on the error queue.
TEST_F(Vxi11, BothLinksAtOnceKeepTheirRepliesApart)
{
    CTcpServer tcp(suiteRegistry);
    ASSERT_TRUE(tcp.Listen(0, "127.0.0.1"));
    CreateLink("inst0");
    std::atomic<int> tcpBad{0};
    std::thread tcpClient(
        [&]
        {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(tcp.Port());
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            {
                tcpBad = 1000;
                return;
            }
            for (int i = 0; i < 200; ++i)
            {
                const std::string ask = "SERV:PORT:COUN?;*ESR?\n";
                send(s, ask.data(), ask.size(), MSG_NOSIGNAL);
                std::string got;
                char b[256];
                while (got.empty() || got.back() != '\n')
                {
                    const ssize_t n = recv(s, b, sizeof b, 0);
                    if (n <= 0)
                        break;
                    got.append(b, static_cast<std::size_t>(n));
                }
                if (got != "4;0\n")
                    ++tcpBad;
            }
            close(s);
        });
    int vxiBad = 0;
    for (int i = 0; i < 200; ++i)
    {
        Write("*IDN?;SERV:CHAN:COUN?\n");
        if (ReadReply().data != "Norvane Technologies,R7402K,00000000000000,V1.1.3.15;16\n")
            ++vxiBad;
    }
    tcpClient.join();
    tcp.Stop();
    EXPECT_EQ(vxiBad, 0);
    EXPECT_EQ(tcpBad, 0);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

// Reads over UDP share one transport with every UDP client: one that waits
// for a message that runs long is answered later, and the server serves
// the others meanwhile; the reply reaches the waiting reader.
TEST_F(Vxi11, UdpReadsWaitWithoutHoldingOtherClients)
{
    constexpr int kUdpClients = 6;
    std::vector<std::unique_ptr<VxiClient>> udp;
    for (int i = 0; i < kUdpClients; ++i)
    {
        udp.push_back(std::make_unique<VxiClient>());
        ASSERT_TRUE(udp.back()->ConnectUdp(bridge->Server().UdpPort()));
        ASSERT_EQ(udp.back()->CreateLink("inst0").error, kVxiNoError);
    }
    // Without a message to answer, a read says so at once.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(udp[0]->ReadReply(1024, 10000).error, kVxiIoError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kReadWaitMs));

    suiteHost.SetUiGateClosed(true);
    for (auto& c : udp)
        ASSERT_EQ(c->Write("*ESR?\n", 10000).error, kVxiNoError);
    std::vector<std::string> replies(kUdpClients);
    std::vector<std::thread> readers;
    for (int i = 0; i < kUdpClients; ++i)
        readers.emplace_back([&, i] { replies[size_t(i)] = udp[size_t(i)]->ReadReply(1024, 10000).data; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CVxi11Server::WaitingReads() < kUdpClients && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CVxi11Server::WaitingReads(), std::size_t(kUdpClients));
    // A TCP client's calls are answered while all six wait.
    CreateLink("inst0");
    EXPECT_EQ(ReadStb(), ScpiStatusByte(false));
    EXPECT_EQ(CVxi11Server::WaitingReads(), std::size_t(kUdpClients));
    suiteHost.SetUiGateClosed(false);
    for (std::thread& t : readers)
        t.join();
    for (const std::string& r : replies)
        EXPECT_EQ(r, "0\n");
    // No channel ends a link made over UDP: its client ends it.
    for (auto& c : udp)
        EXPECT_EQ(c->DestroyLink(c->lid), kVxiNoError);
    Write("*IDN?\n");
    EXPECT_EQ(ReadReply().data, "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n");
}

// An *OPC? whose operation still runs waits without holding the other
// links: another link's query is answered meanwhile, and the waiting
// message goes on, as one reply, once the operation has ended; one whose
// wait runs out answers +0 and says why.
TEST_F(Vxi11, OperationCompleteQueryWaitsWithoutHoldingOtherLinks)
{
    CreateLink("inst0");
    suiteHost.opcFlag = 0;
    ASSERT_EQ(Write("*ESR?;*OPC?;SERV:PORT:COUN?\n", 60000).error, kVxiNoError);
    Read waited{};
    std::thread reader([&] { waited = ReadReply(1024, 60000); });
    ExpectAnotherLinkAnsweredWhileTheReadWaits("the *OPC?");
    suiteHost.opcFlag = 1;
    reader.join();
    EXPECT_EQ(waited.error, kVxiNoError);
    EXPECT_EQ(waited.data, "0;+1;4\n");

    suiteHost.opcFlag = 0;
    Write("*OPC?\n", 400);
    EXPECT_EQ(ReadReply(1024, 5000).data, "+0\n");
    suiteHost.opcFlag = 1;
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "-200,\"Execution error;Operation not complete;OPC?<Err>\"\n");
}

// A link destroyed while its messages still queue behind an *OPC?: the
// commands it was told they were taken run all the same (a *CLS that clears
// an earlier -410, a setting); only their replies reach nobody.
TEST_F(Vxi11, MessagesQueuedBeforeTheLinkIsDestroyedStillRun)
{
    CreateLink("inst0");
    Write("*ESR?\n");
    ASSERT_TRUE(WaitForReadBuffer("0\n"));
    suiteHost.opcFlag = 0;
    ASSERT_EQ(Write("*OPC?\n", 60000).error, kVxiNoError); // -410, then waits
    ASSERT_EQ(Write("*ESE 16;*CLS\n", 60000).error, kVxiNoError);
    EXPECT_EQ(DestroyLink(lid), kVxiNoError);
    // The *CLS, last of the message, has run once the -410 is gone.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_ScpiErrorQueue.Count() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    ASSERT_EQ(other.CreateLink("inst0").error, kVxiNoError);
    other.Write("*ESE?;SYST:ERR?\n");
    EXPECT_EQ(other.ReadReply().data, "16;+0,\"No error\"\n");
    suiteHost.opcFlag = 1;
    other.Write("*ESE 0\n");
    other.Write("*ESE?\n");
    EXPECT_EQ(other.ReadReply().data, "0\n");
    EXPECT_EQ(other.DestroyLink(other.lid), kVxiNoError);
}

// *WAI waits as *OPC? does, without holding the other links: the query
// after it is answered once the operation has ended.
TEST_F(Vxi11, WaitToContinueWaitsWithoutHoldingOtherLinks)
{
    CreateLink("inst0");
    suiteHost.opcFlag = 0;
    ASSERT_EQ(Write("*WAI;SERV:PORT:COUN?\n", 60000).error, kVxiNoError);
    Read waited{};
    std::thread reader([&] { waited = ReadReply(1024, 60000); });
    ExpectAnotherLinkAnsweredWhileTheReadWaits("the *WAI");
    EXPECT_TRUE(waited.data.empty()) << "answered before the operation ended";
    suiteHost.opcFlag = 1;
    reader.join();
    EXPECT_EQ(waited.error, kVxiNoError);
    EXPECT_EQ(waited.data, "4\n");
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "+0,\"No error\"\n");
}

// A data query that waits for a fresh sweep of its channel waits as *OPC?
// does, without holding the other links: another link's query is answered
// meanwhile, never on a wait of the interface thread, and the data come, as
// one reply with the parts before, once the sweep is in. One whose wait runs
// out answers the data at hand and queues -410.
TEST_F(Vxi11, DataQueryWaitsForItsSweepWithoutHoldingOtherLinks)
{
    CreateLink("inst0");
    suiteHost.MakeChannels(1);
    const int sweepWaits = suiteHost.sweepWaits;
    suiteHost.sweepStepEnds = false;
    ASSERT_EQ(Write("SERV:PORT:COUN?;:CALC1:DATA:FDAT?\n", 60000).error, kVxiNoError);
    Read waited{};
    std::thread reader([&] { waited = ReadReply(1 << 20, 60000); });
    ExpectAnotherLinkAnsweredWhileTheReadWaits("the data query");
    EXPECT_TRUE(waited.data.empty()) << "answered before the sweep was in";
    suiteHost.sweepStepEnds = true;
    reader.join();
    EXPECT_EQ(waited.error, kVxiNoError);
    ASSERT_EQ(waited.data.rfind("4;", 0), 0u) << waited.data.substr(0, 40);
    EXPECT_EQ(std::count(waited.data.begin(), waited.data.end(), ','), 2 * 201 - 1);
    EXPECT_EQ(suiteHost.sweepWaits, sweepWaits) << "the interface thread waited for the sweep";
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "+0,\"No error\"\n");

    suiteHost.sweepStepEnds = false;
    Write("CALC1:DATA:FDAT?\n", 400);
    const Read late = ReadReply(1 << 20, 5000);
    suiteHost.sweepStepEnds = true;
    EXPECT_EQ(std::count(late.data.begin(), late.data.end(), ','), 2 * 201 - 1);
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data.rfind("-410,", 0), 0u);
    EXPECT_EQ(suiteHost.sweepWaits, sweepWaits);
    suiteHost.models.clear();
}

// A marker search waits for its channel's measurement in the same way: the
// other links are answered meanwhile, and the search runs once the channel
// has been measured; one never measured in the wait is not searched.
TEST_F(Vxi11, MarkerSearchWaitsForItsChannelWithoutHoldingOtherLinks)
{
    CreateLink("inst0");
    suiteHost.MakeChannels(1);
    CChannel& channel = *suiteHost.models.at(0);
    Write("CALC1:MARK1 ON;:CALC1:MARK1:FUNC:TYPE MAX\n");
    channel.SetMeasureStatus(0);
    ASSERT_EQ(Write("CALC1:MARK1:FUNC:EXEC;:SERV:PORT:COUN?\n", 60000).error, kVxiNoError);
    Read waited{};
    std::thread reader([&] { waited = ReadReply(1024, 60000); });
    ExpectAnotherLinkAnsweredWhileTheReadWaits("the marker search");
    EXPECT_TRUE(waited.data.empty()) << "answered before the channel was measured";
    channel.SetMeasureStatus(1);
    reader.join();
    EXPECT_EQ(waited.data, "4\n");
    Write("SYST:ERR?\n");
    EXPECT_EQ(ReadReply().data, "+0,\"No error\"\n");

    channel.SetMeasureStatus(0);
    Write("CALC1:MARK1:FUNC:EXEC\n", 400);
    Write("SYST:ERR?\n", 5000);
    EXPECT_EQ(ReadReply(1024, 5000).data,
              "-200,\"Execution error;Operation not complete;CALC1:MARK1:FUNC:EXEC<Err>\"\n");
    channel.SetMeasureStatus(1);
    suiteHost.models.clear();
}

// A link is its client's: another client naming its id is refused, and the
// link works on.
TEST_F(Vxi11, ALinkIsOpenOnlyToItsClient)
{
    CreateLink("inst0");
    Write("*ESR?\n");
    ASSERT_TRUE(WaitForReadBuffer("0\n"));
    VxiClient other;
    ASSERT_TRUE(other.Connect(bridge->Server().TcpPort()));
    other.lid = lid;
    EXPECT_EQ(other.Write("*RST\n").error, kVxiInvalidLink);
    EXPECT_EQ(other.ReadReply().error, kVxiInvalidLink);
    EXPECT_EQ(other.DestroyLink(lid), kVxiInvalidLink);
    EXPECT_EQ(ReadReply().data, "0\n");
    EXPECT_EQ(DestroyLink(lid), kVxiNoError);
}

// A client with many links makes room among its own; other clients' open
// links are never taken, and a new link is refused while they fill the
// table. A link whose channel has closed gives its place.
TEST_F(Vxi11, NewLinksTakeNoOtherClientsLink)
{
    CreateLink("inst0"); // the idle client's
    VxiClient greedy;
    ASSERT_TRUE(greedy.Connect(bridge->Server().TcpPort()));
    for (std::size_t i = 0; i < CVxi11Server::kMaxLinks + 6; ++i)
        ASSERT_EQ(greedy.CreateLink("inst0").error, kVxiNoError) << i;
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
    greedy.Disconnect();

    std::vector<std::unique_ptr<VxiClient>> others;
    long refused = kVxiNoError;
    while (others.size() < CVxi11Server::kMaxLinks && refused == kVxiNoError)
    {
        others.push_back(std::make_unique<VxiClient>());
        ASSERT_TRUE(others.back()->Connect(bridge->Server().TcpPort()));
        refused = others.back()->CreateLink("inst0").error;
    }
    EXPECT_EQ(refused, kVxiOutOfResources);
    EXPECT_EQ(others.size(), CVxi11Server::kMaxLinks);
    Write("*ESR?\n");
    EXPECT_EQ(ReadReply().data, "0\n");
    others.front()->Disconnect();
    EXPECT_EQ(others.back()->CreateLink("inst0").error, kVxiNoError);
}

// A client that writes faster than the commands run: one push signal stands
// for every message queued meanwhile, and each is served without waiting for
// another (a wait per message would take ten times 200 ms).
TEST(CmdQueue, QueuedMessagesAreServedWithoutAWaitEach)
{
    CCmdQueue queue;
    for (int i = 0; i < 10; ++i)
        queue.Push(std::to_string(i));
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_FALSE(queue.Wait());
        ASSERT_TRUE(queue.Pop(text));
        EXPECT_EQ(text, std::to_string(i));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(VxiBridge, OperationCompleteQueryBecomesACommandOfItsOwn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*RST *OPC?\n", "*RST ;*OPC?\n"},
        {"*OPC?\n", "*OPC?\n"},
        {":*OPC?\n", ":*OPC?\n"},
        {"*RST;*OPC?\n", "*RST;*OPC?\n"},
        {"AB*OPC?;*OPC?", "AB;*OPC?;*OPC?"},
    };
    for (const auto& [in, want] : cases)
    {
        std::string m = in;
        CVxiBridge::SeparateOpcQuery(m);
        EXPECT_EQ(m, want);
    }
}
} // namespace

// Over this link too a query that answers nothing (the capture start, a
// refused query) leaves no empty place in the message's joined reply.
TEST_F(Vxi11, QueriesWithoutAReplyLeaveNoEmptyPlaceInTheJoinedReply)
{
    CreateLink("inst0");
    suiteHost.MakeChannels(1);
    const std::string idn = "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n";
    const struct
    {
        const char* message;
        std::string reply;
    } cases[] = {
        {"CALC1:SWIT:MEAS?;*OPC?\n", "+1\n"},
        {"*OPC?;CALC1:SWIT:MEAS?\n", "+1\n"},
        {"*OPC?;CALC1:SWIT:MEAS?;*OPC?\n", "+1;+1\n"},
        {"CALC1:PAR9:DEF?;*IDN?\n", idn},
        {"FOO?;*OPC?\n", "NONE;+1\n"},
    };
    for (const auto& c : cases)
    {
        Write(c.message);
        EXPECT_EQ(ReadReply().data, c.reply) << c.message;
    }
    g_ScpiErrorQueue.Clear();
}
