// DISPlay and the CALCulate conversion, delay, phase offset and data math commands
// against real channel objects and the Display pages' setters.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "errcorr.h"
#include "model/trace.h"
#include "platform/profile.h"
#include "scpicommandtables.h"
#include "scpitesthost.h"
#include "ui/softkeyhost.h"

namespace
{
// The conversion math the commands format with, for the test's length.
class ScopedErrCorr
{
  public:
    // The old pointer is read into m_before before the body replaces it. From then on the commands
    // and the test format with the same calc object.
    ScopedErrCorr() : m_before(g_pErrCorr) { g_pErrCorr = &calc; }
    // A destructor's body runs before the members are destroyed, so the global pointer no longer
    // refers to calc when calc goes. This also holds when a failed ASSERT leaves the test early.
    ~ScopedErrCorr() { g_pErrCorr = m_before; }
    // A copy would put the old pointer back a second time, possibly while the first object is
    // still in use, so copying is ruled out.
    ScopedErrCorr(const ScopedErrCorr&) = delete;
    ScopedErrCorr& operator=(const ScopedErrCorr&) = delete;
    CErrCorr calc;

  private:
    CErrCorr* const m_before;
};

// Fixture for tests that send display and calculation commands and then look at the real channel
// and trace objects behind them. It starts with one channel; tests that need more send DISP:SPL or
// set a trace count. RunCases carries most of the work, and ErrorCode reduces a queue entry to its
// number.
class ScpiDisplay : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the lines after it change the host it provides.
        ScpiFixture::SetUp();
        host.MakeChannels(1);
        g_MaxTraces = 16;
    }
    // Channels are numbered from 1 as in the commands, while models counts from 0. A number
    // outside the present layout makes at() throw instead of reading past the end.
    CChannel& Ch(int n) { return *host.models.at(size_t(n - 1)); }
    // Channel 1's first trace at the channel's points, in the format given.
    CTrace& Trace1(const char* format)
    {
        // The point count is set to the channel's so that the tests can fill and read one value
        // for each stimulus point.
        CTrace& t = *Ch(1).GetTrace(0);
        t.SetPointCount(Ch(1).GetPoints());
        t.SetFormat(format);
        return t;
    }
    // Takes one entry off the queue and keeps what stands before its first comma: -113,"Undefined
    // header;..." becomes -113, and an empty queue gives +0.
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
    // Runs the rows in order on the same instrument state, so a row may depend on those before it.
    // A refused setting is usually followed by a query that must still give the earlier value,
    // which shows that the refusal changed nothing.
    void RunCases(std::initializer_list<ScpiStepCase> cases)
    {
        for (const ScpiStepCase& c : cases)
        {
            // Cleared for each row, so an error left over from one row cannot be counted against
            // the next.
            g_ScpiErrorQueue.Clear();
            // An empty string, not a null pointer, marks a part to leave out; both pointers are
            // dereferenced. A setting must send no reply, even when it is refused.
            if (*c.setup)
            {
                EXPECT_EQ(Run(c.setup), "") << c.setup;
            }
            if (*c.query)
            {
                EXPECT_EQ(Run(c.query), c.reply) << c.setup << " / " << c.query;
            }
            // One code is read for setting and query together, so the first error of the pair
            // counts. With "DISP:SPL 17" the -220 comes from the setting while the query after it
            // succeeds.
            EXPECT_EQ(ErrorCode(), c.error) << c.setup << " / " << c.query;
        }
    }
};
} // namespace

// Covers the layout of channel windows, given by name or by number. A number picks an entry of the
// layout list, not a count of windows: 14 gives twelve windows and 3 gives D123.
TEST_F(ScpiDisplay, ChannelLayoutNamesIndexesAndCapacity)
{
    // The first row fails with +50 as channel 2 does not exist yet; the same setting works once
    // D12_34 has made four channels. Names are case-sensitive and matched whole, and the name read
    // back is not necessarily one that is accepted: D123_ABC reads back as D123__ABC, which is
    // refused when sent.
    RunCases({
        {"SENS2:FREQ:STAR 1E9", "", "", "+50"},
        {"DISP:SPL D12_34", "DISP:SPL?", "D12_34\n", "+0"},
        {"", "DISP:NUM?", "4\n", "+0"},
        {"SENS2:FREQ:STAR 1E9", "SENS2:FREQ:STAR?", "+1.00000000000E+09\n", "+0"},
        {"DISP:WIND4:ACT", "", "", "+0"},
        {"DISP:WIND5:ACT", "", "", "+50"},
        {"DISP:SPL D123_ABC", "DISP:SPL?", "D123__ABC\n", "+0"},
        {"DISP:SPL D123__ABC", "DISP:SPL?", "D123__ABC\n", "-220"},
        {"DISP:SPL 14", "DISP:NUM?", "12\n", "+0"},
        {"DISP:SPL 3", "DISP:SPL?", "D123\n", "+0"},
        {"DISP:SPL 17", "DISP:SPL?", "D123\n", "-220"},
        {"DISP:SPL D4X8", "DISP:SPL?", "D123\n", "-220"},
        {"DISP:SPL d12", "DISP:SPL?", "D123\n", "-220"},
        {"DISP:SPL D1234__CDEF", "DISP:NUM?", "16\n", "+0"},
        {"DISP:SPL D1", "DISP:NUM?", "1\n", "+0"},
    });
    EXPECT_EQ(host.activeChannel, 0) << "the last channel left is active";
    // With room for four channels a six-window layout is refused outright, and the single window
    // stays rather than a layout cut down to fit.
    host.maxChannels = 4;
    RunCases({{"DISP:SPL D123_456", "DISP:SPL?", "D1\n", "-220"}});
}

