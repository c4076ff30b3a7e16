// SENSe segment-table commands and the SENSe settings the analyzer does not
// have.
#include <iterator>
#include <string>
#include <vector>

#include "model/instrumentvalues.h"
#include "scpicommandtables.h"
#include "scpitesthost.h"

namespace
{
class ScpiSegments : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        host.MakeChannels(2);
    }
    CChannel& Ch(int n) { return *host.models.at(size_t(n - 1)); }
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
    static std::string E(double v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%+.11E", v);
        return text;
    }
};

} // namespace

TEST_F(ScpiSegments, TwoSegmentTableRoundTripsExactly)
{
    // Form 6 with IF bandwidth, power and state columns: two rows, the
    // second switched off.
    Run("SENS1:SEGM:DATA 6,0,1,1,0,1,0,2,1e9,1.5e9,101,1000,-7.5,1,1.5e9,3.25e9,51,30000,2.25,0");
    EXPECT_EQ(ErrorCode(), "+0");
    const SegmentTable& t = Ch(1).GetSegmentTable();
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.segments[0].nState, 1);
    EXPECT_EQ(t.segments[1].nState, 0);
    EXPECT_EQ(t.segments[1].dIfbw, 30000.0);
    // The reply: form, mode, IFBW, power, delay, 0, time, rows, then the rows' values.
    const std::string want = E(6) + "," + E(0) + "," + E(1) + "," + E(1) + "," + E(0) + "," + E(0) + "," + E(0) +
                             "," + E(2) + "," + E(1e9) + "," + E(1.5e9) + "," + E(101) + "," + E(1000) + "," +
                             E(-7.5) + "," + E(1.5e9) + "," + E(3.25e9) + "," + E(51) + "," + E(30000) + "," +
                             E(2.25) + "\n";
    const std::string reply = Run("SENS1:SEGM:DATA?");
    EXPECT_EQ(reply, want);
    EXPECT_EQ(Run("SENS1:SEGM:LIST:CONT:DATA?"), "1,0\n");
    EXPECT_EQ(Run("SENS1:SEGM:SWE:POIN?"), "+152\n");

    // The reply's first value reads "+6.0...", which names no form: sent back
    // with the form as "6", it is the same table again (every row on).
    Run("SENS2:SEGM:DATA " + reply.substr(0, reply.size() - 1));
    EXPECT_EQ(ErrorCode(), "-220");
    Run("SENS2:SEGM:DATA 6" + reply.substr(reply.find(','), reply.size() - 1 - reply.find(',')));
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Run("SENS2:SEGM:DATA?"), want);
    EXPECT_EQ(Run("SENS2:SEGM:LIST:CONT:DATA?"), "1,1\n");

    // A one-row form-5 table.
    Run("SENS1:SEGM:DATA 5,0,0,0,0,0,1,1e9,2e9,11");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Run("SENS1:SEGM:DATA?"), E(5) + "," + E(0) + "," + E(0) + "," + E(0) + "," + E(0) + "," + E(0) +
                                           "," + E(0) + "," + E(1) + "," + E(1e9) + "," + E(2e9) + "," + E(11) +
                                           "\n");
    EXPECT_EQ(Run("SENS1:SEGM:LIST:CONT:DATA?"), "1\n");
}

// A row's IF bandwidth between two of the instrument's bandwidths is the one
// below, the one the row is measured with, as the channel's own is.
TEST_F(ScpiSegments, RowBandwidthsTakeTheInstrumentsStepBelow)
{
    Run("SENS1:SEGM:DATA 6,0,1,0,0,0,0,3,1e9,1.5e9,11,12345,1.5e9,2e9,11,999.9,2e9,3e9,11,70000");
    EXPECT_EQ(ErrorCode(), "+0");
    const SegmentTable& t = Ch(1).GetSegmentTable();
    ASSERT_EQ(t.segments.size(), 3u);
    EXPECT_EQ(t.segments[0].dIfbw, 10000.0);
    EXPECT_EQ(t.segments[1].dIfbw, 700.0);
    EXPECT_EQ(t.segments[2].dIfbw, 70000.0);
    const std::string reply = Run("SENS1:SEGM:DATA?");
    EXPECT_NE(reply.find("," + E(1e4) + "," + E(1.5e9)), std::string::npos) << reply;
    Run("SENS1:BWID 12345");
    EXPECT_EQ(Run("SENS1:BWID?"), E(1e4) + "\n");
}

