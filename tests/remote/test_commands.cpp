// Common, SYSTem, FORMat, SERVice and STATus commands, and how a
// command reaches its executor.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/event.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpisplitter.h"
#include "remote/core/vxi11link.h"
#include "scpicommandtables.h"
#include "scpitesthost.h"

namespace
{
using ScpiCommands = ScpiFixture;

using ScpiCommandReplies = ScpiFixture;

TEST_F(ScpiCommandReplies, FixedAndStateReplies)
{
    host.channels = 2;
    host.activeChannel = 1;
    host.activeTraces[1] = 2;
    for (const ScpiReplyCase& c : kCommonReplyCases)
    {
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.message;
    }
    EXPECT_EQ(host.rfCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.GetKeyboardLock(), 1);
}

// Headers with no setting or state behind them: each set form queues -113
// and changes nothing, each query answers "NONE" and queues -113.
TEST_F(ScpiCommands, HeadersWithNothingBehindThemAreUndefined)
{
    host.MakeChannels(2);
    const char* const headers[] = {
        "SYST:BACK ON",
        "SYST:BACK?",
        "SYST:CORR OFF",
        "SYST:SEC:LEV HIGH",
        "SYST:BEEP:COMP:IMM",
        "SYST:BEEP:COMP:STAT OFF",
        "SYST:BEEP:COMP:STAT?",
        "SYST:BEEP:WARN:IMM",
        "SYST:BEEP:WARN:STAT OFF",
        "SYST:BEEP:WARN:STAT?",
        "SYST:CONN:SER:NUMB 1234",
        "SYST:CYCL:TIME:MEAS?",
        "SYST:CYCL:TIME:METH 1",
        "SYST:CYCL:TIME:METH?",
        "SYST:CYCL:TIME:REST",
        "SYST:DYN:RANG:EXT ON",
        "SYST:DYN:RANG:EXT?",
        "SYST:CURR:CONS?",
        "SYST:CAP:CURR:CONS?",
        "SYST:COMM:ECAL:CHEC",
        "SYST:COMM:ECAL:DATA?",
        "SYST:COMM:ECAL:IMP 1",
        "SYST:COMM:ECAL:IMP?",
        "SYST:COMM:ECAL:THRU",
        "SYST:COMM:PSEN:READ?",
        "SYST:COMM:PSEN:TYPE 1",
        "SYST:COMM:PSEN:TYPE?",
        "SYST:COMM:PSEN:ZERO",
        "SYST:COMM:PSEN:NI568X:RES:NAME \"x\"",
        "SYST:COMM:PSEN:NI568X:RES:NAME?",
        "SENS1:CORR:COLL:ECAL:CCH",
        "SENS1:CORR:COLL:ECAL:ERES 12",
        "SENS1:CORR:COLL:ECAL:INF?",
        "SENS1:CORR:COLL:ECAL:ORI:EXEC",
        "SENS1:CORR:COLL:ECAL:ORI:STAT OFF",
        "SENS1:CORR:COLL:ECAL:PATH \"x\"",
        "SENS1:CORR:COLL:ECAL:PATH? 1",
        "SENS1:CORR:COLL:ECAL:THER:COMP OFF",
        "SENS1:CORR:COLL:ECAL:UCH \"x\"",
        "SENS1:CORR:COLL:ECAL:UCH?",
        "SENS1:CORR:COLL:ECAL:UCH:STAT ON",
        "SENS1:CORR:COLL:ECAL:UCH:STAT?",
        "SENS1:CORR:COLL:CKIT:ORD1:OPEN 2",
        "SENS1:CORR:COLL:CKIT:ORD1:OPEN?",
        "SENS1:CORR:COLL:CKIT:ORD1:THRU?",
        "SENS1:CORR:COLL:CKIT:ORD2:TRLR?",
    };
    for (const char* header : headers)
    {
        const std::string text = header;
        const std::string name = text.substr(0, text.find(' '));
        const bool query = name.back() == '?';
        EXPECT_EQ(Run(text), query ? "NONE\n" : "") << text;
        EXPECT_EQ(NextError(), "-113,\"Undefined header;" + name + "<Err>\"") << text;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << text;
    }
}

// The states that are real here answer them.
TEST_F(ScpiCommands, SystemAndEcalStatesThatAreAnswered)
{
    host.MakeChannels(2);
    host.serialNumber = "75021200850000";
    const ScpiReplyCase cases[] = {
        // The connected instrument's serial number, *IDN?'s third field.
        {"SYST:CONN:SER:NUMB?", "75021200850000\n"},
        {"*IDN?", "Norvane Technologies,R7402K,75021200850000,V1.1.3.15\n"},
        // The display hides nothing: no security level is in force.
        {"SYST:SEC:LEV?", "NONE\n"},
        // The ECal process finds the module's orientation itself and loads
        // the characterisation of the module's present temperature.
        {"SENS1:CORR:COLL:ECAL:ORI:STAT?", "1\n"},
        {"SENS1:CORR:COLL:ECAL:THER:COMP?", "+1\n"},
    };
    for (const ScpiReplyCase& c : cases)
    {
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.message;
    }
}

TEST_F(ScpiCommands, FormatPushAndPop)
{
    EXPECT_EQ(Run("FORM:DATA?;FORM:BORD?"), "ASCii;NORMal\n");
    // The type in short or long form and any case, with its optional length.
    const struct
    {
        const char* parameter;
        int format;
    } forms[] = {
        {"REAL,64", kScpiFormatReal},    {"real", kScpiFormatReal},      {"asc", kScpiFormatAscii},
        {"REAL,32", kScpiFormatReal32},  {"Real , 64", kScpiFormatReal}, {"ASCii", kScpiFormatAscii},
        {"real32", kScpiFormatReal32},   {"ascii,0", kScpiFormatAscii},  {"REAL,16", kScpiFormatAscii},
        {"REAL32,64", kScpiFormatAscii},
    };
    for (const auto& f : forms)
    {
        Run(std::string("FORM:DATA ") + f.parameter);
        EXPECT_EQ(ScpiDataFormat, f.format) << f.parameter;
    }
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
    Run("FORM:BORD swap");
    EXPECT_EQ(ScpiByteOrder, kScpiOrderSwapped);
    Run("FORM:DATA REAL;FORM:BORD SWAPped");
    EXPECT_EQ(Run("FORM:DATA?;FORM:BORD?"), "REAL;SWAPped\n");
    Run("FORM:BORD NORM");
    EXPECT_EQ(ScpiByteOrder, kScpiOrderNormal);
    Run("FORM:POP"); // nothing pushed yet: ASCii, normal order
    EXPECT_EQ(Run("FORM:DATA?;FORM:BORD?"), "ASCii;NORMal\n");
    Run("FORM:PUSH REAL32,SWAP;FORM:DATA ASC;FORM:POP");
    EXPECT_EQ(Run("FORM:DATA?;FORM:BORD?"), "REAL32;SWAPped\n");
    Run("FORM:PUSH REAL"); // no comma: nothing changes
    EXPECT_EQ(ScpiDataFormat, kScpiFormatReal32);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
    Run("FORM:PUSH");
    EXPECT_EQ(NextError().substr(0, 5), "-109,");
    // The saved pair and the format as at start-up, for whatever runs next
    // in the process.
    Run("FORM:PUSH ASC,NORM");
}

TEST_F(ScpiCommands, ClockRollsOverAndRefusesBadFields)
{
    host.clock = 1700000000; // 2023-11-14 22:13:20 UTC
    setenv("TZ", "UTC", 1);
    tzset();
    Run("SYST:DATE 2024,2,30");
    EXPECT_EQ(Run("SYST:DATE?"), "2024,3,1\n");
    EXPECT_EQ(Run("SYST:TIME?"), "22,13,20\n");
    Run("SYST:TIME 10,20");
    EXPECT_EQ(Run("SYST:TIME?"), "10,20,0\n");
    Run("SYST:DATE 2024,13,1");
    EXPECT_EQ(NextError().substr(0, 5), "-222,");
    EXPECT_EQ(Run("SYST:DATE?"), "2024,3,1\n");
    Run("SYST:TIME 24,0,0");
    EXPECT_EQ(NextError().substr(0, 5), "-222,");
}

TEST_F(ScpiCommands, StimulusAsTextAndAsBlock)
{
    host.MakeChannels(1);
    // 1 Hz above 8.5 GHz is lost in single precision; the text keeps it.
    host.models[0]->SetStimulusAll(1e6, 8.5e9 + 1, (1e6 + 8.5e9 + 1) / 2, 8.5e9 + 1 - 1e6);
    host.models[0]->SetSweepPoints(2, true);
    EXPECT_EQ(Run("SENS1:FREQ:DATA?"), "+1.0000000000000000E+06,+8.5000000010000000E+09\n");
    host.models[0]->SetStimulusAll(1e6, 2.5e9, (1e6 + 2.5e9) / 2, 2.5e9 - 1e6);
    Run("FORM:DATA REAL");
    EXPECT_EQ(Run("SENS:FREQ:DATA?"),
              std::string("#6000016\x41\x2E\x84\x80\0\0\0\0\x41\xE2\xA0\x5F\x20\0\0\0\n", 25));
    Run("FORM:DATA ASC");
    EXPECT_EQ(Run("SENS2:FREQ:DATA?"), "");
    EXPECT_EQ(NextError(), "+50,\"The specified channel was not found;SENS2:FREQ:DATA?<Err>\"");
    EXPECT_EQ(Run("SENS1:FREQ:DATA 1E9"), "");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
}

TEST_F(ScpiCommands, UndefinedAndUnbuiltHeaders)
{
    EXPECT_EQ(Run("SYST:BEEP:COMP:XYZ"), "");
    EXPECT_EQ(NextError(), "-113,\"Undefined header;SYST:BEEP:COMP:XYZ<Err>\"");
    EXPECT_EQ(Run("SYST:POFF"), "");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    EXPECT_EQ(Run("REMOTE:XYZ"), "");
    EXPECT_EQ(NextError(), "-113,\"Undefined header;REMOTE:XYZ<Err>\"");
    EXPECT_EQ(Run("OUTP:STAT:XYZ"), "");
    EXPECT_EQ(NextError(), "-113,\"Undefined header;OUTP:STAT:XYZ<Err>\"");
    // Without a module there is no temperature; a module has one and no
    // frequency data to give.
    EXPECT_EQ(Run("SYST:COMM:ECAL:TEMP:SENS?"), "");
    EXPECT_EQ(NextError(),
              "-200,\"Execution error;ECal module not connected;SYST:COMM:ECAL:TEMP:SENS?<Err>\"");
    host.ecalConnected = true;
    host.ecalTemperature = 23.5;
    EXPECT_EQ(Run("SYST:COMM:ECAL:TEMP:SENS?"), "+2.35000000000E+01\n");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Run("SYST:COMM:ECAL:FREQ:DATA?"), "NONE\n");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    // A command that fails does not stop the later ones of its message; the
    // event register, cleared before, already holds its command error.
    Run("*CLS");
    EXPECT_EQ(Run("FOO;*ESR?"), "32\n");
}

