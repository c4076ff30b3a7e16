// Program-message splitting: commands, relative headers, header nodes.
#include <gtest/gtest.h>

#include "remote/core/scpisplitter.h"

namespace
{
// One row of the table: a message, the link it arrives on and what the splitter must make of it.
// An empty command list means the message yields nothing, as "A;B" does over Tcp.
struct SplitCase
{
    const char* message;
    ScpiLink link;
    // Expected nodes of each command, with an inherited path written out in full and the "*" of a
    // common command dropped.
    ScpiCommandList commands;
    // A '?' inside quoted text counts too: MMEM:LOAD "a?b" expects 1.
    int queries;
};

// Marks every node and command boundary, so that {"a", "", "b"} becomes "[<a><><b>]" and an empty
// node stays visible in a failure.
std::string Show(const ScpiCommandList& list)
{
    std::string s;
    for (const auto& c : list)
    {
        s += "[";
        for (const auto& n : c)
            s += "<" + n + ">";
        s += "]";
    }
    return s;
}

TEST(ScpiSplitter, TableOfMessages)
{
    const ScpiLink T = ScpiLink::Tcp, V = ScpiLink::Vxi11;
    // After DEF S11 under CALC1:PAR1, a lone "FORM MLOG" joins that path, while "FORM:DATA REAL"
    // starts a new one. "FORMat:DATA ASC" is then appended below FORM. A ':' after a parameter can
    // also begin a new command, as in "STAT OFF:SYST:ERR?", yet "10:20:30" stays within one.
    const SplitCase cases[] = {
        {"*IDN?", T, {{"IDN?"}}, 1},
        {":SENS1:AVER ON", T, {{"SENS1", "AVER ON"}}, 0},
        {"SENS1:FREQ:STAR 1E9;STOP 2E9",
         V,
         {{"SENS1", "FREQ", "STAR 1E9"}, {"SENS1", "FREQ", "STOP 2E9"}},
         0},
        // The first command of a message sets the path on both links.
        {"SENS1:FREQ:STAR 1E9;STOP 2E9",
         T,
         {{"SENS1", "FREQ", "STAR 1E9"}, {"SENS1", "FREQ", "STOP 2E9"}},
         0},
        {"*CLS;SENS1:FREQ:STAR 1E9;STOP 2E9",
         T,
         {{"CLS"}, {"SENS1", "FREQ", "STAR 1E9"}, {"SENS1", "FREQ", "STOP 2E9"}},
         0},
        {"X:CALC1:PAR1:DEF S11;CALC1:PAR1:DEF S11;FORM MLOG;FORM:DATA REAL;FORMat:DATA ASC",
         T,
         {{"X", "CALC1", "PAR1", "DEF S11"},
          {"CALC1", "PAR1", "DEF S11"},
          {"CALC1", "PAR1", "FORM MLOG"},
          {"FORM", "DATA REAL"},
          {"FORM", "FORMat", "DATA ASC"}},
         0},
        {"A;B", T, {}, 0},
        // A "*" header is a common command on both links, whatever path
        // comes before it; READY? without one takes the path.
        {"CALC1:PAR1:DEF S11;*OPC;READY?",
         V,
         {{"CALC1", "PAR1", "DEF S11"}, {"OPC"}, {"CALC1", "PAR1", "READY?"}},
         1},
        {"SYST:ERR?;*ESR?", T, {{"SYST", "ERR?"}, {"ESR?"}}, 2},
        {"SYST:ERR?;*ESR?;ERR?", V, {{"SYST", "ERR?"}, {"ESR?"}, {"SYST", "ERR?"}}, 3},
        // White space around a command is no part of it.
        {"*CLS; *IDN?", T, {{"CLS"}, {"IDN?"}}, 1},
        {" *OPC? \t", V, {{"OPC?"}}, 1},
        {"SENS1:FREQ:STAR 1E9 ; STOP 2E9\r",
         T,
         {{"SENS1", "FREQ", "STAR 1E9"}, {"SENS1", "FREQ", "STOP 2E9"}},
         0},
        {" ; \t;*RST", T, {{"RST"}}, 0},
        // ...but blanks inside an unclosed quote are the text's own.
        {"MMEM:STOR \"a ", T, {{"MMEM", "STOR \"a "}}, 0},
        {"MMEM:LOAD \"D:\\a.sta\"", T, {{"MMEM", "LOAD \"D:\\a.sta\""}}, 0},
        {"MMEM:LOAD \"D:\\a:b.sta\"", T, {{"MMEM", "LOAD \"D:\\a", "b.sta\""}}, 0},
        {"SYST:TIME 10:20:30", T, {{"SYST", "TIME 10", "20", "30"}}, 0},
        {"CALC1:FSIM:SEND:PMC:STAT OFF:SYST:ERR?",
         T,
         {{"CALC1", "FSIM", "SEND", "PMC", "STAT OFF"}, {"SYST", "ERR?"}},
         1},
        {"*IDN?;*IDN?\r\n", T, {{"IDN?"}, {"IDN?"}}, 2},
        {"MMEM:LOAD \"a?b\"", T, {{"MMEM", "LOAD \"a?b\""}}, 1},
        // A ';' inside a quoted text belongs to it.
        {"MMEM:STOR \"x;y.sta\";*OPC?", T, {{"MMEM", "STOR \"x;y.sta\""}, {"OPC?"}}, 1},
        {"OUTP 1\rX", T, {{"OUTP 1\rX"}}, 0},
        {"a::b", T, {{"a", "", "b"}}, 0},
    };
    for (const SplitCase& c : cases)
    {
        ScpiCommandList got;
        // No row expects -1, so a call that leaves the count unset fails even where 0 is expected.
        int queries = -1;
        const int n = SplitProgramMessage(c.message, c.link, got, queries);
        EXPECT_EQ(Show(got), Show(c.commands)) << c.message;
        EXPECT_EQ(n, static_cast<int>(c.commands.size())) << c.message;
        EXPECT_EQ(queries, c.queries) << c.message;
    }
}

TEST(ScpiSplitter, CommandWordsDifferByLink)
{
    // Only agreement between the links is checked here, not which answer they give.
    for (const char* w : {"IDN?", "CLS", "REMOTE", "STAT", "FORM", "calcX", "CALC1", "SENS", "ROSC"})
        EXPECT_EQ(ScpiIsCommandWord(w, ScpiLink::Tcp), ScpiIsCommandWord(w, ScpiLink::Vxi11)) << w;
    EXPECT_FALSE(ScpiIsCommandWord("calc1", ScpiLink::Tcp));
    EXPECT_TRUE(ScpiIsCommandWord("ESR?", ScpiLink::Tcp));
    // The bare word differs by link; with its "*", the table above still expects ESR? to stand
    // alone on Vxi11.
    EXPECT_FALSE(ScpiIsCommandWord("ESR?", ScpiLink::Vxi11));
    EXPECT_TRUE(ScpiIsCommandWord("ESE", ScpiLink::Vxi11));
    EXPECT_FALSE(ScpiIsCommandWord("OPC", ScpiLink::Vxi11));
    EXPECT_FALSE(ScpiIsCommandWord("READY?", ScpiLink::Tcp));
}

TEST(ScpiSplitter, HeaderNodesOfOddQuoting)
{
    // One list serves all three calls, so the last check also shows that the two nodes left by the
    // second call are cleared.
    ScpiNodeList nodes;
    SplitHeaderNodes("", nodes);
    EXPECT_TRUE(nodes.empty());
    SplitHeaderNodes("A \"x:y", nodes); // odd quotes protect nothing
    EXPECT_EQ(nodes, (ScpiNodeList{"A \"x", "y"}));
    // A lone ':' gives no node, whereas the inner gap of "a::b" keeps an empty one.
    SplitHeaderNodes(":", nodes);
    EXPECT_TRUE(nodes.empty());
}
} // namespace
