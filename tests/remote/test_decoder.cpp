// Header decoding: the root table and the tables of the roots built here.
#include <gtest/gtest.h>

#include <thread>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "scpitesthost.h"

namespace
{
// Checks how the text of a command becomes a filled ScpiCommandRecord. Decode splits the text into
// header nodes and hands them to ScpiDecodeHeader with the fixture's registry, leaving the result
// in the shared record for the test to inspect. Tests about replies and queued errors use Run
// instead, which takes a whole message through decoding and execution. The error queue is shared
// by the tests' commands and threads, so it is cleared before a test relies on the exact entries.
class ScpiDecoder : public ScpiFixture
{
  protected:
    // Decodes one command (given as a TCP message of one command).
    int Decode(const std::string& command)
    {
        ScpiNodeList nodes;
        SplitHeaderNodes(command, nodes);
        // The record is reused from one call to the next, so it is reset here; otherwise a value
        // left by the previous command could pass for one decoded now.
        record.Reset();
        ScpiCommandSource = kScpiSourceTcp;
        return ScpiDecodeHeader(registry, nodes, record);
    }
    ScpiCommandRecord record;
};

// One row of the decoding table. The defaults are what a cleared record holds, so a row that
// leaves out intValue and text also checks that the decoder put nothing there.
struct DecodeCase
{
    const char* command;
    // The decoder's return value, which is not the same as a known command: "OUTP:STAT:XYZ"
    // returns 1 with code 0, while "SYST:BEEP:COMP:STAT?" returns 0.
    int ok;
    std::uint32_t code;
    int intValue = -1;
    const char* text = "";
};

// Compares return value, code, integer and text for a list of headers. Setting and query usually
// differ in code, as OUTP 101 and OUTP? 102, but *SRE uses 112 for both and is told apart by its
// integer, 5 against -1.
TEST_F(ScpiDecoder, TableOfHeaders)
{
    // Some rows pin down where a parameter goes. OUTP takes ON, true, 1 or a quoted word and
    // yields 1 or 0; TRIG:SOUR keeps its word as text; TRIG:EXT:DEL 2.9 leaves both the integer
    // and the text untouched. FORM:PUSH without its parameter still decodes to 506, so a missing
    // value there is not the decoder's to refuse.
    const DecodeCase cases[] = {
        {"*IDN?", 1, 110},
        {"*idn?", 1, 110},
        {"*OPC", 1, 105},
        {"*OPC?", 1, 106},
        {"*STB?", 1, 109},
        {"*CLS", 1, 107},
        {"*WAI", 1, 108},
        {"*RST", 1, 111},
        {"ABOR", 1, 100},
        {"*SRE 5", 1, 112, 5},
        {"*SRE?", 1, 112},
        {"*ESE 5", 1, 113, 5},
        {"*ESE?", 1, 114},
        {"*ESR?", 1, 115},
        {"READY?", 1, 116},
        {"INIT:SING", 1, 1127},
        {"XYZ:SING", 1, 1127},
        {"OUTP ON", 1, 101, 1},
        {"OUTP true", 1, 101, 1},
        {"OUTP 1", 1, 101, 1},
        {"OUTP \"OFF\"", 1, 101, 0},
        {"OUTP?", 1, 102},
        {"OUTP:STAT OFF", 1, 101, 0},
        {"OUTP:STAT?", 1, 102},
        {"OUTP:STAT:XYZ", 1, 0},
        {"ROSC 1", 1, 103, 1},
        {"ROSC?", 1, 104},
        {"REMOTE:HOOK ON", 1, 1152, 1},
        {"REMOTE:XYZ", 1, 0},
        {"TRIG", 1, 1126},
        {"TRIG:IMM", 1, 1126},
        {"TRIG:SEQ:SOUR BUS", 1, 1128, -1, "BUS"},
        {"TRIG:SOUR bus", 1, 1128, -1, "bus"},
        {"TRIG:SOUR?", 1, 1129},
        {"TRIG:OUTP:POL POS", 1, 1134, -1, "POS"},
        {"TRIG:EXT:DEL 2.9", 1, 1140},
        {"INIT", 1, 510},
        {"INIT1:IMM", 1, 510},
        {"INIT:CONT ON", 1, 511, 1},
        {"INIT:CONT?", 1, 512},
        {"FORM:DATA REAL", 1, 502, -1, "REAL"},
        {"FORM:DATA?", 1, 503},
        {"FORM:BORD SWAP", 1, 504, -1, "SWAP"},
        {"FORM:PUSH REAL32,SWAP", 1, 506, -1, "REAL32,SWAP"},
        {"FORM:PUSH", 1, 506},
        {"FORM:POP", 1, 507},
        {"SERV:CHAN:ACT?", 1, 979},
        {"SERV:CHAN:COUN?", 1, 980},
        {"SERV:CHAN2:TRAC:ACT?", 1, 981},
        {"SERV:PORT:COUN?", 1, 983},
        {"SERV:SWE:POIN?", 1, 984},
        {"SERV:SWE:FREQ:MAX?", 1, 985},
        {"SERV:POW:AC:OVER:DET:STAT?", 1, 988},
        {"STAT:OPER?", 1, 1053},
        {"STAT:OPER:ENAB 0", 1, 1054, 0},
        {"STAT:OPER:NTR 16", 1, 1056, 16},
        {"STAT:OPER:PTR?", 1, 1055},
        {"STATSENS:OPER?", 1, 1053}, // STAT is tested before SENS
        {"SYST:PRES", 1, 1059},
        {"SYST:ERR?", 1, 1068},
        {"SYST:POFF", 1, 0},
        {"SYST:DATE 2024,2,30", 1, 1060, -1, "2024,2,30"},
        {"SYST:DATE?", 1, 1061},
        {"SYST:KLOC:KBD ON", 1, 1066, 1},
        {"SYST:KLOC:MOUS?", 1, 1065},
        {"SYST:BEEP:COMP:STAT?", 0, 0}, // undefined: no completion beep sounds
        {"SYST:BEEP:COMP:XYZ", 1, 0},
        {"SYST:FREQ:EXT:ANY", 1, 0},
        {"SYST:COMM:ECAL:IMP?", 0, 0},             // undefined: the module has no impedance to give
        {"SYST:COMM:ECAL:FREQ:DATA?", 0, 0},       // undefined: the module has no frequency data to give
        {"SYST:COMM:PSEN:NI568X:RES:NAME?", 0, 0}, // undefined: no power sensor is served
        {"SYST:CONN:SER:NUMB?", 1, 1104},
        {"SYST:CAP:IFBW:MAX?", 1, 1084},
        {"SYST:DYN:RANG:EXT MAYBE", 0, 0}, // undefined: there is no dynamic-range extension
    };
    for (const DecodeCase& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Decode(c.command), c.ok) << c.command;
        EXPECT_EQ(record.code, c.code) << c.command;
        EXPECT_EQ(record.intValue, c.intValue) << c.command;
        EXPECT_EQ(record.text, c.text) << c.command;
    }
}