TEST_F(ScpiCommands, RecordIsClearedAfterEveryCommand)
{
    RemoteModeFlag = 1;
    for (const char* m : {"OUTP ON", "FORM:DATA ASC", "SYST:KLOC:KBD 0", "*ESR?", "TRIG:SOUR BUS", "INIT"})
    {
        // The link's record, decoded and executed as a message's command is.
        ScpiNodeList nodes;
        SplitHeaderNodes(m, nodes);
        ScpiCommandRecord r;
        ScpiCommandSource = kScpiSourceTcp;
        ScpiBeginMessage(1, 0);
        ASSERT_EQ(ScpiDecodeHeader(registry, nodes, r), 1) << m;
        ScpiExecute(registry, r);
        ScpiEndMessage();
        EXPECT_EQ(r.code, 0u) << m;
        EXPECT_EQ(r.index1, -1);
        EXPECT_EQ(r.index2, -1);
        EXPECT_EQ(r.channel, 1);
        EXPECT_EQ(r.trace, 1);
        EXPECT_EQ(r.marker, 0);
        EXPECT_EQ(r.realValue, 0.0);
        EXPECT_EQ(r.intValue, -1);
        EXPECT_TRUE(r.text.empty()) << m;
        EXPECT_TRUE(r.IsCleared());
    }
}