// A channel window has a layout of its own for its graphs, apart from the layout of the channel
// windows.
TEST_F(ScpiDisplay, WindowSplitMaximizeAndTitle)
{
    Run("DISP:SPL D12");
    // Channel 2 gets four traces before its window is split and maximised, and channel 1 is made
    // active so that the check at the end can tell whether the split moved it.
    Ch(2).SetTraceCount(4);
    host.SetActiveChannelTrace(0, 0);
    // In a window's layout 15 selects D1234__CDEF and 16 is refused. A title never set reads NULL,
    // and giving it a text also switches it on. Refused rows such as DISP:ANN:FREQ? still answer,
    // with NONE.
    RunCases({
        {"DISP:WIND2:SPL D12_34", "DISP:WIND2:SPL?", "D12_34\n", "+0"},
        {"DISP:WIND2:SPL D1_1_2", "DISP:WIND2:SPL?", "D1_2\n", "+0"},
        {"DISP:WIND2:SPL 16", "DISP:WIND2:SPL?", "D1_2\n", "-220"},
        {"DISP:WIND2:SPL 15", "DISP:WIND2:SPL?", "D1234__CDEF\n", "+0"},
        {"DISP:WIND3:SPL D12", "", "", "+50"},
        {"DISP:WIND2:MAX ON", "DISP:WIND2:MAX?", "1\n", "+0"},
        {"DISP:WIND1:MAX ON", "DISP:WIND1:MAX?", "0\n", "+0"},
        {"DISP:MAX ON", "DISP:MAX?", "1\n", "+0"},
        {"DISP:MAX OFF", "DISP:MAX?", "0\n", "+0"},
        {"", "DISP:WIND1:TITL:DATA?", "NULL\n", "+0"},
        {"DISP:WIND1:TITL:DATA \"Filter\"", "DISP:WIND1:TITL?", "1\n", "+0"},
        {"", "DISP:WIND1:TITL:DATA?", "Filter\n", "+0"},
        {"DISP:WIND1:TITL:STAT OFF", "DISP:WIND1:TITL:STAT?", "0\n", "+0"},
        // The graphs draw a segment sweep on a linear frequency axis.
        {"", "DISP:WIND1:X:SPAC?", "LINear\n", "+0"},
        {"", "DISP:WIND1:XX:SPAC?", "NONE\n", "-113"},
        {"", "DISP:WIND1:LAB?", "1\n", "+0"},
        // The labels always show, and a segment sweep's axis is linear:
        // nothing to set for either.
        {"DISP:WIND1:LAB OFF", "DISP:WIND1:LAB?", "1\n", "-113"},
        {"DISP:WIND1:X:SPAC LIN", "DISP:WIND1:X:SPAC?", "LINear\n", "-113"},
        {"DISP:WIND1:X?:SPAC LIN", "DISP:WIND1:X?:SPAC?", "LINear\n", "-113"},
        {"", "DISP:BOGUS", "", "-113"},
        // No switch of the frequency annotation is built: refused.
        {"DISP:ANN:FREQ OFF", "", "", "-113"},
        {"", "DISP:ANN:FREQ?", "NONE\n", "-113"},
        {"DISP:ANN:FREQ:STAT ON", "", "", "-113"},
        {"", "DISP:ANN:FREQ:STAT?", "NONE\n", "-113"},
    });
    // The last accepted layout has sixteen graphs although the channel has only four traces: the
    // number of graphs does not follow the number of traces.
    EXPECT_EQ(Ch(2).GetGraphCount(), 16);
    EXPECT_EQ(host.activeChannel, 0) << "the split keeps the active channel";
    // TITL:STAT OFF hid the title but kept its text, so switching it on again needs no new text.
    EXPECT_EQ(Ch(1).GetChannelTitle(), "Filter");
}

// A '?' inside a setting's text is part of the text: the header without one
// is the setting, not its query, and sends nothing, alone or among queries.
TEST_F(ScpiDisplay, AQuestionMarkInATitleIsPartOfTheTitle)
{
    EXPECT_EQ(Run("DISP:WIND1:TITL:DATA \"Pass?\""), "");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Ch(1).GetChannelTitle(), "Pass?");
    EXPECT_EQ(Run("DISP:WIND1:TITL:DATA?"), "Pass?\n");
    const std::string identity = Run("*IDN?");
    // The setting comes first and adds nothing to the reply, not even an empty field with its
    // semicolon, so the reply equals that of *IDN? alone.
    EXPECT_EQ(Run("DISP:WIND1:TITL:DATA \"Gain? Loss?\";*IDN?"), identity);
    // Replies of one message are joined by a semicolon and end in a single newline. The first
    // identity therefore loses its newline here, and the setting between the two queries leaves no
    // gap.
    EXPECT_EQ(Run("*IDN?;DISP:WIND1:TITL:DATA \"Why?\";*IDN?"), identity.substr(0, identity.size() - 1) + ";" + identity);
    EXPECT_EQ(Ch(1).GetChannelTitle(), "Why?");
    // A refused setting with a '?' in its text is not answered either.
    EXPECT_EQ(Run("DISP:WIND1:TITL:XYZ \"Pass?\""), "");
    EXPECT_EQ(NextError(), "-113,\"Undefined header;DISP:WIND1:TITL:XYZ<Err>\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// Goes through the four display modes with both switches on and off. As the two queries below
// show, 0 is data alone, 1 memory alone, 2 both and 3 neither.
TEST_F(ScpiDisplay, DataAndMemoryDisplayFollowsTheModeTable)
{
    CTrace& t = *Ch(1).GetTrace(0);
    const struct
    {
        // The mode before the command, the command's tail after the trace, and the mode it must
        // lead to. For example, from 1, memory alone, STAT ON adds the data and gives 2.
        int mode;
        const char* command;
        int after;
    } cases[] = {
        {0, "STAT OFF", 3}, {0, "MEM ON", 2},  {0, "STAT ON", 0},  {0, "MEM OFF", 0},
        {1, "STAT ON", 2},  {1, "MEM OFF", 3}, {1, "STAT OFF", 1}, {1, "MEM ON", 1},
        {2, "STAT OFF", 1}, {2, "MEM OFF", 0}, {2, "STAT ON", 2},  {2, "MEM:STAT ON", 2},
        {3, "STAT ON", 0},  {3, "MEM ON", 1},  {3, "STAT OFF", 3}, {3, "MEM:STAT OFF", 3},
    };
    for (const auto& c : cases)
    {
        // Set directly on the trace rather than by command, so a row does not depend on the result
        // of the one before.
        t.SetDisplayMode(c.mode);
        EXPECT_EQ(Run(std::string("DISP:WIND1:TRAC1:") + c.command), "");
        EXPECT_EQ(t.GetDisplayMode(), c.after) << c.mode << " " << c.command;
        EXPECT_EQ(Run("DISP:WIND1:TRAC1:STAT?"), c.after == 0 || c.after == 2 ? "1\n" : "0\n");
        EXPECT_EQ(Run("DISP:WIND1:TRAC1:MEM?"), c.after == 1 || c.after == 2 ? "1\n" : "0\n");
    }
    // The channel has one trace, so a command for a second one must fail with +51 and not fall
    // back to the first.
    RunCases({{"DISP:WIND1:TRAC2:STAT ON", "", "", "+51"}});
}

// A grid value or the averaging set remotely is drawn at once, as a held
// channel sweeps no more; a value refused or unchanged asks for nothing.
TEST_F(ScpiDisplay, ScaleAndAveragingChangesRepaintTheChannel)
{
    // Two traces are needed for the TRAC2 row and to see that a channel setting reaches both.
    Ch(1).SetTraceCount(2);
    const struct
    {
        // The rows build on each other: the second PDIV 5 asks for no repaint because the first
        // already set it, and AVER:CLE repaints while averaging is on but not after it is switched
        // off.
        const char* command;
        bool repaint;
    } cases[] = {
        {"DISP:WIND1:TRAC1:Y:PDIV 5", true},  {"DISP:WIND1:TRAC1:Y:PDIV 5", false},
        {"DISP:WIND1:TRAC1:Y:PDIV 0", false}, {"DISP:WIND1:TRAC2:Y:RLEV -3", true},
        {"DISP:WIND1:TRAC1:Y:RPOS 3", true},  {"DISP:WIND1:Y:DIV 8", true},
        {"DISP:WIND1:Y:DIV 8", false},        {"SENS1:AVER ON", true},
        {"SENS1:AVER:COUN 4", true},          {"SENS1:AVER:CLE", true},
        {"SENS1:AVER OFF", true},             {"SENS1:AVER:CLE", false},
    };
    for (const auto& c : cases)
    {
        // The counter is never reset here, so the difference over one command is compared. Exactly
        // one repaint is expected, as two for one change would also be wrong.
        const int before = menuHost.invalidations[0];
        Run(c.command);
        EXPECT_EQ(menuHost.invalidations[0], before + (c.repaint ? 1 : 0)) << c.command;
    }
    EXPECT_DOUBLE_EQ(Ch(1).GetTrace(0)->GetScalePerDiv(), 5);
    EXPECT_DOUBLE_EQ(Ch(1).GetTrace(1)->GetRefValue(), -3);
    EXPECT_EQ(Ch(1).GetTrace(0)->GetDivisions(), 8);
    // Switched on, the drawn tags name the channel's factor before any sweep.
    Run("SENS1:AVER:COUN 9;:SENS1:AVER ON");
    // Both traces must carry the tag, since averaging belongs to the channel. A count of 9 before
    // any sweep reads as [Avg1/9].
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Ch(1).GetTrace(i)->GetAveragingTag(), "[Avg1/9]") << i;
}