TEST_F(ScpiSegments, RefusedTablesKeepTheOldOne)
{
    Run("SENS1:SEGM:DATA 6,0,0,0,0,0,0,2,1e9,2e9,11,2e9,3e9,21");
    ASSERT_EQ(ErrorCode(), "+0");
    const std::string before = Run("SENS1:SEGM:DATA?");
    const std::string tooMany = "SENS1:SEGM:DATA 6,0,0,0,0,0,0,12" + [] {
        std::string rows;
        for (int i = 0; i < 12; ++i)
            rows += "," + std::to_string(1e9 + i * 1e8) + "," + std::to_string(1e9 + (i + 1) * 1e8) + ",2";
        return rows;
    }();
    const std::string overPoints = "SENS1:SEGM:DATA 6,0,0,0,0,0,0,2,1e9,2e9," + std::to_string(host.MaxPoints() - 1) +
                                   ",2e9,3e9,2";
    const std::string beyondTop = "SENS1:SEGM:DATA 6,0,0,0,0,0,0,1,1e9," + std::to_string(host.MaxFrequency() + 1) + ",11";
    const struct
    {
        std::string message;
        const char* error;
    } cases[] = {
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,2,1e9,2e9,11", "-220"},            // two rows announced, one sent
        {"SENS1:SEGM:DATA 5,0,0,0,0,0,2,1e9,2e9,11", "-220"},              // a row count the list does not hold
        {"SENS1:SEGM:DATA 7,0,0,0,0,0,0,0", "-220"},                       // no such form
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0", "-220"},                         // short list
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,99999999999999999999,1,2,3", "-220"}, // a count past any length
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,-3", "-220"},
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,2,1e9,2e9,11,1.5e9,3e9,11", "-222"}, // overlapping rows
        {beyondTop, "-222"},                                               // beyond the top frequency
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,1,2e9,1e9,11", "-222"},             // start above stop
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,1,1e9,2e9,1", "-222"},              // a single point
        {"SENS1:SEGM:DATA 6,0,0,0,0,0,0,1,1e9,2e9,nan", "-222"},
        {overPoints, "-222"},                                              // one point more than the capacity
        {tooMany, "-222"},                                                 // more rows than the table holds
        // A row's own IF bandwidth, power and delay within the instrument's ranges.
        {"SENS1:SEGM:DATA 6,0,1,0,0,0,0,1,1e9,2e9,11,0.5", "-222"},
        {"SENS1:SEGM:DATA 6,0,1,0,0,0,0,1,1e9,2e9,11,2e7", "-222"},
        {"SENS1:SEGM:DATA 6,0,0,1,0,0,0,1,1e9,2e9,11,50", "-222"},
        {"SENS1:SEGM:DATA 6,0,0,1,0,0,0,1,1e9,2e9,11,-61", "-222"},
        {"SENS1:SEGM:DATA 6,0,0,0,1,0,0,1,1e9,2e9,11,0.5", "-222"},
        {"SENS1:SEGM:DATA 6,0,0,0,1,0,0,1,1e9,2e9,11,-0.001", "-222"},
        {"SENS1:SEGM:DATA", "-109"},
    };
    for (const auto& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        Run(c.message);
        EXPECT_EQ(ErrorCode(), c.error) << c.message;
        EXPECT_EQ(ErrorCode(), "+0") << c.message;
        EXPECT_EQ(Run("SENS1:SEGM:DATA?").substr(E(6).size()), before.substr(E(6).size())) << c.message;
    }
    // The ends of those ranges are rows' values.
    Run("SENS1:SEGM:DATA 6,0,1,1,1,0,0,2,1e9,2e9,11,1,-60,0,2e9,3e9,11,1.5e7,10,0.001");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Ch(1).GetSegmentTable().segments[1].dDelay, 0.001);
    // A row count of 0 resets the table without an error.
    Run("SENS1:SEGM:DATA 6,0,0,0,0,0,0,0");
    EXPECT_EQ(ErrorCode(), "+0");
    ASSERT_EQ(Ch(1).GetSegmentTable().segments.size(), 1u);
    EXPECT_EQ(Ch(1).GetSegmentTable().segments[0].dStart, Instrument().minFrequency);
    EXPECT_EQ(Ch(1).GetSegmentTable().segments[0].nState, 1);
}