TEST_F(ScpiCommands, FirstRemoteCommandEntersRemoteModeOnce)
{
    EXPECT_EQ(Run("*ESR?"), "0\n");
    EXPECT_TRUE(host.remoteEntered);
    EXPECT_EQ(RemoteModeFlag.load(), 1);
    EXPECT_EQ(host.uiRuns, 1);
    Run("*ESR?;*ESR?");
    EXPECT_EQ(host.uiRuns, 1);
}

TEST_F(ScpiCommands, DisplaySplitRunsOnTheUserInterfaceThreadOnce)
{
    RemoteModeFlag = 1;
    ScpiCommandRecord record;
    record.code = 446;
    PendingRemoteCommands = 0;
    ScpiOnRemoteCommand(registry, record);
    EXPECT_TRUE(record.IsCleared());
    record.code = 110; // not 446 and nothing pending: not executed here
    ScpiOnRemoteCommand(registry, record);
    EXPECT_EQ(record.code, 110u);
}

TEST_F(ScpiCommands, RemoteHook)
{
    Run("REMOTE:HOOK ON");
    EXPECT_EQ(RemoteHookEnabled.load(), 1);
    Run("REMOTE:HOOK OFF"); // not in remote mode: the switch stays
    EXPECT_EQ(RemoteHookEnabled.load(), 1);
    EXPECT_EQ(host.locals, 0);
    host.takeover = true; // in remote mode: the switch goes off and the front panel is local again
    Run("REMOTE:HOOK OFF");
    EXPECT_EQ(RemoteHookEnabled.load(), 0);
    EXPECT_EQ(host.locals, 1);
    EXPECT_FALSE(host.takeover);
    Run("REMOTE:HOOK MAYBE");
    EXPECT_EQ(NextError().substr(0, 5), "-220,");
}