// One refused command with the complete queue entry and the reply it must give. In these rows a
// refused query answers NONE, so that a waiting client reads something, and a refused setting
// answers nothing.
struct FailCase
{
    const char* command;
    // The entry names the header without its parameter and without a leading star, followed by the
    // mark <Err>: "INIT3:CONT ON" is reported as INIT3:CONT and "*IDX? " as IDX?.
    const char* error;
    const char* reply;
};

// Uses Run rather than Decode because some refusals show only once the message is processed as a
// whole, and because the reply matters as much as the error.
TEST_F(ScpiDecoder, RefusedHeadersQueueTheirError)
{
    // With two channels, INIT3 names one that does not exist and gives +50 rather than an
    // undefined header.
    host.channels = 2;
    const FailCase cases[] = {
        {"*IDX? ", "-113,\"Undefined header;IDX?<Err>\"", "NONE\n"},
        {"FOO:BAR", "-113,\"Undefined header;FOO:BAR<Err>\"", ""},
        {"FOO:BAR?", "-113,\"Undefined header;FOO:BAR?<Err>\"", "NONE\n"},
        {"REMOTE", "-113,\"Undefined header;REMOTE<Err>\"", ""},
        {"OUTP:STAT MAYBE", "-220,\"Parameter error;OUTP:STAT<Err>\"", ""},
        {"OUTP ", "-109,\"Missing parameter;OUTP<Err>\"", ""},
        {"OUTP 2", "-220,\"Parameter error;OUTP<Err>\"", ""},
        {"SERV:CHAN:TRAC:ACT", "-113,\"Undefined header;SERV:CHAN:TRAC:ACT<Err>\"", ""},
        {"INIT3:CONT ON", "+50,\"The specified channel was not found;INIT3:CONT<Err>\"", ""},
        {"SYST:ERR", "-113,\"Undefined header;SYST:ERR<Err>\"", ""},
        {"SYST:SERV", "-113,\"Undefined header;SYST:SERV<Err>\"", ""},
        {"SYST:KLOC:XYZ?", "-113,\"Undefined header;SYST:KLOC:XYZ?<Err>\"", "NONE\n"},
        {"CONT:HAND:A 255", "-113,\"Undefined header;CONT:HAND:A<Err>\"", ""},
        {"CONT:HAND:X 1", "-113,\"Undefined header;CONT:HAND:X<Err>\"", ""},
        {"CONT:HAND", "-113,\"Undefined header;CONT:HAND<Err>\"", ""},
        {"STAT:OPER", "-113,\"Undefined header;STAT:OPER<Err>\"", ""},
        {"ROSC:X 1", "-113,\"Undefined header;ROSC:X<Err>\"", ""},
        // The external input's slope reaches no setting of the instrument.
        {"TRIG:EXT:SLOP NEG", "-113,\"Undefined header;TRIG:EXT:SLOP<Err>\"", ""},
        {"TRIG:EXT:SLOP?", "-113,\"Undefined header;TRIG:EXT:SLOP?<Err>\"", "NONE\n"},
        {"TRIG:EXT:LLAT ON", "-113,\"Undefined header;TRIG:EXT:LLAT<Err>\"", ""},
        {"TRIG:EXT:LLAT?", "-113,\"Undefined header;TRIG:EXT:LLAT?<Err>\"", "NONE\n"},
        {"CALC1:DATA:SDAT", "-113,\"Undefined header;CALC1:DATA:SDAT<Err>\"", ""},
    };
    for (const FailCase& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.command), c.reply) << c.command;
        EXPECT_EQ(NextError(), c.error) << c.command;
        // The second read must find the queue empty: a refused command queues one error, not one
        // from decoding and another from execution.
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.command;
    }
}

