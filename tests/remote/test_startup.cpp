// Remote commands while the program starts: the few that need nothing of the
// main window answer, every other one is refused as not ready, and none is
// handed to the interface thread, which is busy starting.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "remote/core/scpicommon.h"
#include "remote/core/scpistartup.h"
#include "scpitesthost.h"

namespace
{
constexpr const char* kIdn = "Norvane Technologies,R7402K,00000000000000,V1.1.3.15";

class ScpiStartUp : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        host.connected = true;
        host.opcFlag = 1;
        RfOutputState = 1;
        // No *OPC? of these tests waits unless it says so.
        ScpiBeginStartUp(0);
    }
    void TearDown() override
    {
        ScpiEndStartUp();
        RfOutputState = 1;
        ScpiFixture::TearDown();
    }

    static std::string NotReady(const std::string& header)
    {
        return "-200,\"Execution error;not ready;" + header + "<Err>\"";
    }
};

TEST_F(ScpiStartUp, OnlyTheCommandsThatNeedNoWindowRun)
{
    struct Case
    {
        const char* message;
        std::string reply;
        std::string error; // the one error queued, or none
    };
    const Case cases[] = {
        {"*IDN?", std::string(kIdn) + "\n", ""},
        {"*idn?", std::string(kIdn) + "\n", ""},
        {"READY?", "0\n", ""},
        {"*CLS", "", ""},
        {"SYST:ERR?", "+0,\"No error\"\n", ""},
        {"SYSTem:ERRor?", "+0,\"No error\"\n", ""},
        // Set commands change nothing; queries get the refusal's answer.
        {"*RST", "", NotReady("RST")},
        {"SYST:PRES", "", NotReady("SYST:PRES")},
        {"*OPC", "", NotReady("OPC")},
        {"ABOR", "", NotReady("ABOR")},
        {"OUTP OFF", "", NotReady("OUTP")},
        {"OUTP?", "NONE\n", NotReady("OUTP?")},
        {"SENS1:FREQ:STAR 1e9", "", NotReady("SENS1:FREQ:STAR")},
        {"CALC2:PAR1:DEF S21", "", NotReady("CALC2:PAR1:DEF")},
        {"CALC1:DATA:FDAT?", "NONE\n", NotReady("CALC1:DATA:FDAT?")},
        {"DISP:SPL 2", "", NotReady("DISP:SPL")},
        {"INIT5:IMM", "", NotReady("INIT5:IMM")},
        {"SYST:DATE?", "NONE\n", NotReady("SYST:DATE?")},
        {"MMEM:LOAD:STAT 'State1.sta'", "", NotReady("MMEM:LOAD:STAT")},
        {"REMOTE:HOOK ON", "", NotReady("REMOTE:HOOK")},
        {"*ESR?", "NONE\n", NotReady("ESR?")},
        // What is no command stays what it always is.
        {"FOO:BAR", "", "-113,\"Undefined header;FOO:BAR<Err>\""},
        {"FOO?", "NONE\n", "-113,\"Undefined header;FOO?<Err>\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.reply);
        EXPECT_EQ(NextError(), c.error.empty() ? "+0,\"No error\"" : c.error);
        EXPECT_EQ(NextError(), "+0,\"No error\"");
    }
    // Nothing reached the program or the interface thread.
    EXPECT_EQ(host.presets, 0);
    EXPECT_EQ(host.aborts, 0);
    EXPECT_TRUE(host.rfCalls.empty());
    EXPECT_EQ(RfOutputState, 1);
    EXPECT_EQ(host.uiRuns, 0);
    EXPECT_FALSE(host.remoteEntered);
    EXPECT_EQ(RemoteModeFlag.load(), 0);
    EXPECT_EQ(RemoteHookEnabled, 0);
    EXPECT_EQ(host.opcFlag, 1);
}

TEST_F(ScpiStartUp, AMessageMixesAnswersAndRefusalsInOrder)
{
    EXPECT_EQ(Run("*CLS;*IDN?;READY?;SENS:SWE:POIN 11;COUN?"), std::string(kIdn) + ";0;NONE\n");
    EXPECT_EQ(NextError(), NotReady("SENS:SWE:POIN"));
    // The header path carries on after a command as always.
    EXPECT_EQ(NextError(), NotReady("SENS:SWE:COUN?"));
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // *CLS empties what the refusals queued.
    Run("*RST;*RST");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 2);
    Run("*CLS");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

TEST_F(ScpiStartUp, TheRefusalNamesTheHeaderOnlyPrintableAndCut)
{
    // A parameter never shows; a header of control bytes and a long one
    // are shown as the decoder shows every header.
    Run(std::string("SENS:FREQ:STAR \x01\x02secret"));
    EXPECT_EQ(NextError(), NotReady("SENS:FREQ:STAR"));
    const std::string longHeader = "SENS:" + std::string(5000, 'X');
    Run(longHeader + " 1");
    const std::string error = NextError();
    EXPECT_EQ(error.rfind("-200,\"Execution error;not ready;SENS:XXX", 0), 0u) << error;
    EXPECT_LT(error.size(), 400u);
    Run(std::string("CALC\x7f\x1b:PAR 1"));
    const std::string shown = NextError();
    for (char ch : shown)
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << int(ch);
}

TEST_F(ScpiStartUp, OperationCompleteWaitsForStartUp)
{
    // Start-up that does not end within the wait: "+0" and the reason.
    EXPECT_EQ(Run("*OPC?"), "+0\n");
    EXPECT_EQ(NextError(), "-200,\"Execution error;Operation not complete;OPC?<Err>\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");

    // Start-up that ends while the query waits: "+1", long before its wait
    // would have ended.
    ScpiBeginStartUp(600000);
    std::mutex lock;
    std::condition_variable seen;
    bool identified = false;
    std::string out;
    ScpiSetReplySink(kScpiSourceTcp,
                     [&](const char* b, std::size_t n)
                     {
                         std::lock_guard l(lock);
                         out.append(b, n);
                         identified = out.find(kIdn) != std::string::npos;
                         seen.notify_all();
                     });
    std::thread client([this] { ScpiExecuteTcpMessage(registry, "*IDN?;*OPC?"); });
    {
        std::unique_lock l(lock);
        seen.wait(l, [&] { return identified; });
    }
    ScpiEndStartUp();
    client.join();
    EXPECT_EQ(out, std::string(kIdn) + ";+1\n");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
}

TEST_F(ScpiStartUp, AClosingLinkEndsTheWaitWithoutAnAnswer)
{
    ScpiBeginStartUp(600000);
    std::mutex lock;
    std::condition_variable seen;
    std::string out;
    ScpiSetReplySink(kScpiSourceTcp,
                     [&](const char* b, std::size_t n)
                     {
                         std::lock_guard l(lock);
                         out.append(b, n);
                         seen.notify_all();
                     });
    std::thread client([this] { ScpiExecuteTcpMessage(registry, "*IDN?;*OPC?"); });
    {
        std::unique_lock l(lock);
        seen.wait(l, [&] { return !out.empty(); });
    }
    // The query waits for start-up (or is about to): the closing link ends
    // it at once, without an answer, long before its wait would end.
    ScpiSetLinkClosing(kScpiSourceTcp, true);
    client.join();
    ScpiSetLinkClosing(kScpiSourceTcp, false);
    // The message's reply ends as always; *OPC? added nothing to it.
    EXPECT_EQ(out, std::string(kIdn) + "\n");
    EXPECT_TRUE(ScpiStarting());
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
}

TEST_F(ScpiStartUp, OnceStartedEveryCommandRunsAsAlways)
{
    EXPECT_EQ(Run("READY?"), "0\n");
    ScpiEndStartUp();
    EXPECT_FALSE(ScpiStarting());
    EXPECT_EQ(Run("READY?"), "1\n");
    Run("*RST");
    EXPECT_EQ(host.presets, 1);
    Run("OUTP OFF");
    EXPECT_EQ(RfOutputState, 0);
    EXPECT_EQ(Run("*OPC?"), "+1\n");
    EXPECT_TRUE(host.remoteEntered);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}
} // namespace