TEST_F(ScpiCommands, OperationCompleteWaitsAsLongAsTheOperationNeeds)
{
    class Waiting : public CTestHost
    {
      public:
        std::atomic<int> flag{0};
        unsigned pendingMs = 300;
        unsigned lastWaitMs = 0;
        platform::Event done;
        int GetOpcFlag() const override { return flag; }
        unsigned WaitOpcTaskEnd(unsigned ms) override
        {
            lastWaitMs = ms;
            return done.Wait(ms);
        }
        unsigned PendingOperationMs() const override { return pendingMs; }
    } waiting;
    ScpiSetHost(&waiting);
    using Clock = std::chrono::steady_clock;
    // Nobody ends the operation: after the time it needs the client reads
    // "+0" and the reason, not silence.
    auto t0 = Clock::now();
    EXPECT_EQ(Run("*OPC?"), "+0\n");
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(290));
    EXPECT_EQ(NextError(), "-200,\"Execution error;Operation not complete;OPC?<Err>\"");
    // A VXI-11 client's time-out that is shorter ends the wait early enough
    // for the answer to reach it; a VXI-11 time-out does not bound the raw socket.
    std::string vxiReply;
    ScpiSetReplySink(kScpiSourceVxi11, [&](const char* b, std::size_t n) { vxiReply.append(b, n); });
    Vxi11SetIoTimeout(400);
    waiting.pendingMs = 60000;
    t0 = Clock::now();
    ScpiExecuteMessage(registry, "*OPC?", ScpiLink::Tcp, kScpiSourceVxi11);
    const auto took = Clock::now() - t0;
    EXPECT_EQ(vxiReply, "+0\n");
    EXPECT_GE(took, std::chrono::milliseconds(300));
    // The wait asked for ends before the client's 400 ms, a tenth of them
    // kept for the answer (what the clock shows depends on the machine's load).
    EXPECT_EQ(waiting.lastWaitMs, 360u);
    EXPECT_EQ(NextError().substr(0, 5), "-200,");
    ScpiSetReplySink(kScpiSourceVxi11, nullptr);
    // The operation ends while the query waits.
    std::thread finisher(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            waiting.flag = 1;
            waiting.done.Set();
        });
    t0 = Clock::now();
    EXPECT_EQ(Run("*OPC?"), "+1\n");
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
    finisher.join();
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    Vxi11SetIoTimeout(0);
    ScpiSetHost(&host);
}

// *WAI holds the commands after it until the operation in progress has
// ended, as *OPC? does, and answers nothing itself.
TEST_F(ScpiCommands, WaitToContinueHoldsTheFollowingCommandsUntilTheOperationEnds)
{
    class Waiting : public CTestHost
    {
      public:
        std::atomic<int> flag{0};
        unsigned pendingMs = 300;
        platform::Event entered, done;
        int GetOpcFlag() const override { return flag; }
        unsigned WaitOpcTaskEnd(unsigned ms) override
        {
            entered.Set();
            return done.Wait(ms);
        }
        unsigned PendingOperationMs() const override { return pendingMs; }
    } waiting;
    ScpiSetHost(&waiting);
    // The operation ends only once *WAI waits for it; the identity after
    // it is answered then, and alone.
    std::thread finisher(
        [&]
        {
            if (waiting.entered.Wait(30000) == 0)
                waiting.flag = 1;
            waiting.done.Set();
        });
    const std::string reply = Run("*WAI;*IDN?");
    finisher.join();
    EXPECT_EQ(waiting.flag.load(), 1) << "*WAI did not wait for the operation";
    EXPECT_EQ(reply, waiting.MakerName() + "," + waiting.ModelName() + "," + waiting.SerialNumber() +
                         ",V1.1.3.15\n");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // Nobody ends it: after the time it needs the commands go on and the
    // queue says why.
    waiting.flag = 0;
    waiting.done.Reset();
    EXPECT_EQ(Run("*WAI"), "");
    EXPECT_EQ(NextError(), "-200,\"Execution error;Operation not complete;WAI<Err>\"");
    // Nothing in progress: no wait at all.
    waiting.flag = 1;
    waiting.entered.Reset();
    EXPECT_EQ(Run("*WAI"), "");
    EXPECT_NE(waiting.entered.Wait(0), 0u);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    ScpiSetHost(&host);
}
} // namespace