// Checks the limits of the vertical scale and of the colour values, with each refusal followed by
// a query for the value that must survive it.
TEST_F(ScpiDisplay, ScaleAndColours)
{
    CTrace& t = *Ch(1).GetTrace(0);
    Ch(1).SetTraceCount(2);
    // The highest reference position follows the number of divisions: after DIV 10, position 10 is
    // accepted and 11 refused. A colour needs three fields; a field that is no number counts as 0,
    // so 255,x,7 gives 255,0,7, while 255,0 is refused. The colours of COL1 and COL2 are kept
    // apart, and TRAC0 reads the entry that TRAC1 set.
    RunCases({
        {"DISP:WIND1:TRAC1:Y:SCAL:PDIV 5", "DISP:WIND1:TRAC1:Y:PDIV?", "+5.00000000000E+00\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:PDIV 2", "DISP:WIND1:TRAC1:Y:SCAL:PDIV?", "+2.00000000000E+00\n", "+0"},
        // The Scale key's range, 1e-11 to 1e6, at both ends and beyond.
        {"DISP:WIND1:TRAC1:Y:PDIV 0", "DISP:WIND1:TRAC1:Y:PDIV?", "+2.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:PDIV -5", "DISP:WIND1:TRAC1:Y:PDIV?", "+2.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:PDIV 1e-30", "DISP:WIND1:TRAC1:Y:PDIV?", "+2.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:PDIV 1.1e6", "DISP:WIND1:TRAC1:Y:PDIV?", "+2.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:PDIV 1e-11", "DISP:WIND1:TRAC1:Y:PDIV?", "+1.00000000000E-11\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:PDIV 1M", "DISP:WIND1:TRAC1:Y:PDIV?", "+1.00000000000E+06\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:PDIV 2", "DISP:WIND1:TRAC1:Y:PDIV?", "+2.00000000000E+00\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:RPOS 0", "", "", "-222"},
        {"DISP:WIND1:Y:DIV 10", "DISP:WIND1:Y:DIV?", "+10\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:RPOS 10", "DISP:WIND1:TRAC1:Y:RPOS?", "+10\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:RPOS 11", "DISP:WIND1:TRAC1:Y:RPOS?", "+10\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:RLEV -3", "DISP:WIND1:TRAC1:Y:RLEV?", "-3.00000000000E+00\n", "+0"},
        // A number beyond the doubles is no reference value: the trace would be drawn nowhere.
        {"DISP:WIND1:TRAC1:Y:RLEV 1e999", "DISP:WIND1:TRAC1:Y:RLEV?", "-3.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:RLEV -1e999", "DISP:WIND1:TRAC1:Y:RLEV?", "-3.00000000000E+00\n", "-222"},
        {"DISP:WIND1:TRAC1:Y:RLEV 1e300", "DISP:WIND1:TRAC1:Y:RLEV?", "+1.00000000000E+300\n", "+0"},
        {"DISP:WIND1:TRAC1:Y:RLEV -3", "DISP:WIND1:TRAC1:Y:RLEV?", "-3.00000000000E+00\n", "+0"},
        {"DISP:COL1:TRAC2:DATA 255,0,0", "DISP:COL1:TRAC2:DATA?", "255,0,0\n", "+0"},
        {"DISP:COL2:TRAC2:DATA 0,255,0", "DISP:COL1:TRAC2:DATA?", "255,0,0\n", "+0"},
        {"DISP:COL1:TRAC2:DATA 256,0,0", "DISP:COL1:TRAC2:DATA?", "255,0,0\n", "-222"},
        {"DISP:COL1:TRAC2:DATA 255,0", "", "", "-220"},
        {"DISP:COL1:TRAC2:DATA 255,x,7", "DISP:COL1:TRAC2:DATA?", "255,0,7\n", "+0"},
        // A value is its decimal number, leading zeros and all.
        {"DISP:COL1:TRAC2:DATA 0255,0000,007", "DISP:COL1:TRAC2:DATA?", "255,0,7\n", "+0"},
        {"DISP:COL1:TRAC2:DATA 1,00000000000000000000256,0", "DISP:COL1:TRAC2:DATA?", "255,0,7\n", "-222"},
        {"DISP:COL1:TRAC1:MEM 1,2,3", "DISP:COL1:TRAC0:MEM?", "1,2,3\n", "+0"},
        {"DISP:COL1:TRAC9:MEM 1,2,3", "", "", "+51"},
        {"DISP:COL1:RES", "DISP:COL1:TRAC2:DATA?", "0,255,255\n", "+0"},
        // The graphs' own colours, which nothing sets.
        {"", "DISP:COL1:GRAT1?", "48,48,48\n", "+0"},
        {"", "DISP:COL1:BACK?", "0,0,0\n", "+0"},
        {"", "DISP:COL1:LIM1?", "153,0,0\n", "+0"},
        {"DISP:COL1:GRAT1 255", "DISP:COL1:GRAT1?", "48,48,48\n", "-113"},
        {"DISP:COL1:BACK 255,255,255", "DISP:COL1:BACK?", "0,0,0\n", "-113"},
        {"DISP:COL1:LIM1 0,255,0", "DISP:COL1:LIM1?", "153,0,0\n", "-113"},
        // The screen is never inverted and the status bar shows the clock.
        {"", "DISP:IMAG?", "NORMal\n", "+0"},
        {"DISP:IMAG INV", "DISP:IMAG?", "NORMal\n", "-113"},
        {"", "DISP:CLOC?", "1\n", "+0"},
        {"DISP:CLOC OFF", "DISP:CLOC?", "1\n", "-113"},
        {"DISP:CCL", "", "", "-113"},
        {"DISP:ENAB OFF", "DISP:ENAB?", "0\n", "+0"},
        {"DISP:ENAB ON", "DISP:ENAB?", "1\n", "+0"},
    });
    // The last accepted scale was 2, and none of the colour and screen commands after it may have
    // touched it.
    EXPECT_EQ(t.GetScalePerDiv(), 2.0);
}

