// The status registers: error classes into the event register, *ESR?,
// *ESE, *SRE, *STB?, *OPC with an operation in progress, *CLS and *RST; the
// operation register (STAT:OPER) with its transition filters.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/mainwindow/scpiapphost.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpistatus.h"
#include "scpitesthost.h"

namespace
{
using ScpiStatusModel = ScpiFixture;

struct ErrorBitCase
{
    int code;
    int bit;
};

// Each code's class; the instrument's positive codes are device-dependent.
constexpr ErrorBitCase kErrorBits[] = {
    {-100, kScpiEsrCommandError},
    {-109, kScpiEsrCommandError},
    {-113, kScpiEsrCommandError},
    {-158, kScpiEsrCommandError},
    {-199, kScpiEsrCommandError},
    {-200, kScpiEsrExecutionError},
    {-211, kScpiEsrExecutionError},
    {-222, kScpiEsrExecutionError},
    {-257, kScpiEsrExecutionError},
    {-299, kScpiEsrExecutionError},
    {-300, kScpiEsrDeviceError},
    {-350, kScpiEsrDeviceError},
    {-399, kScpiEsrDeviceError},
    {-400, kScpiEsrQueryError},
    {-410, kScpiEsrQueryError},
    {-420, kScpiEsrQueryError},
    {-499, kScpiEsrQueryError},
    {49, kScpiEsrDeviceError},
    {50, kScpiEsrDeviceError},
    {52, kScpiEsrDeviceError},
    {100, kScpiEsrDeviceError},
    {0, 0},
    {-99, 0},
    {-500, 0},
};

TEST_F(ScpiStatusModel, EachErrorClassSetsItsEventBit)
{
    for (const ErrorBitCase& c : kErrorBits)
    {
        EXPECT_EQ(ScpiErrorEventBit(c.code), c.bit) << c.code;
        // Through the queue, as every error enters it.
        ScpiStatus().ClearEvents();
        g_ScpiErrorQueue.Push(ScpiErrorEntry(c.code, "x"));
        EXPECT_EQ(Run("*ESR?"), std::to_string(c.bit) + "\n") << c.code;
    }
    // Errors of several classes add up; the reading clears them all.
    g_ScpiErrorQueue.Clear();
    Run("FOO:BAR");                      // -113
    Run("*ESE 300");                     // -222
    Run("SERV:CHAN9:TRAC:ACT?");         // 50
    ScpiPushError(-420, nullptr, false); // as the VXI-11 link queues it
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrCommandError | kScpiEsrExecutionError |
                                           kScpiEsrDeviceError | kScpiEsrQueryError) +
                                "\n");
    EXPECT_EQ(Run("*ESR?"), "0\n");
}

TEST_F(ScpiStatusModel, PowerOnIsReadOnceAndAFullQueueStillRecordsTheEvent)
{
    ScpiStatus().PowerOn();
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrPowerOn) + "\n");
    EXPECT_EQ(Run("*ESR?"), "0\n");
    for (int i = 0; i < ScpiErrorQueue::kCapacity; ++i)
        ScpiPushError(-113);
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrCommandError) + "\n");
    ScpiPushError(-222); // dropped: the queue is full
    EXPECT_EQ(g_ScpiErrorQueue.Count(), ScpiErrorQueue::kCapacity);
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrExecutionError) + "\n");
}