TEST_F(ScpiSegments, RowStatesAndSegmentSweepFollowsAtOnce)
{
    Run("SENS1:SEGM:DATA 6,0,0,0,0,0,0,3,1e9,2e9,11,2e9,3e9,21,3e9,4e9,5");
    Run("SENS1:SWE:TYPE SEGM");
    EXPECT_EQ(Run("SENS1:SWE:TYPE?"), "SEGMent\n");
    EXPECT_EQ(Run("SENS1:SWE:POIN?"), "37\n");
    Run("SENS1:SEGM:LIST:CONT:DATA 0,1");
    EXPECT_EQ(Run("SENS1:SEGM:LIST:CONT:DATA?"), "0,1,1\n");
    EXPECT_EQ(Run("SENS1:SWE:POIN?"), "26\n");
    EXPECT_EQ(Run("SENS1:SEGM:SWE:POIN?"), "+37\n"); // rows that are off count too
    EXPECT_EQ(Ch(1).GetStartStimulus(), 2e9);
    // A longer list than the table leaves the further items alone.
    Run("SENS1:SEGM:LIST:CONT:DATA 1,1,1,0,0,0");
    EXPECT_EQ(Run("SENS1:SEGM:LIST:CONT:DATA?"), "1,1,1\n");
    EXPECT_EQ(ErrorCode(), "+0");
    // In segment sweep a new table is the sweep at once.
    Run("SENS1:SEGM:DATA 5,0,0,0,0,0,1,1e9,2e9,11");
    EXPECT_EQ(Run("SENS1:SWE:POIN?"), "11\n");
    EXPECT_EQ(Ch(1).GetStopStimulus(), 2e9);
    EXPECT_EQ(Run("SENS1:SEGM:SWE:TIME?"), "0\n");
    Run("SENS1:SEGM:DATA 5,0,0,0,0,1,2,1e9,2e9,11,0.25,2e9,3e9,11,0.5");
    EXPECT_EQ(Run("SENS1:SEGM:SWE:TIME:DATA?"), E(0.75) + "\n");
}

// A table in center/span mode sweeps each row from center - span/2 to
// center + span/2, and reads back as it was sent.
TEST_F(ScpiSegments, CenterSpanRowsSweepAroundTheirCenter)
{
    const std::string table = "6,1,0,0,0,0,0,2,1.5e9,2e8,11,2.5e9,1e8,6";
    Run("SENS1:SEGM:DATA " + table);
    Run("SENS1:SWE:TYPE SEGM");
    EXPECT_EQ(ErrorCode(), "+0");
    CChannel& c = Ch(1);
    EXPECT_EQ(c.GetStartStimulus(), 1.4e9);
    EXPECT_EQ(c.GetStopStimulus(), 2.55e9);
    const double* x = c.GetStimulusArray();
    const double want[] = {1.4e9,  1.42e9, 1.44e9, 1.46e9, 1.48e9, 1.5e9,  1.52e9, 1.54e9, 1.56e9,
                           1.58e9, 1.6e9,  2.45e9, 2.47e9, 2.49e9, 2.51e9, 2.53e9, 2.55e9};
    ASSERT_EQ(c.GetPoints(), int(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_NEAR(x[i], want[i], 1e-3) << i;
    const std::string reply = Run("SENS1:SEGM:DATA?");
    EXPECT_EQ(reply.substr(0, reply.find(',', reply.find(',') + 1)), E(6) + "," + E(1));
    EXPECT_NE(reply.find(E(1.5e9) + "," + E(2e8) + "," + E(11)), std::string::npos) << reply;
}

TEST_F(ScpiSegments, SegmentSweepKeepsTheTablesRangeAndPoints)
{
    // Two rows of 5 and 6 points: the sweep is the table's, 11 points from
    // 1 GHz to 2 GHz.
    Run("SENS1:SEGM:DATA 5,0,0,0,0,0,2,1e9,1.4e9,5,1.5e9,2e9,6");
    Run("SENS1:SWE:TYPE SEGM");
    ASSERT_EQ(Run("SENS1:SWE:POIN?"), "11\n");
    ASSERT_EQ(ErrorCode(), "+0");
    const std::vector<double> axis(Ch(1).GetStimulusArray(), Ch(1).GetStimulusArray() + 11);
    const struct
    {
        const char* command;
        const char* error;
    } cases[] = {
        {"SENS1:SWE:POIN 31", "-200"},     {"SENS1:FREQ:STAR 1.2e9", "-200"},
        {"SENS1:FREQ:STOP 1.8e9", "-200"}, {"SENS1:FREQ:CENT 1.2e9", "-200"},
        {"SENS1:FREQ:SPAN 1e8", "-200"},   {"CALC1:MARK1 ON", "+0"},
        {"CALC1:MARK1:X 1.2e9", "+0"},     {"CALC1:MARK1:SET STAR", "-200"},
        {"CALC1:MARK1:SET STOP", "-200"},  {"CALC1:MARK1:SET CENT", "-200"},
    };
    for (const auto& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        Run(c.command);
        EXPECT_EQ(ErrorCode(), c.error) << c.command;
        EXPECT_EQ(ErrorCode(), "+0") << c.command;
        EXPECT_EQ(Run("SENS1:SWE:POIN?"), "11\n") << c.command;
        EXPECT_EQ(Ch(1).GetStartStimulus(), 1e9) << c.command;
        EXPECT_EQ(Ch(1).GetStopStimulus(), 2e9) << c.command;
        EXPECT_EQ(std::vector<double>(Ch(1).GetStimulusArray(), Ch(1).GetStimulusArray() + 11), axis)
            << c.command;
    }
    // Channel 2 sweeps linearly and takes them as before.
    g_ScpiErrorQueue.Clear();
    Run("SENS2:SWE:POIN 31;:SENS2:FREQ:STAR 1.2e9");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Run("SENS2:SWE:POIN?"), "31\n");
    EXPECT_EQ(Ch(2).GetStartStimulus(), 1.2e9);
    // Back in a linear sweep channel 1 takes them again.
    Run("SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN 31;:SENS1:FREQ:STAR 1.2e9");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Run("SENS1:SWE:POIN?"), "31\n");
    EXPECT_EQ(Ch(1).GetStartStimulus(), 1.2e9);
}