// The delay turns the trace's phase by -360 f tau degrees, the memory math
// combines data and memory point by point; both checked on processed data.
TEST_F(ScpiDisplay, DelayPhaseOffsetAndMathCommands)
{
    CTrace& t = *Ch(1).GetTrace(0);
    // EDEL:DIST 0.3 is not converted: it reads back as a delay of 0.3. DIV is refused with -200
    // until MATH:MEM has stored a memory trace, so that row has to come first. DIV and divide are
    // accepted but divi is not, while XADDX is taken as ADD because the keyword is found inside
    // it.
    RunCases({
        {"CALC1:CORR:EDEL:TIME 1n", "CALC1:CORR:EDEL:TIME?", "+1.00000000000E-09\n", "+0"},
        {"CALC1:CORR:EDEL:TIME 10.5", "CALC1:CORR:EDEL:TIME?", "+1.00000000000E-09\n", "-222"},
        {"CALC1:CORR:EDEL 1E-9", "", "", "-113"},
        {"CALC1:CORR:EDEL:DIST 0.3", "CALC1:CORR:EDEL:TIME?", "+3.00000000000E-01\n", "+0"},
        // The delay is a time in coax: its queries say so, nothing sets them.
        {"CALC1:CORR:EDEL:DIST:UNIT MET", "CALC1:CORR:EDEL:DIST:UNIT?", "SECOND\n", "-113"},
        {"CALC1:CORR:EDEL:MED WAV", "CALC1:CORR:EDEL:MED?", "COAXial\n", "-113"},
        {"CALC1:CORR:EDEL:RVEL 0.7", "CALC1:CORR:EDEL:RVEL?", "1\n", "-113"},
        {"CALC1:CORR:EDEL:WGC 6E9", "CALC1:CORR:EDEL:WGC?", "0\n", "-113"},
        {"CALC1:CORR:EDEL:WAV:CUI 1", "CALC1:CORR:EDEL:WAV:CUI?", "NONE\n", "-113"},
        {"", "CALC1:CORR:EDEL:WAV:CUI?", "NONE\n", "-113"},
        {"CALC1:CORR:EDEL:TIME 0", "", "", "+0"},
        {"CALC1:CORR:OFFS:PHAS -360", "CALC1:CORR:OFFS:PHAS?", "-3.60000000000E+02\n", "+0"},
        {"CALC1:CORR:OFFS:PHAS -360.1", "CALC1:CORR:OFFS:PHAS?", "-3.60000000000E+02\n", "-222"},
        {"CALC1:CORR:OFFS:PHAS 0", "", "", "+0"},
        {"CALC1:MATH:FUNC DIV", "CALC1:MATH:FUNC?", "NORMal\n", "-200"},
        {"CALC1:MATH:MEM", "CALC1:MATH:FUNC?", "NORMal\n", "+0"},
        {"CALC1:MATH:FUNC DIV", "CALC1:MATH:FUNC?", "DIVide\n", "+0"},
        {"CALC1:MATH:FUNC NORM", "CALC1:MATH:FUNC?", "NORMal\n", "+0"},
        {"CALC1:MATH:FUNC div", "CALC1:MATH:FUNC?", "DIVide\n", "+0"},
        {"CALC1:MATH:FUNC divi", "CALC1:MATH:FUNC?", "DIVide\n", "-220"},
        {"CALC1:MATH:FUNC divide", "CALC1:MATH:FUNC?", "DIVide\n", "+0"},
        {"CALC1:MATH:FUNC XADDX", "CALC1:MATH:FUNC?", "ADD\n", "+0"},
        {"CALC1:MATH:FUNC subtract", "CALC1:MATH:FUNC?", "SUBTract\n", "+0"},
        {"CALC1:MATH:FUNC NORM", "CALC1:MATH:FUNC?", "NORMal\n", "+0"},
        {"CALC1:TRAC3:MATH:FUNC DIV", "", "", "+51"},
    });
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::DataAndMemory) << "MATH:MEM shows data and memory";
    // The delay was set back to 0 in the rows above, so the title must not carry the tag; 1n
    // brings it back below.
    EXPECT_EQ(t.BuildTitleLine(false, false).find("[Del]"), std::string::npos);
    Run("CALC1:CORR:EDEL:TIME 1n");
    EXPECT_NE(t.BuildTitleLine(false, false).find("[Del]"), std::string::npos);
}