TEST_F(ScpiStatusModel, MasksAreKeptAndRangeChecked)
{
    const struct
    {
        const char* set;
        const char* query;
        const char* reply;
        const char* error; // first five characters of SYST:ERR? after the setting
    } cases[] = {
        {"*ESE 60", "*ESE?", "60\n", "+0,\"N"},
        {"*ESE 255", "*ESE?", "255\n", "+0,\"N"},
        {"*ESE 256", "*ESE?", "255\n", "-222,"},
        {"*ESE -1", "*ESE?", "255\n", "-222,"},
        {"*ESE", "*ESE?", "255\n", "-109,"},
        {"*ESE x", "*ESE?", "255\n", "-158,"},
        {"*ESE 0", "*ESE?", "0\n", "+0,\"N"},
        {"*SRE 48", "*SRE?", "48\n", "+0,\"N"},
        // Bit 6 is the summary itself: not kept.
        {"*SRE 255", "*SRE?", "191\n", "+0,\"N"},
        {"*SRE 999", "*SRE?", "191\n", "-222,"},
        {"*SRE x", "*SRE?", "191\n", "-158,"},
        {"*SRE 0", "*SRE?", "0\n", "+0,\"N"},
    };
    for (const auto& c : cases)
    {
        Run(c.set);
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.set;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.set;
        EXPECT_EQ(Run(c.query), c.reply) << c.set;
    }
}

TEST_F(ScpiStatusModel, StatusByteSummarisesQueueEventsAndEnables)
{
    EXPECT_EQ(Run("*STB?"), "0x00,(0)\n");
    Run("FOO:BAR");
    // The queue holds the error; the event is not enabled.
    EXPECT_EQ(Run("*STB?"), "0x04,(4)\n");
    Run("*ESE 32");
    EXPECT_EQ(Run("*STB?"), "0x24,(36)\n");
    // A service request enabled on the event summary sets the master summary.
    Run("*SRE 32");
    EXPECT_EQ(Run("*STB?"), "0x64,(100)\n");
    // Reading the queue empties it; the event stays until *ESR? reads it.
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    EXPECT_EQ(Run("*STB?"), "0x60,(96)\n");
    Run("FOO:BAR");
    Run("*CLS");
    EXPECT_EQ(Run("*STB?"), "0x00,(0)\n");
    EXPECT_EQ(Run("*ESR?"), "0\n");
    EXPECT_EQ(Run("*ESE?;*SRE?"), "32;32\n") << "*CLS leaves the masks";
    // An enabled queue bit alone sets the summary too.
    Run("*SRE 4;FOO:BAR");
    EXPECT_EQ(Run("*STB?"), "0x64,(100)\n");
    // The raw socket keeps no reply: an earlier query of the message is sent.
    Run("*CLS;*ESE 0;*SRE 0");
    EXPECT_EQ(Run("*IDN?;*STB?"), "Norvane Technologies,R7402K,00000000000000,V1.1.3.15;0x00,(0)\n");
    EXPECT_EQ(Run("*STB?"), "0x00,(0)\n");
}

TEST_F(ScpiStatusModel, ResetLeavesTheRegistersAndMasks)
{
    Run("*ESE 48;*SRE 16;FOO:BAR");
    Run("*RST");
    EXPECT_EQ(Run("*ESE?;*SRE?"), "48;16\n");
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrCommandError) + "\n");
}

// The fault this replaces: *OPC set the operation-complete flag itself, so
// *OPC? after it answered +1 while the sweep still ran.
TEST_F(ScpiStatusModel, OperationCompleteWaitsForTheOperationInProgress)
{
    // None in progress: the event at once.
    host.SetOpcFlag(1);
    Run("*OPC");
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrOperationComplete) + "\n");

    // A sweep runs: *OPC leaves it running and the flag as it was.
    host.SetOpcFlag(0);
    Run("*OPC");
    EXPECT_EQ(host.GetOpcFlag(), 0);
    EXPECT_TRUE(ScpiStatus().OperationCompletePending());
    EXPECT_EQ(Run("*ESR?"), "0\n");
    EXPECT_EQ(Run("*OPC?"), "+0\n") << "the operation has not ended";
    EXPECT_EQ(NextError().substr(0, 5), "-200,");
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrExecutionError) + "\n");
    // It ends: the pending *OPC sets its event, once.
    host.SetOpcFlag(1);
    EXPECT_FALSE(ScpiStatus().OperationCompletePending());
    Run("*ESE 1");
    EXPECT_EQ(Run("*STB?"), "0x20,(32)\n");
    EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrOperationComplete) + "\n");
    host.SetOpcFlag(0);
    host.SetOpcFlag(1);
    EXPECT_EQ(Run("*ESR?"), "0\n") << "no *OPC was pending";

    // *CLS forgets a pending *OPC.
    host.SetOpcFlag(0);
    Run("*OPC;*CLS");
    host.SetOpcFlag(1);
    EXPECT_EQ(Run("*ESR?"), "0\n");
}