TEST_F(ScpiSegments, SegmentSweepWithoutARowThatIsOnIsRefused)
{
    Run("SENS1:SEGM:DATA 6,0,0,0,0,1,0,2,1e9,1.4e9,5,0,1.5e9,2e9,6,0");
    ASSERT_EQ(Run("SENS1:SEGM:LIST:CONT:DATA?"), "0,0\n");
    ASSERT_EQ(ErrorCode(), "+0");
    Run("SENS1:SWE:TYPE SEGM");
    EXPECT_EQ(ErrorCode(), "-200");
    EXPECT_EQ(Run("SENS1:SWE:TYPE?"), "LINear\n");
    // With a row on the same command is taken.
    Run("SENS1:SEGM:LIST:CONT:DATA 0,1;:SENS1:SWE:TYPE SEGM");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Run("SENS1:SWE:TYPE?"), "SEGMent\n");
    EXPECT_EQ(Run("SENS1:SWE:POIN?"), "6\n");
}

// The table's states without a setting for them: rows run upward without
// overlap, every row's state is taken, there is no sweep lock and no IF
// bandwidth or power of a port's own. Only their queries are defined.
TEST_F(ScpiSegments, FixedAnswers)
{
    const ScpiStepCase cases[] = {
        {"SENS1:SEGM:ARB 1", "SENS1:SEGM:ARB?", "0\n", "-113"},
        {"SENS1:SEGM:SLOC:STAT ON", "SENS1:SEGM:SLOC:STAT?", "0\n", "-113"},
        {"SENS1:SEGM:LIST:CONT:STAT OFF", "SENS1:SEGM:LIST:CONT:STAT?", "1\n", "-113"},
        {"SENS1:SEGM:LIST:BWID:PORT:STAT ON", "SENS1:SEGM:LIST:BWID:PORT:STAT?", "0\n", "-113"},
        {"SENS1:SEGM:LIST:POW:PORT:STAT ON", "SENS2:SEGM:LIST:POW:PORT:STAT?", "0\n", "-113"},
    };
    for (const ScpiStepCase& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.setup), "") << c.setup;
        EXPECT_EQ(ErrorCode(), c.error) << c.setup;
        EXPECT_EQ(Run(c.query), c.reply) << c.query;
        EXPECT_EQ(ErrorCode(), "+0") << c.query;
    }
    // The sweep lock's data and a port's own IF bandwidth or power in the
    // list have nothing behind them in either form.
    for (const char* header :
         {"SENS1:SEGM:SLOC:DATA", "SENS1:SEGM:SLOC:DATA?", "SENS1:SEGM:LIST:BWID:PORT 1",
          "SENS1:SEGM:LIST:BWID:PORT?", "SENS1:SEGM:LIST:BWID:PORT:RES?", "SENS1:SEGM:LIST:POW:PORT 1",
          "SENS1:SEGM:LIST:POW:PORT?", "SENS1:SEGM:NOPE 1"})
    {
        g_ScpiErrorQueue.Clear();
        const bool query = std::string(header).back() == '?';
        EXPECT_EQ(Run(header), query ? "NONE\n" : "") << header;
        EXPECT_EQ(ErrorCode(), "-113") << header;
    }
}