// A held trace: the memory MATH:MEM takes and the division by it are there
// at once, 0 dB at every point; NORM gives the held data back.
TEST_F(ScpiDisplay, HeldDataOverItsMemoryIsZeroDecibels)
{
    // Must outlive the commands below, which reformat the trace through the global pointer it
    // sets.
    ScopedErrCorr math;
    CErrCorr& calc = math.calc;
    CChannel& c = Ch(1);
    CTrace& t = Trace1("Log Mag");
    const int n = c.GetPoints();
    // The magnitude starts at 0.01 and grows, so no point is zero; a zero would have no logarithm
    // and could not be divided by.
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, std::polar(0.01 + 0.001 * i, 0.1 * i));
    t.ReformatTrace(&calc, c.GetStimulusArray());
    // A copy, since the trace writes its formatted values into the same buffer when the commands
    // below reformat it.
    const std::vector<double> held(t.GetFormattedData(), t.GetFormattedData() + n);
    // The memory is taken first, because DIV without a stored memory is refused.
    RunCases({{"CALC1:MATH:MEM", "", "", "+0"}, {"CALC1:MATH:FUNC DIV", "", "", "+0"}});
    // Exact equality is intended: a point divided by itself is 1, whose logarithm is 0.
    EXPECT_EQ(std::vector<double>(t.GetFormattedData(), t.GetFormattedData() + n),
              std::vector<double>(size_t(n), 0.0));
    RunCases({{"CALC1:MATH:FUNC NORM", "", "", "+0"}});
    EXPECT_EQ(std::vector<double>(t.GetFormattedData(), t.GetFormattedData() + n), held);
}

// FMEM? answers the memory trace as a sweep formats and the graph draws it,
// electrical delay and smoothing included, and leaves it so.
TEST_F(ScpiDisplay, FormattedMemoryIsTheMemoryTraceAsDrawn)
{
    ScopedErrCorr math;
    CErrCorr& calc = math.calc;
    CChannel& c = Ch(1);
    CTrace& t = Trace1("Phase");
    const int n = c.GetPoints();
    // Delay and smoothing are set before the memory is taken, so a reply that left either out
    // would differ from the drawn values.
    t.SetElectricalDelay(1e-9);
    t.SetSmoothingAperture(10);
    t.SetSmoothingOn(true);
    t.SetDisplay(TraceDisplay::DataAndMemory);
    // The phase grows with the square of the index as well, so its slope changes along the trace
    // and smoothing has something to act on.
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, std::polar(0.5, 0.02 * i + 0.001 * i * i));
    t.ReformatTrace(&calc, c.GetStimulusArray());
    RunCases({{"CALC1:MATH:MEM", "", "", "+0"}});
    // The second reformat runs with the memory in place and produces the formatted memory that is
    // copied just below as the reference.
    t.ReformatTrace(&calc, c.GetStimulusArray());
    const std::vector<double> drawn(t.GetFormattedMemory(), t.GetFormattedMemory() + n);
    // A trace of equal values, such as one that was never formatted, could match the reply without
    // proving anything, so the ends must differ.
    ASSERT_NE(drawn.front(), drawn.back());
    const std::string reply = Run("CALC1:DATA:FMEM?");
    std::vector<double> answered;
    // Reads the numbers out of the reply without relying on its separators. Where no number
    // begins, strtod leaves end at p and one character is skipped, such as a comma or the final
    // newline; otherwise reading goes on behind the number.
    for (const char* p = reply.c_str(); *p;)
    {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            ++p;
        else
        {
            answered.push_back(v);
            p = end;
        }
    }
    // The reply holds two numbers for each point, and the first of the pair, at index 2i, is the
    // drawn value.
    ASSERT_EQ(answered.size(), size_t(2 * n));
    // The tolerance leaves room for the rounding of the reply's text and grows with the value: at
    // 50 degrees it is about 5.1e-8.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(answered[size_t(2 * i)], drawn[size_t(i)], 1e-9 * (1 + std::fabs(drawn[size_t(i)]))) << i;
    // Compared exactly, as a query must leave the trace's own buffer as the last reformat made it.
    EXPECT_EQ(std::vector<double>(t.GetFormattedMemory(), t.GetFormattedMemory() + n), drawn);
}

// A held trace given another format answers and shows the held data in it
// at once, and its marker reads the new values: no sweep comes to refresh
// them.
TEST_F(ScpiDisplay, AHeldTraceTakesAFormatGivenByCommandAtOnce)
{
    ScopedErrCorr math;
    CErrCorr& calc = math.calc;
    CChannel& c = Ch(1);
    // Run mode 0 holds the channel, so new values can only come from the command itself.
    c.GetSweepParameters()->SetRunMode(0);
    CTrace& t = Trace1("Log Mag");
    const int n = c.GetPoints();
    // Magnitude and angle both change with the index, so the formats tested give different values
    // and a stale one is noticed. The same function supplies the expected values below.
    auto point = [](int i) { return std::polar(0.5 + 0.002 * i, 0.01 * i); };
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, point(i));
    t.ReformatTrace(&calc, c.GetStimulusArray());
    const int at = n / 3;
    char x[64];
    // Seventeen significant digits carry a double through text unchanged, so the marker lands on
    // the stimulus of point at and not a little beside it.
    std::snprintf(x, sizeof x, "CALC1:MARK1:X %.17g", c.GetStimulusArray()[at]);
    RunCases({{"CALC1:MARK1 ON", "", "", "+0"}, {x, "", "", "+0"}});
    // Reads the first number of the marker's reply; strtod stops at whatever follows it.
    auto markerValue = [&]
    {
        const std::string reply = Run("CALC1:MARK1:Y?");
        return std::strtod(reply.c_str(), nullptr);
    };
    // Checks the marker in the starting format first, so that a later failure points to the change
    // of format and not to the marker's position.
    EXPECT_NEAR(markerValue(), 20 * std::log10(std::abs(point(at))), 1e-9);
    struct Case
    {
        const char* mnemonic;
        double (*value)(std::complex<double>);
    };
    // The trace starts in log magnitude, so MLOG stands last: each row is then a real change of
    // format. The expected values are computed from the complex point, not from the trace's
    // previous format.
    const Case cases[] = {
        {"PHAS", [](std::complex<double> v) { return std::arg(v) * 180 / M_PI; }},
        {"MLIN", [](std::complex<double> v) { return std::abs(v); }},
        {"REAL", [](std::complex<double> v) { return v.real(); }},
        {"MLOG", [](std::complex<double> v) { return 20 * std::log10(std::abs(v)); }},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.mnemonic);
        // The joined string is a temporary, but it lives until this whole call has returned, so
        // the pointer handed to RunCases stays valid.
        RunCases({{(std::string("CALC1:FORM ") + k.mnemonic).c_str(), "", "", "+0"}});
        // The phase comes from the formatter's fast arctangent.
        auto near = [](double expected) { return 1e-7 * std::max(1.0, std::abs(expected)); };
        for (int i : {0, at, n - 1})
            EXPECT_NEAR(t.GetFormattedData()[i], k.value(point(i)), near(k.value(point(i)))) << i;
        // The marker was placed once before the loop and is not touched again, so its new value
        // must come from the change of format.
        EXPECT_NEAR(markerValue(), k.value(point(at)), near(k.value(point(at))));
    }
}