// A device reset (*RST, and the system preset SYST:PRES alike) forgets an
// *OPC sent before it: neither the end of the operation it waited for nor
// the end of the preset sets the event. An *OPC after the reset waits for the
// preset as any other.
TEST_F(ScpiStatusModel, ResetForgetsAPendingOperationComplete)
{
    for (const std::string reset : {"*RST", "SYST:PRES"})
    {
        SCOPED_TRACE(reset);
        host.SetOpcFlag(0);
        Run("*OPC");
        ASSERT_TRUE(ScpiStatus().OperationCompletePending());
        const int presets = host.presets;
        Run(reset);
        EXPECT_EQ(host.presets, presets + 1);
        EXPECT_FALSE(ScpiStatus().OperationCompletePending());
        host.SetOpcFlag(1);
        EXPECT_EQ(Run("*ESR?"), "0\n");

        host.SetOpcFlag(0);
        Run(reset + ";*OPC");
        EXPECT_TRUE(ScpiStatus().OperationCompletePending());
        host.SetOpcFlag(1);
        EXPECT_EQ(Run("*ESR?"), std::to_string(kScpiEsrOperationComplete) + "\n");
    }
}

// A completion at the moment *OPC looks at the flag is never lost.
TEST(ScpiStatusRegisters, CompletionRacingOperationCompleteIsNotLost)
{
    CScpiStatusRegisters registers;
    for (int round = 0; round < 2000; ++round)
    {
        registers.ClearEvents();
        std::atomic<int> flag{0};
        std::atomic<bool> go{false};
        std::thread completer(
            [&]
            {
                while (!go)
                {
                }
                flag = 1;
                registers.OperationCompleted();
            });
        go = true;
        registers.OperationCompleteCommand([&] { return flag != 0; });
        completer.join();
        ASSERT_EQ(registers.TakeEventRegister(), kScpiEsrOperationComplete) << "round " << round;
    }
}

// The program's host completes a pending *OPC when it sets the flag, and
// when a wait finds the event signalled alone.
TEST(ScpiStatusRegisters, ProgramHostCompletesAPendingOperationComplete)
{
    CScpiAppHost host;
    ScpiStatus().ClearEvents();
    host.ResetOpcTaskEnd();
    ScpiStatus().OperationCompleteCommand([&] { return host.GetOpcFlag() != 0; });
    EXPECT_EQ(ScpiStatus().EventRegister(), 0);
    host.SignalOpcTaskEnd();
    EXPECT_EQ(ScpiStatus().TakeEventRegister(), kScpiEsrOperationComplete);

    host.ResetOpcTaskEnd();
    ScpiStatus().OperationCompleteCommand([&] { return host.GetOpcFlag() != 0; });
    platform::CreateEvent("NorvaneOpcTaskEndEvent", false)->Set();
    EXPECT_EQ(host.WaitOpcTaskEnd(5000), 0u);
    EXPECT_EQ(ScpiStatus().TakeEventRegister(), kScpiEsrOperationComplete);
    host.SignalOpcTaskEnd();
}
// The fault this replaces: STAT:OPER? answered +16 whatever the instrument
// did, and its masks changed nothing.
TEST_F(ScpiStatusModel, OperationRegisterLatchesTheMeasuringTransitionsItsFiltersPass)
{
    auto measuring = [](bool on) { ScpiStatus().SetOperationCondition(kScpiOperMeasuring, on); };
    // At power on every positive transition latches and none negative.
    EXPECT_EQ(Run("STAT:OPER:PTR?;NTR?;ENAB?"), "+32767;+0;+0\n");
    EXPECT_EQ(Run("STAT:OPER?"), "+0\n");
    measuring(true);
    measuring(false);
    EXPECT_EQ(Run("STAT:OPER?"), "+16\n");
    EXPECT_EQ(Run("STAT:OPER?"), "+0\n") << "the reading clears the events";
    // Only the end of a measurement: a sweep started and still measuring
    // latches nothing, its end does.
    Run("STAT:OPER:PTR 0;NTR 16");
    measuring(true);
    EXPECT_EQ(Run("STAT:OPER?"), "+0\n");
    measuring(false);
    EXPECT_EQ(Run("STAT:OPER?"), "+16\n");
    // An enabled event sets bit 7 of the status byte, and a service request
    // enabled on it the master summary; *CLS clears the events, not the masks.
    Run("STAT:OPER:ENAB 16;*SRE 128");
    measuring(true);
    measuring(false);
    EXPECT_EQ(Run("*STB?"), "0xC0,(192)\n");
    Run("*CLS");
    EXPECT_EQ(Run("*STB?"), "0x00,(0)\n");
    EXPECT_EQ(Run("STAT:OPER?;:STAT:OPER:ENAB?;PTR?;NTR?"), "+0;+16;+0;+16\n");
    // An unchanged condition is no transition.
    Run("STAT:OPER:PTR 16");
    measuring(false);
    EXPECT_EQ(Run("STAT:OPER?"), "+0\n");
}