// The sweep, pulse and frequency-offset settings the analyzer does not have:
// a setting is an undefined header, and only a query whose answer is the
// measurement's own state stays (stepped from start to stop, no pulses, no
// frequency offset).
TEST_F(ScpiSegments, SettingsWithoutAnEffectAreUndefined)
{
    const ScpiStepCase kept[] = {
        {"SENS1:SWE:GEN ANALOG", "SENS1:SWE:GEN?", "STEPped\n", "-113"},
        {"SENS1:SWE:ASP ON", "SENS1:SWE:ASP?", "0\n", "-113"},
        {"SENS1:SWE:REV ON", "SENS1:SWE:REV?", "+0\n", "-113"},
        {"SENS1:SWE:SLOC:STAT ON", "SENS2:SWE:SLOC:STAT?", "0\n", "-113"},
        {"SENS1:SWE:PULS ON", "SENS1:SWE:PULS?", "+0\n", "-113"},
        {"SENS1:PULS1:OUTP ON", "SENS1:PULS1:OUTP?", "OFF\n", "-113"},
        {"SENS1:PULS2:OUTP ON", "SENS2:PULS2:OUTP?", "OFF\n", "-113"},
        {"SENS1:OFFS:ADJ ON", "SENS1:OFFS:ADJ?", "+0\n", "-113"},
        {"SENS1:OFFS 1", "SENS1:OFFS?", "0\n", "-113"},
    };
    for (const ScpiStepCase& c : kept)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.setup), "") << c.setup;
        EXPECT_EQ(ErrorCode(), c.error) << c.setup;
        EXPECT_EQ(Run(c.query), c.reply) << c.query;
        EXPECT_EQ(ErrorCode(), "+0") << c.query;
    }
    // The sweep time is neither measured nor worked out; the other timing,
    // pulse, receiver-voltage and frequency-offset settings have nothing
    // behind them in either form.
    for (const char* header : {"SENS1:SWE:TIME 1",
                               "SENS1:SWE:TIME?",
                               "SENS1:SWE:TIME:DATA?",
                               "SENS1:SWE:TIME:AUTO ON",
                               "SENS1:SWE:TIME:AUTO?",
                               "SENS1:SWE:SLOC:MAX 1e9",
                               "SENS1:SWE:SLOC:MAX?",
                               "SENS1:SWE:POIN:TIME 1e-3",
                               "SENS1:SWE:POIN:TIME?",
                               "SENS1:SWE:CW:TIME 1",
                               "SENS1:SWE:CW:TIME?",
                               "SENS1:SWE:PULS:MODE STD",
                               "SENS1:SWE:PULS:MODE?",
                               "SENS1:SWE:PULS:MOD:DEL?",
                               "SENS1:SWE:PULS:MOD:PER 1e-3",
                               "SENS1:SWE:PULS:MOD:PER?",
                               "SENS1:SWE:PULS:MOD:WIDT?",
                               "SENS1:SWE:PULS:PROF:TIME?",
                               "SENS1:SWE:PULS:TRIG:READ?",
                               "SENS1:SWE:PULS:TRIG:SOUR?",
                               "SENS1:SWE:PULS:ASYN:SOUR?",
                               "SENS1:SWE:PULS:DATA:ACQ:DEL?",
                               "SENS1:SWE:PULS:DATA:ACQ:WIDT?",
                               "SENS1:PULS1:DEL 1e-6",
                               "SENS1:PULS1:DEL?",
                               "SENS1:PULS2:WIDT?",
                               "SENS1:VOLT1:DC:RANG:UPP 1",
                               "SENS1:VOLT1:DC:RANG:UPP?",
                               "SENS1:OFFS:TYPE PORT",
                               "SENS1:OFFS:TYPE?",
                               "SENS1:OFFS:ADJ:CONT:PER?",
                               "SENS1:OFFS:ADJ:PATH?",
                               "SENS1:OFFS:ADJ:PORT?",
                               "SENS1:OFFS:ADJ:VAL?",
                               "SENS1:OFFS:PORT1:MULT 3",
                               "SENS1:OFFS:PORT1:MULT?",
                               "SENS1:OFFS:PORT2:DIV?",
                               "SENS1:OFFS:PORT1:OFFS?",
                               "SENS1:OFFS:PORT1:STAR?",
                               "SENS1:OFFS:PORT1:STOP?",
                               "SENS1:OFFS:PORT1:DATA?",
                               "SENS1:OFFS:REC2:DIV?",
                               "SENS1:OFFS:REC1:MULT 2",
                               "SENS1:OFFS:SOUR1:STOP?",
                               "SENS1:OFFS:SOUR1:DATA?"})
    {
        g_ScpiErrorQueue.Clear();
        const bool query = std::string(header).back() == '?';
        EXPECT_EQ(Run(header), query ? "NONE\n" : "") << header;
        EXPECT_EQ(ErrorCode(), "-113") << header;
    }
}