// A held trace takes a delay, a phase offset, smoothing, the time-domain
// transform and gating given by command at once: its formatted data are
// what the processing makes of its data with the new setting, and not what
// they were.
TEST_F(ScpiDisplay, AHeldTraceTakesItsProcessingSettingsAtOnce)
{
    ScopedErrCorr math;
    CErrCorr& calc = math.calc;
    CChannel& c = Ch(1);
    c.GetSweepParameters()->SetRunMode(0);
    CTrace& t = Trace1("Phase");
    const int n = c.GetPoints();
    // The pointer is kept for the whole test, so nothing below may change the sweep's points or
    // frequencies.
    const double* f = c.GetStimulusArray();
    // The expected phases and the transform rest on frequencies that differ; with all points at
    // one frequency a delay would look like a plain offset.
    ASSERT_GT(f[n - 1], f[0]);
    // A reflection 1.3 ns away and a weaker one at 3.1 ns.
    auto point = [&](int i)
    { return std::polar(0.8, -2 * M_PI * f[i] * 2.6e-9) + std::polar(0.2, -2 * M_PI * f[i] * 6.2e-9); };
    // The exponents hold the way there and back: 2.6 ns is twice 1.3 ns, and 6.2 ns twice 3.1 ns.
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, point(i));
    t.ReformatTrace(&calc, f);
    // Returns a copy, so that a result taken before a command can be compared with one taken after
    // it.
    auto formatted = [&] { return std::vector<double>(t.GetFormattedData(), t.GetFormattedData() + n); };
    // Brings a difference of angles into -180 to 180 degrees. Without it two phases on either side
    // of the wrap would seem a full turn apart: 359.9995 becomes -0.0005 and is within the
    // tolerance.
    auto wrapped = [](double deg) { return std::remainder(deg, 360.0); };

    // Delay and offset: closed forms of the phase.
    RunCases({{"CALC1:CORR:EDEL:TIME 0.4n", "", "", "+0"}});
    // The expected phase is that of the data plus 360 times frequency times delay. With 0.4 ns
    // this adds 144 degrees at 1 GHz.
    for (int i : {0, n / 2, n - 1})
        EXPECT_NEAR(
            wrapped(t.GetFormattedData()[i] - (std::arg(point(i)) * 180 / M_PI + 360 * f[i] * 0.4e-9)), 0,
            1e-3)
            << i;
    // The delay goes back to 0 before the offset is set, so the next check sees the 30 degrees
    // alone.
    RunCases({{"CALC1:CORR:EDEL:TIME 0", "", "", "+0"}, {"CALC1:CORR:OFFS:PHAS 30", "", "", "+0"}});
    for (int i : {0, n / 2, n - 1})
        EXPECT_NEAR(wrapped(t.GetFormattedData()[i] - (std::arg(point(i)) * 180 / M_PI + 30)), 0, 1e-3) << i;
    RunCases({{"CALC1:CORR:OFFS:PHAS 0", "", "", "+0"}});

    // The others: the data change with the command, and a reformat after it
    // changes nothing more.
    RunCases({{"CALC1:FORM MLOG", "", "", "+0"}});
    // The order matters, as each command must alter the formatted data. Smoothing, the transform
    // and the gate are switched on before their parameters are set, and each parameter differs
    // from the value then in force; a command that repeats a present setting would fail the
    // comparison below.
    const char* const commands[] = {
        "CALC1:SMO ON",
        "CALC1:SMO:APER 10",
        "CALC1:SMO OFF",
        "CALC1:TRAN:TIME:STAT ON",
        "CALC1:TRAN:TIME:STAR 0",
        "CALC1:TRAN:TIME:STOP 8E-9",
        "CALC1:TRAN:TIME:KBES 2",
        "CALC1:TRAN:TIME LPAS_IMP",
        "CALC1:TRAN:TIME BPAS",
        "CALC1:FILT:TIME:STAT ON",
        "CALC1:FILT:TIME:STAR 2E-9",
        "CALC1:FILT:TIME:STOP 4E-9",
        "CALC1:FILT:TIME:SHAP MIN",
        "CALC1:FILT:TIME NOTC",
        "CALC1:FILT:TIME:CENT 3.2E-9",
        "CALC1:FILT:TIME:SPAN 1E-9",
        "CALC1:TRAN:TIME:CENT 3E-9",
        "CALC1:TRAN:TIME:SPAN 4E-9",
        "CALC1:FILT:TIME:STAT OFF",
        "CALC1:TRAN:TIME:STAT OFF",
    };
    for (const char* command : commands)
    {
        SCOPED_TRACE(command);
        const std::vector<double> before = formatted();
        RunCases({{command, "", "", "+0"}});
        const std::vector<double> after = formatted();
        // Shows that the command acted on the held data at once, before the test itself reformats
        // anything.
        EXPECT_NE(after, before);
        t.ReformatTrace(&calc, f);
        // The result must match a full reformat exactly. A difference would mean that the command
        // had applied only part of the processing.
        EXPECT_EQ(formatted(), after);
    }
}