TEST_F(ScpiStatusModel, OperationMasksAreRangeCheckedAndNeedAValue)
{
    const struct
    {
        const char* set;
        const char* error; // first five characters of SYST:ERR? after the setting
        const char* reply; // of STAT:OPER:ENAB? after it
    } cases[] = {
        {"STAT:OPER:ENAB 32767", "+0,\"N", "+32767\n"},
        {"STAT:OPER:ENABLE 16", "+0,\"N", "+16\n"},
        {"STAT:OPER:ENAB 32768", "-222,", "+16\n"},
        {"STAT:OPER:ENAB -1", "-222,", "+16\n"},
        {"STAT:OPER:ENAB", "-109,", "+16\n"},
        {"STAT:OPER:ENAB x", "-158,", "+16\n"},
        {"STAT:OPER", "-113,", "+16\n"},
        {"STAT:OPER:COND?", "-113,", "+16\n"},
    };
    for (const auto& c : cases)
    {
        Run(c.set);
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.set;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.set;
        EXPECT_EQ(Run("STAT:OPER:ENAB?"), c.reply) << c.set;
    }
    ScpiStatus().PowerOn();
}

// No other status register exists: its masks' headers are undefined and
// leave the operation register's as they were.
TEST_F(ScpiStatusModel, AnotherRegistersMasksAreNotTheOperationRegisters)
{
    Run("STAT:OPER:ENAB 16;PTR 16;NTR 16");
    for (const char* command : {"STAT:QUES:ENAB 0", "STAT:QUES:PTR 0", "STAT:QUES:NTR 0", "STAT:QUES:ENAB?"})
    {
        const std::string reply = Run(command);
        EXPECT_EQ(reply, std::string(command).find('?') != std::string::npos ? "NONE\n" : "") << command;
        EXPECT_EQ(NextError().substr(0, 5), "-113,") << command;
        EXPECT_EQ(Run("STAT:OPER:ENAB?;PTR?;NTR?"), "+16;+16;+16\n") << command;
    }
    ScpiStatus().PowerOn();
}

// There are no handler I/O lines or multiport outputs behind CONTrol.
TEST_F(ScpiStatusModel, ControlHeadersAreUndefined)
{
    for (const char* command : {"CONT:HAND:A 255", "CONT:HAND:C?", "CONT:HAND:C:MODE?",
                                "CONT:MULT:OUTP:A:VOLT?", "CONT:MULT:PORT:X?", "CONT:HAND:OUTP?"})
    {
        const std::string reply = Run(command);
        EXPECT_EQ(reply, std::string(command).find('?') != std::string::npos ? "NONE\n" : "") << command;
        EXPECT_EQ(NextError().substr(0, 5), "-113,") << command;
    }
}

} // namespace