// Blanks before or after a common command, and blanks after the semicolon, must not change what it
// answers.
TEST_F(ScpiDecoder, CommonCommandsIgnoreWhiteSpaceAndThePath)
{
    const std::string identity = "Norvane Technologies,R7402K,00000000000000,V1.1.3.15\n";
    EXPECT_EQ(Run("*IDN? "), identity);
    EXPECT_EQ(Run("\t*IDN?"), identity);
    EXPECT_EQ(Run("*CLS; *IDN?"), identity);
    // After a header that set a path, a common command is still one.
    EXPECT_EQ(Run("SENS1:FREQ:STAR 1E9;*OPC;*OPC?"), "+1\n");
    // Read once after all the messages above, so it also shows that the frequency setting and *OPC
    // were accepted without an error.
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// Headers are matched and reported in upper case, while the parameter stays as the client typed
// it. A suffix may have more than one digit: chan12 gives channel 12.
TEST_F(ScpiDecoder, ParameterKeepsItsCaseAndSuffixesTheirRange)
{
    EXPECT_EQ(Decode("serv:chan12:trac:act?"), 1);
    EXPECT_EQ(record.channel, 12);
    EXPECT_EQ(record.headerPath, "SERV:CHAN12:TRAC:ACT?<Err>");
    EXPECT_EQ(Decode("trig:sour Manual"), 1);
    EXPECT_EQ(record.text, "Manual");
    // The last node holds the mnemonic and its parameter together, the mnemonic in upper case and
    // the parameter unchanged.
    EXPECT_EQ(record.header.back(), "SOUR Manual");
}

// What one command's decoding leaves behind stays in its own record: a
// command decoded after it, here or on another link's thread, changes
// neither its parameters nor the header its errors name.
TEST_F(ScpiDecoder, EachRecordKeepsTheHeaderAndParametersOfItsOwnCommand)
{
    ScpiNodeList listed, selected, undefined;
    SplitHeaderNodes("calc1:data:mfd? 1,2", listed);
    SplitHeaderNodes("sens1:corr:coef? ET,1,3", selected);
    SplitHeaderNodes("sens1:bogus 5", undefined);
    ScpiCommandSource = kScpiSourceTcp;
    ScpiCommandRecord first, second;
    ASSERT_EQ(ScpiDecodeHeader(registry, listed, first), 1);
    ASSERT_EQ(ScpiDecodeHeader(registry, selected, second), 1);
    // The list "1,2" is split at its comma into two parameters. The second command's ET,1,3 goes
    // into errorTermSelector instead, so its own list must stay empty and the first record's
    // selector must stay at 0.
    EXPECT_EQ(first.parameters, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(first.headerPath, "CALC1:DATA:MFD?<Err>");
    EXPECT_EQ(first.errorTermSelector.kind, 0);
    EXPECT_TRUE(second.parameters.empty());
    EXPECT_EQ(second.headerPath, "SENS1:CORR:COEF?<Err>");
    EXPECT_EQ(second.errorTermSelector.kind, 5);

    g_ScpiErrorQueue.Clear();
    {
        // While the scope lives, errors pushed on this thread carry the header of the first
        // record; the -220 pushed after the join depends on it.
        const ScpiCommandScope scope(first);
        // Another link decodes a command that fails while this one runs.
        std::thread other(
            [&]
            {
                ScpiCommandRecord own;
                EXPECT_EQ(ScpiDecodeHeader(registry, undefined, own), 0);
                ScpiPushError(-220); // outside any command: no header
            });
        // Joining before the next push fixes the order of the queue: the other thread's two errors
        // first, then this thread's.
        other.join();
        ScpiPushError(-220);
    }
    EXPECT_EQ(NextError(), "-113,\"Undefined header;SENS1:BOGUS<Err>\"");
    EXPECT_EQ(NextError(), "-220,\"Parameter error;\"");
    EXPECT_EQ(NextError(), "-220,\"Parameter error;CALC1:DATA:MFD?<Err>\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// A host whose interface thread is a thread of its own, as the program's is.
class CSeparateUiThreadHost : public CTestHost
{
  public:
    // The caller waits for the new thread, so the work and its errors are complete when the call
    // returns, though they arise on a different thread from the one executing the command.
    void RunOnInterfaceThread(const std::function<void()>& fn) override { std::thread(fn).join(); }
};

// What a command does on the interface thread, its errors included, is the
// command's: they name its header there as on the link's thread.
TEST_F(ScpiDecoder, WorkOnTheInterfaceThreadNamesTheCommandItRunsFor)
{
    CSeparateUiThreadHost ui;
    ScpiSetHost(&ui);
    ScpiNodeList nodes;
    SplitHeaderNodes("mmem:stor:snp:type:s1p 5", nodes);
    ScpiCommandSource = kScpiSourceTcp;
    ASSERT_EQ(ScpiDecodeHeader(registry, nodes, record), 1);
    // Cleared after decoding, so the entries read below come from the execution alone.
    g_ScpiErrorQueue.Clear();
    ScpiExecute(registry, record);
    // The fixture's host goes back before the checks, as ui is a local object that must not stay
    // installed after the test ends.
    ScpiSetHost(&host);
    EXPECT_EQ(NextError(), "-222,\"The data is out of range;MMEM:STOR:SNP:TYPE:S1P<Err>\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// A registry decodes the groups installed in it, and no other.
TEST_F(ScpiDecoder, ARegistryDecodesOnlyTheGroupsInstalledInIt)
{
    ScpiNodeList identify, trigger;
    SplitHeaderNodes("*IDN?", identify);
    SplitHeaderNodes("trig:sour bus", trigger);
    ScpiRegistry empty;
    EXPECT_EQ(ScpiDecodeHeader(empty, identify, record), 0);
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    // A code without an installed group gives a null executor, so a caller has to test for null
    // before calling it.
    EXPECT_EQ(empty.ExecutorFor(kScpiIdentifyQuery), nullptr);

    ScpiRegistry common;
    common.Add(ScpiCommonGroup());
    EXPECT_EQ(ScpiDecodeHeader(common, identify, record), 1);
    EXPECT_EQ(record.code, kScpiIdentifyQuery);
    EXPECT_EQ(common.ExecutorFor(kScpiIdentifyQuery), ScpiExecCommon);
    EXPECT_EQ(ScpiDecodeHeader(common, trigger, record), 0);
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    // Decoding *IDN? again after the refused trigger command shows that nothing of the failed
    // header stays in the reused record: the header is the one node IDN?, without its star.
    EXPECT_EQ(ScpiDecodeHeader(common, identify, record), 1);
    EXPECT_EQ(record.header, ScpiNodeList{"IDN?"});

    EXPECT_EQ(ScpiDecodeHeader(registry, trigger, record), 1);
    EXPECT_EQ(record.text, "bus");
    EXPECT_EQ(record.header, (ScpiNodeList{"TRIG", "SOUR bus"}));
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// Samples codes that belong to an executor and then codes that belong to none. Many of the gaps
// sit right beside a command in use, such as 508 after FORM:POP at 507 or 1151 and 1153 around
// REMOTE:HOOK at 1152, so a range that is one too wide is noticed.
TEST_F(ScpiDecoder, EveryRangeHasItsExecutorAndGapsHoldNone)
{
    EXPECT_EQ(registry.ExecutorFor(116), ScpiExecCommon);
    EXPECT_EQ(registry.ExecutorFor(1152), ScpiExecCommon);
    EXPECT_EQ(registry.ExecutorFor(502), ScpiExecFormat);
    EXPECT_EQ(registry.ExecutorFor(988), ScpiExecService);
    EXPECT_EQ(registry.ExecutorFor(1056), ScpiExecStatus);
    EXPECT_EQ(registry.ExecutorFor(1123), ScpiExecSystem);
    for (std::uint32_t gap : {1u,    117u,  118u,  424u,  425u,  500u,  501u,  508u,  509u,  514u,
                              515u,  579u,  580u,  977u,  978u,  989u,  990u,  1013u, 1014u, 1015u,
                              1050u, 1051u, 1052u, 1057u, 1058u, 1124u, 1125u, 1146u, 1151u, 1153u})
        EXPECT_EQ(registry.ExecutorFor(gap), nullptr) << gap;
}
} // namespace