// Conversion on/off and function, read back, with the title's tag; a
// function the commands do not name reads back as "None".
TEST_F(ScpiDisplay, ConversionCommands)
{
    Ch(1).SetTraceCount(2);
    CTrace& t1 = *Ch(1).GetTrace(0);
    CTrace& t2 = *Ch(1).GetTrace(1);
    // Function names are accepted in short or long form and in any case, but nothing in between:
    // YTRANS is refused and YTR stays. Choosing a function does not switch the conversion on, as
    // the second trace shows: INV is set and its state still reads 0. A missing trace gives +51
    // and a missing channel +50.
    RunCases({
        {"", "CALC1:CONV?", "0\n", "+0"},
        {"CALC1:CONV ON", "CALC1:CONV:STAT?", "1\n", "+0"},
        {"CALC1:CONV:STAT 0", "CALC1:CONV?", "0\n", "+0"},
        {"CALC1:CONV:STAT 1", "CALC1:CONV:FUNC?", "ZREF\n", "+0"},
        {"CALC1:CONV:FUNC ytransmit", "CALC1:CONV:FUNC?", "YTR\n", "+0"},
        {"CALC1:CONV:FUNC Z", "CALC1:CONV:FUNC?", "YTR\n", "-220"},
        {"CALC1:CONV:FUNC YTRANS", "CALC1:CONV:FUNC?", "YTR\n", "-220"},
        {"CALC1:CONV:FUNC ZTransmit", "CALC1:CONV:FUNC?", "ZTR\n", "+0"},
        {"CALC1:CONV:FUNC YREFLECTION", "CALC1:CONV:FUNC?", "YREF\n", "+0"},
        {"CALC1:CONV:FUNC inv", "CALC1:CONV:FUNC?", "INV\n", "+0"},
        {"CALC1:CONV:FUNC zref", "CALC1:CONV:FUNC?", "ZREF\n", "+0"},
        {"CALC1:CONV MAYBE", "CALC1:CONV?", "1\n", "-220"},
        {"CALC1:CONV:STAT:FUNC ZREF", "", "", "-113"},
        {"CALC1:CONV:WHAT ZREF", "", "", "-113"},
        {"CALC1:TRAC2:CONV:FUNC INV", "CALC1:TRAC2:CONV:FUNC?", "INV\n", "+0"},
        {"", "CALC1:TRAC2:CONV?", "0\n", "+0"},
        {"CALC1:TRAC3:CONV ON", "", "", "+51"},
        {"", "CALC1:TRAC3:CONV:FUNC?", "", "+51"},
        {"CALC2:CONV ON", "", "", "+50"},
    });
    // The refused MAYBE left the switch on, and zref was the last function accepted, held in the
    // trace as 0.
    EXPECT_EQ(t1.IsConversionOn(), 1);
    EXPECT_EQ(t1.GetConversionFunction(), 0);
    EXPECT_NE(t1.BuildTitleLine(false, false).find("[Zr]"), std::string::npos);
    EXPECT_EQ(t2.GetConversionFunction(), 4);
    EXPECT_EQ(t2.IsConversionOn(), 0);
    t1.SetConversionFunction(7); // Conjugation, set from the Function page
    EXPECT_EQ(Run("CALC1:CONV:FUNC?"), "None\n");
}

namespace
{
// The docked tables as the main window would show them.
class TableHost : public CSoftKeyHost
{
  public:
    // Installs itself as the soft key host for its lifetime. The destructor leaves no host
    // installed, so nothing can call this local object after the test.
    TableHost() { SetSoftKeyHost(this); }
    ~TableHost() override { SetSoftKeyHost(nullptr); }
    // The view's enum value is the index, so shown needs one place for each table view.
    bool IsTableViewVisible(TableView view) const override { return shown[size_t(view)]; }
    void ShowTableView(TableView view, bool show) override { shown[size_t(view)] = show; }
    // Only records the request and leaves shown alone. The list lets the test see both the order
    // of the calls and that none was made without a change.
    void ShowMarkerTable(bool show) override { markerTableCalls.push_back(show); }
    std::array<bool, 4> shown{};
    std::vector<bool> markerTableCalls;
};
} // namespace

// DISP:TABL works on whichever table DISP:TABL:TYPE last named. Changing the type hides nothing;
// it only changes which table the switch and its query refer to.
TEST_F(ScpiDisplay, TablesFollowTheStoredTableType)
{
    TableHost tables;
    g_MarkerTableShown = 0;
    // After the marker table is switched on, choosing RLIMit reads 0 because that table is still
    // hidden, and going back to MARK later reads 1 again. Types are stored as given and matched by
    // keyword: xRLIMx finds the table shown before, while Limi and ECHO match none and the switch
    // is refused. Control characters are sent back in escaped form.
    RunCases({
        {"", "DISP:TABL:TYPE?", "MARKer\n", "+0"},
        {"DISP:TABL ON", "DISP:TABL?", "1\n", "+0"},
        {"DISP:TABL:TYPE \"RLIMit\"", "DISP:TABL?", "0\n", "+0"},
        {"DISP:TABL:STAT ON", "DISP:TABL:STAT?", "1\n", "+0"},
        {"DISP:TABL:TYPE \"LIM\"", "DISP:TABL?", "0\n", "+0"},
        {"DISP:TABL ON", "DISP:TABL?", "1\n", "+0"},
        {"DISP:TABL:TYPE \"SEGMent\"", "DISP:TABL?", "0\n", "+0"},
        {"DISP:TABL ON", "DISP:TABL?", "1\n", "+0"},
        {"DISP:TABL OFF", "DISP:TABL?", "0\n", "+0"},
        // Unknown types: nothing shown; the query still goes by keywords.
        {"DISP:TABL:TYPE \"ECHO\"", "DISP:TABL:TYPE?", "ECHO\n", "+0"},
        {"DISP:TABL ON", "DISP:TABL?", "0\n", "-220"},
        {"DISP:TABL:TYPE \"xRLIMx\"", "DISP:TABL?", "1\n", "+0"},
        {"DISP:TABL:TYPE \"Limi\"", "", "", "+0"},
        {"DISP:TABL OFF", "DISP:TABL:TYPE?", "Limi\n", "-220"},
        {"DISP:TABL:TYPE \"a\x01\x7f b\"", "DISP:TABL:TYPE?", "a\\x01\\x7F b\n", "+0"},
        {"DISP:TABL:FOO ON", "", "", "-113"},
        {"DISP:TABL:STAT:X ON", "", "", "-113"},
        // The marker table: DISP:MARK:TABL acts only on a change.
        {"DISP:TABL:TYPE MARK", "DISP:MARK:TABL?", "1\n", "+0"},
        {"DISP:MARK:TABL ON", "DISP:MARK:TABL?", "1\n", "+0"},
        {"DISP:MARK:TABL OFF", "DISP:TABL?", "0\n", "+0"},
        {"DISP:MARK:TABL:X ON", "", "", "-113"},
    });
    // Two tables stay visible, since they were switched on and never off; the segment table was
    // switched off again.
    EXPECT_EQ(tables.shown, (std::array<bool, 4>{true, true, false, false}));
    // Two calls only: DISP:TABL ON showed the marker table and DISP:MARK:TABL OFF hid it. The
    // DISP:MARK:TABL ON in between found it already shown and made no call.
    EXPECT_EQ(tables.markerTableCalls, (std::vector<bool>{true, false}));
    // The stored type as at start-up, for whatever runs next in the process.
    Run("DISP:TABL:TYPE \"MARKer\"");
    g_MarkerTableShown = 0;
}

// Alignment and the active-only switch belong to the channel, the annotation's position to the
// trace.
TEST_F(ScpiDisplay, AnnotationAlignmentActiveOnlyAndPosition)
{
    Run("DISP:SPL D12");
    Ch(2).SetTraceCount(2);
    CTraceMarker& m = Ch(2).GetTrace(1)->Markers();
    // Alignment reads back as a number: 0 for NONE, 1 for VERTical and 2 for HORizontal, and may
    // be set by number too. For the position, 101 and -1 are out of range with -222, while 2.5 is
    // refused with -158 rather than rounded, and the value set before stays in all three cases.
    RunCases({
        {"DISP:WIND2:ANN:MARK:ALIG VERTical", "DISP:WIND2:ANN:MARK:ALIG?", "1\n", "+0"},
        {"DISP:WIND2:ANN:MARK:ALIG:STAT HOR", "DISP:WIND2:ANN:MARK:ALIG:STAT?", "2\n", "+0"},
        {"DISP:WIND2:ANN:MARK:ALIG NONE", "DISP:WIND2:ANN:MARK:ALIG?", "0\n", "+0"},
        {"DISP:WIND2:ANN:MARK:ALIG 2", "DISP:WIND2:ANN:MARK:ALIG?", "2\n", "+0"},
        {"DISP:WIND2:ANN:MARK:ALIG 3", "DISP:WIND2:ANN:MARK:ALIG?", "2\n", "-220"},
        {"DISP:WIND2:ANN:MARK:ALIG vert", "DISP:WIND2:ANN:MARK:ALIG?", "1\n", "+0"},
        {"DISP:WIND2:ANN:MARK:ALIG VERTI", "DISP:WIND2:ANN:MARK:ALIG?", "1\n", "-220"},
        {"DISP:WIND2:ANN:MARK:ALIG horizontal", "DISP:WIND2:ANN:MARK:ALIG?", "2\n", "+0"},
        {"", "DISP:WIND2:ANN:MARK:SING?", "1\n", "+0"},
        {"DISP:WIND2:ANN:MARK:SING:STAT OFF", "DISP:WIND2:ANN:MARK:SING:STAT?", "0\n", "+0"},
        {"", "DISP:WIND1:ANN:MARK:SING?", "1\n", "+0"},
        {"DISP:WIND2:ANN:MARK:FOO 1", "", "", "-113"},
        {"DISP:WIND2:ANN:ALIG 1", "", "", "-113"},
        {"DISP:WIND3:ANN:MARK:ALIG 1", "", "", "+50"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:X 37", "DISP:WIND2:TRAC2:ANN:MARK:POS:X?", "37\n", "+0"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:Y 0", "DISP:WIND2:TRAC2:ANN:MARK:POS:Y?", "0\n", "+0"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:X 101", "DISP:WIND2:TRAC2:ANN:MARK:POS:X?", "37\n", "-222"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:Y -1", "DISP:WIND2:TRAC2:ANN:MARK:POS:Y?", "0\n", "-222"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:X 2.5", "DISP:WIND2:TRAC2:ANN:MARK:POS:X?", "37\n", "-158"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:Z 5", "", "", "-113"},
        {"DISP:WIND2:TRAC2:ANN:MARK:POS:X:Y 5", "", "", "-113"},
        {"DISP:WIND2:TRAC3:ANN:MARK:POS:X 5", "", "", "+51"},
    });
    EXPECT_EQ(m.GetAnnotationXPos(), 37);
    EXPECT_EQ(m.GetAnnotationYPos(), 0);
    EXPECT_EQ(Ch(2).GetMarkerAnnotationAlign(), 2);
    EXPECT_EQ(Ch(2).IsAnnotActiveOnly(), 0);
    // Switching it off on channel 2 must leave channel 1 with the value it started with.
    EXPECT_EQ(Ch(1).IsAnnotActiveOnly(), 1);
}

TEST_F(ScpiDisplay, FailSignUpdateAndProgramWindow)
{
    Run("DISP:SPL D12");
    const std::string config = testing::TempDir() + "display_sysconfig.dat";
    // Removes a file left by an earlier run, so the values read below were written by this test.
    std::remove(config.c_str());
    // Set before the first DISP:HIDE, which writes its choice to the settings file named here.
    menuHost.sysConfigPath = config;
    CTrace& active = *Ch(1).GetTrace(0);
    RunCases({
        {"DISP:FSIG ON", "DISP:FSIG?", "1\n", "+0"},
        {"DISP:FSIG OFF", "DISP:FSIG?", "0\n", "+0"},
        {"DISP:FSIG MAYBE", "DISP:FSIG?", "0\n", "-220"},
    });
    Run("DISP:FSIG 1");
    EXPECT_EQ(active.IsFailSignOn(), 1);
    EXPECT_EQ(Ch(2).GetTrace(0)->IsFailSignOn(), 0) << "only the active trace";

    // While screen updates are on nothing extra is painted; while off, once
    // per command and channel.
    RunCases({{"DISP:UPD", "", "", "+0"}, {"DISP:UPD:IMM", "", "", "+0"}});
    // Both forms of DISP:UPD were accepted above, yet with updates on they must not force a
    // repaint.
    EXPECT_EQ(Ch(1).ViewRequests().forcedRepaints, 0);
    RunCases({{"DISP:ENAB OFF", "", "", "+0"}, {"DISP:UPD", "DISP:ENAB?", "0\n", "+0"}});
    EXPECT_EQ(Ch(1).ViewRequests().forcedRepaints, 1);
    EXPECT_EQ(Ch(2).ViewRequests().forcedRepaints, 1);
    // The refused DISP:UPD:X must not paint, so the count rises from 1 to 2 through DISP:UPD:IMM
    // alone.
    RunCases(
        {{"DISP:UPD:IMM", "", "", "+0"}, {"DISP:UPD:X", "", "", "-113"}, {"DISP:ENAB ON", "", "", "+0"}});
    EXPECT_EQ(Ch(2).ViewRequests().forcedRepaints, 2);

    RunCases({{"DISP:HIDE", "", "", "+0"}});
    EXPECT_FALSE(menuHost.programWindowShown);
    // The default is an empty string, so a key that was never written would fail here instead of
    // passing for a value.
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "START_HIDE", "", config), "TRUE");
    // DISP:HIDE:NOW is refused, and the window must still be shown after it, so the unknown node
    // may not act as a plain DISP:HIDE.
    RunCases({{"DISP:SHOW", "", "", "+0"}, {"DISP:HIDE:NOW", "", "", "-113"}});
    EXPECT_TRUE(menuHost.programWindowShown);
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "START_HIDE", "", config), "FALSE");

    // A settings file that cannot be replaced (as on a full disk): the
    // window follows, the failure is queued and the file keeps its value.
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    RunCases({{"DISP:HIDE", "", "", "-200"}});
    EXPECT_FALSE(menuHost.programWindowShown);
    // Still FALSE from the earlier DISP:SHOW: the failed write left the old content whole, so the
    // stored choice now differs from what the window shows.
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "START_HIDE", "", config), "FALSE");
    ::chmod(config.c_str(), 0644);
}
