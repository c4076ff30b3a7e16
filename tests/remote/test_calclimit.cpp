// CALCulate limit-line commands against real channel objects.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/globals.h"
#include "model/channel.h"
#include "scpitesthost.h"

namespace
{
// Sends limit-line and ripple-limit command text to real channel objects and compares the replies,
// queued error codes and trace state with expected values. Commands go in through Run, which
// returns the reply, and ErrorCode then reads the code left in the error queue. Measure supplies
// data and a verdict for the limit tests, while the ripple tests store verdict and band flags in
// the trace directly. Tests with several commands build on the state left by earlier ones, so
// their order matters. Loops over refused messages empty the error queue first, so that each code
// belongs to its own message.
class ScpiLimit : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first, then the channels, then the traces, because Ch(1) can only
        // find a channel that is already in host.models. The second trace lets tests show that a
        // command changes the addressed trace alone.
        ScpiFixture::SetUp();
        host.MakeChannels(2);
        Ch(1).SetTraceCount(2);
    }
    // Takes the channel number as the commands write it, from 1. A number without a channel, 0
    // included, makes at() throw instead of reading past the models.
    CChannel& Ch(int n) { return *host.models.at(size_t(n - 1)); }
    // The trace number also counts from 1, while GetTrace takes an index from 0. The result is
    // dereferenced unchecked, so the trace must exist.
    CTrace& Tr(int c, int t) { return *Ch(c).GetTrace(t - 1); }
    std::string ErrorCode()
    {
        // Keeps the text before the first comma, which is the code with its sign, such as -222.
        // Text without a comma is returned whole.
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
    // Formatted data of channel 1, trace 1 (the Log Mag values), then the
    // test as a sweep ends it.
    void Measure(double level)
    {
        // Puts one peak of the given level at index n / 2 and -40 everywhere else, so a line at
        // -10 is crossed by one point for a level of -3 and by none for -30.
        CTrace& t = Tr(1, 1);
        const int n = Ch(1).GetPoints();
        {
            // The formatted data is written under the trace data lock. The inner block releases it
            // before the limit test is called.
            std::lock_guard lock(TraceDataCritSect);
            for (int i = 0; i < n; ++i)
                t.GetFormattedData()[i] = i == n / 2 ? level : -40.0;
        }
        t.RunLimitTest(n, Ch(1).GetStimulusArray());
    }
};

// Both formats used in this file print the same text: without a field width the minus flag changes
// nothing. The number 2 becomes +2.00000000000E+00, which is 18 characters.
std::string Real(const char* format, double v)
{
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

TEST_F(ScpiLimit, TableSetAndQueryRoundTrip)
{
    // The list is a count followed by five numbers per segment: type, two stimulus values and two
    // response values.
    Run("CALC1:LIM:DATA 2,1,1E9,2E9,-3,-3,2,2E9,3E9,-20,-20");
    EXPECT_EQ(ErrorCode(), "+0");
    ASSERT_EQ(Tr(1, 1).GetLimitSegmentCount(), 2);
    // The reply has the same layout as the list that was set, with the count first, so it can be
    // built from the numbers sent.
    std::string expected = Real("%+-.11E", 2);
    for (double v : {1.0, 1e9, 2e9, -3.0, -3.0, 2.0, 2e9, 3e9, -20.0, -20.0})
        expected += "," + Real("%+.11E", v);
    EXPECT_EQ(Run("CALC1:LIM:DATA?"), expected + "\n");
    // The addressed trace only.
    EXPECT_EQ(Tr(1, 2).GetLimitSegmentCount(), 0);
    Run("CALC1:TRAC2:LIM:DATA 1,3,1.5E9,1.5E9,-1,1");
    // The assertion ends the test before GetLimitSegment(0) could be called on an empty table.
    ASSERT_EQ(Tr(1, 2).GetLimitSegmentCount(), 1);
    EXPECT_EQ(Tr(1, 2).GetLimitSegment(0).nType, 3);
    EXPECT_EQ(Tr(1, 1).GetLimitSegmentCount(), 2);
}

TEST_F(ScpiLimit, BadListsKeepTheTable)
{
    // A known table of one segment with response -3 goes in first, so a refused list that changed
    // or emptied it would show.
    Run("CALC1:LIM:DATA 1,1,1E9,2E9,-3,-3");
    struct Case
    {
        const char* message;
        const char* error;
    };
    // After the count the numbers must fill whole groups of five: none, four and six are refused.
    // 1E999 is too large for a double and 1E30 for an integer type field. Channel 9 and trace 5 do
    // not exist and have codes of their own.
    const Case cases[] = {
        {"CALC1:LIM:DATA 0", "-220"},
        {"CALC1:LIM:DATA 1,1,1E9,2E9,-3", "-220"},
        {"CALC1:LIM:DATA 1,1,1E9,2E9,-3,-3,7", "-220"},
        {"CALC1:LIM:DATA 1,1,1E9,1E999,-3,-3", "-220"},
        {"CALC1:LIM:DATA 1,1E30,1E9,2E9,-3,-3", "-220"},
        {"CALC9:LIM:DATA 1,1,1E9,2E9,-3,-3", "+50"},
        {"CALC1:TRAC5:LIM:DATA 1,1,1E9,2E9,-3,-3", "+51"},
    };
    for (const Case& c : cases)
    {
        // Without this, an error left by the case before could be taken for the one of this
        // message.
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.message), "") << c.message;
        EXPECT_EQ(ErrorCode(), c.error) << c.message;
        ASSERT_EQ(Tr(1, 1).GetLimitSegmentCount(), 1) << c.message;
        EXPECT_EQ(Tr(1, 1).GetLimitSegment(0).dResponseStart, -3) << c.message;
    }
    // The count is not compared with the segments; text without a number reads 0.
    Run("CALC1:LIM:DATA 5,1,1E9,2E9,x,-6dB");
    // Five numbers follow the count of 5, so one segment is stored. Its response start x reads 0,
    // and -6dB reads -6 from its leading number.
    EXPECT_EQ(ErrorCode(), "+0");
    ASSERT_EQ(Tr(1, 1).GetLimitSegmentCount(), 1);
    EXPECT_EQ(Tr(1, 1).GetLimitSegment(0).dResponseStart, 0);
    EXPECT_EQ(Tr(1, 1).GetLimitSegment(0).dResponseStop, -6);
}

TEST_F(ScpiLimit, SwitchesAndTheFailQuery)
{
    CTrace& t = Tr(1, 1);
    // The line at -10 spans 0 to 1E10 and acts as an upper limit: the peak of -3 fails while the
    // points at -40 pass.
    Run("CALC1:LIM:DATA 1,1,0,1E10,-10,-10");
    Run("CALC1:LIM ON");
    // LIM and LIM:STAT read the same switch. The replies of one message are joined by a semicolon.
    EXPECT_EQ(Run("CALC1:LIM?;:CALC1:LIM:STAT?"), "1;1\n");
    Measure(-3); // one point over the line
    EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "1\n");
    EXPECT_EQ(Run("CALC1:LIM:REP:POIN?"), "1\n");
    const int n = Ch(1).GetPoints();
    // The report names the failing point by its stimulus, here that of index n / 2 where Measure
    // puts the peak.
    EXPECT_EQ(Run("CALC1:LIM:REP?"), Real("%+.11E", Ch(1).GetStimulusArray()[n / 2]) + "\n");
    // Switching on again resets the result until the next test.
    Run("CALC1:LIM:STAT ON");
    EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "0\n");
    Measure(-3);
    EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "1\n");
    // A response offset of +10 moves the line above the point.
    Run("CALC1:LIM:OFFS:AMPL 10");
    // The line now lies at -10 + 10 = 0, above the peak of -3. The verdict changes with the next
    // Measure, and a report without failing points is a bare +0.
    EXPECT_EQ(Run("CALC1:LIM:OFFS:AMPL?"), Real("%+-.11E", 10) + "\n");
    Measure(-3);
    EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "0\n");
    EXPECT_EQ(Run("CALC1:LIM:REP?"), "+0\n");
    Run("CALC1:LIM:OFFS:AMPL 1000.1");
    // The bound of 1000 itself is still accepted, as the next command shows; 1000.1 is out of
    // range.
    EXPECT_EQ(ErrorCode(), "-222");
    Run("CALC1:LIM:OFFS:AMPL 1000");
    EXPECT_EQ(ErrorCode(), "+0");
    Run("CALC1:LIM:OFFS:STIM -4E9");
    EXPECT_EQ(ErrorCode(), "-222");
    Run("CALC1:LIM:OFFS:STIM 1E6");
    EXPECT_EQ(Run("CALC1:LIM:OFFS:STIM?"), Real("%+-.11E", 1e6) + "\n");

    Run("CALC1:LIM:DISP ON");
    EXPECT_EQ(Run("CALC1:LIM:DISP?;:CALC1:LIM:DISP:STAT?"), "1;1\n");
    t.SetFormat("Smith(R+jX)");
    // The display switch is still on, but the query answers 0 in the Smith format. Going back to
    // Log Mag matters for the last display query below: its 0 then comes from LIM OFF and not from
    // the format.
    EXPECT_EQ(Run("CALC1:LIM:DISP?"), "0\n");
    t.SetFormat("Log Mag");
    // Set by hand so that LIM OFF has a fail sign to take away.
    t.SetFailSignOn(1);
    Run("CALC1:LIM OFF");
    EXPECT_EQ(t.IsLimitTestOn(), 0);
    EXPECT_EQ(t.IsFailSignOn(), 0);
    EXPECT_EQ(Run("CALC1:LIM:DISP?"), "0\n");
    EXPECT_EQ(ErrorCode(), "+0");
}

// In the time domain the test does not run: its last result is no answer
// for the data shown, so the verdict and the failing points are refused.
TEST_F(ScpiLimit, TimeDomainTraceAnswersNoVerdict)
{
    CTrace& t = Tr(1, 1);
    Run("CALC1:LIM:DATA 1,1,0,1E10,-10,-10");
    Run("CALC1:LIM ON");
    for (double level : {-3.0, -30.0}) // a failing, then a passing last test
    {
        // The measurement comes before the switch to the time domain, so a stored verdict exists
        // that the queries could wrongly answer.
        Measure(level);
        t.SetTimeDomainOn(true);
        for (const char* query : {"CALC1:LIM:FAIL?", "CALC1:LIM:REP?", "CALC1:LIM:REP:POIN?"})
        {
            EXPECT_EQ(Run(query), "") << query << " " << level;
            // The whole entry is read here instead of ErrorCode, because the message text after
            // the code is checked too.
            const std::string e = NextError();
            EXPECT_NE(e.find("-200"), std::string::npos) << e;
            EXPECT_NE(e.find("Limit test not run in time domain"), std::string::npos) << e;
        }
        // The settings are still answered.
        EXPECT_EQ(Run("CALC1:LIM?"), "1\n");
        t.SetTimeDomainOn(false);
        // No new test has run since Measure. The stored verdict is back as soon as the trace
        // leaves the time domain: 1 for -3, 0 for -30.
        EXPECT_EQ(Run("CALC1:LIM:FAIL?"), level > -10 ? "1\n" : "0\n");
        EXPECT_EQ(ErrorCode(), "+0");
    }
    // With the test off the last result is answered, as on any trace.
    Run("CALC1:LIM OFF");
    t.SetTimeDomainOn(true);
    // The last pass of the loop used -30, so the result left behind is a pass and the answer is 0.
    EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "0\n");
    EXPECT_EQ(ErrorCode(), "+0");
}

// A command that resets the result to pass leaves no failing point of the
// test before it in the report.
TEST_F(ScpiLimit, AResetResultReportsNoFailingPoint)
{
    for (const char* reset : {"CALC1:LIM ON", "CALC1:LIM:STAT ON", "CALC1:LIM:DATA 1,1,0,1E10,-20,-20"})
    {
        // The table is set anew in each pass because the third reset moves the line to -20.
        Run("CALC1:LIM:DATA 1,1,0,1E10,-10,-10");
        Run("CALC1:LIM ON");
        Measure(-3);
        // One failing point must be on record first, or the zeros below would prove nothing.
        ASSERT_EQ(Run("CALC1:LIM:REP:POIN?"), "1\n") << reset;
        Run(reset);
        // The zeros come from the reset and not from a new evaluation: even against the line at
        // -20 the peak of -3 would still fail.
        EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "0\n") << reset;
        EXPECT_EQ(Run("CALC1:LIM:REP:POIN?"), "0\n") << reset;
        EXPECT_EQ(Run("CALC1:LIM:REP?"), "+0\n") << reset;
        EXPECT_EQ(ErrorCode(), "+0") << reset;
    }
}

TEST_F(ScpiLimit, MarkerOffsetNeedsAnActiveMarker)
{
    // No marker is active yet, so there is no value to take as offset and the command is refused.
    Run("CALC1:LIM:OFFS:MARK");
    EXPECT_EQ(ErrorCode(), "-200");
    CTraceMarker& markers = Tr(1, 1).Markers();
    // Markers are stored from index 0 but activated by number from 1, so element 1 is marker 2.
    // Its value1 becomes the response offset.
    markers.Markers().resize(2);
    markers.Markers()[1].value1 = -12.5;
    markers.SetActiveMarker(2);
    Run("CALC1:LIM:OFFS:MARK");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Tr(1, 1).GetLimitResponseOffset(), -12.5);
    // The reference marker is marker 16.
    Ch(1).AddReferenceMarker();
    markers.ReferenceMarker().value1 = 3.25;
    markers.SetActiveMarker(16);
    Run("CALC1:LIM:OFFS:MARK");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(Tr(1, 1).GetLimitResponseOffset(), 3.25);
    // There is no marker 17. The refusal leaves the offset at 3.25 from the marker before.
    markers.SetActiveMarker(17);
    Run("CALC1:LIM:OFFS:MARK");
    EXPECT_EQ(ErrorCode(), "-200");
    EXPECT_EQ(Tr(1, 1).GetLimitResponseOffset(), 3.25);
}

TEST_F(ScpiLimit, AllPointsAndUndefinedHeaders)
{
    // Two points keep the expected reply short. With no limit table set, each point gives its
    // stimulus followed by -1, 0 and 0. A comma and a space separate the numbers within a point, a
    // bare comma the points.
    Ch(1).SetSweepPoints(2, true);
    const double* x = Ch(1).GetStimulusArray();
    std::string expected;
    for (int i = 0; i < 2; ++i)
        expected += (i ? "," : "") + Real("%+-.11E", x[i]) + ", " + Real("%+-.11E", -1) + ", " +
                    Real("%+-.11E", 0) + ", " + Real("%+-.11E", 0);
    EXPECT_EQ(Run("CALC1:LIM:REP:ALL?"), expected + "\n");
    // FAIL exists as a query only, so its form without a question mark is undefined as well.
    for (const char* bad : {"CALC1:LIM:FOO?", "CALC1:LIM:FAIL", "CALC1:LIM:OFFS:XYZ 1", "CALC1:RLIM:FOO?"})
    {
        g_ScpiErrorQueue.Clear();
        Run(bad);
        EXPECT_EQ(ErrorCode(), "-113") << bad;
    }
}

// --- ripple limit

TEST_F(ScpiLimit, RippleTableAppendsClearsAndRefusesBadLists)
{
    // A ripple band takes four numbers after the count, and a new list is added to the table
    // instead of replacing it. The same band sent twice is therefore stored twice.
    Run("CALC1:RLIM:DATA 1,1,1E9,2E9,0.5");
    Run("CALC1:RLIM:DATA 1,1,1E9,2E9,0.5");
    EXPECT_EQ(ErrorCode(), "+0");
    std::string expected = Real("%+-.11E", 2);
    for (int k = 0; k < 2; ++k)
        for (double v : {1.0, 1e9, 2e9, 0.5})
            expected += "," + Real("%+.11E", v);
    EXPECT_EQ(Run("CALC1:RLIM:DATA?"), expected + "\n");
    EXPECT_EQ(Tr(1, 2).GetRippleSegmentCount(), 0);
    // Three numbers do not make a band, a count of 3 alone does not clear the table, and 1e999
    // overflows. The two bands from above must survive each refusal.
    for (const char* bad : {"CALC1:RLIM:DATA 1,1,1E9,2E9", "CALC1:RLIM:DATA 3", "CALC1:RLIM:DATA 1,1e999,1,2,3"})
    {
        g_ScpiErrorQueue.Clear();
        Run(bad);
        EXPECT_EQ(ErrorCode(), "-220") << bad;
        EXPECT_EQ(Tr(1, 1).GetRippleSegmentCount(), 2) << bad;
    }
    // A failed verdict is stored first, so that the return to passed can only come from emptying
    // the table with a count of 0.
    Tr(1, 1).SetRipplePassed(0);
    Run("CALC1:RLIM:DATA 0");
    EXPECT_EQ(Tr(1, 1).GetRippleSegmentCount(), 0);
    EXPECT_EQ(Tr(1, 1).IsRipplePassed(), 1);
    EXPECT_EQ(Run("CALC1:RLIM:DATA?"), Real("%+-.11E", 0) + "\n");
}

// An emptied band table, and a test switched on, report no band of the test
// before them as failed.
TEST_F(ScpiLimit, AResetRippleResultReportsNoFailedBand)
{
    CTrace& t = Tr(1, 1);
    for (const char* reset : {"CALC1:RLIM:DATA 0", "CALC1:RLIM ON"})
    {
        // Lists append, so without clearing first the second pass would start with two bands.
        Run("CALC1:RLIM:DATA 0");
        Run("CALC1:RLIM:DATA 1,1,1E9,2E9,0.5");
        t.SetRippleFailFlags({1}); // as a failed test leaves them
        t.SetRipplePassed(0);
        Run(reset);
        // The first reset removed the only band. One is added again so that the report has a band
        // to list, and it must not inherit the old fail flag.
        if (std::string(reset) == "CALC1:RLIM:DATA 0")
            Run("CALC1:RLIM:DATA 1,1,1E9,2E9,0.5");
        EXPECT_EQ(Run("CALC1:RLIM:FAIL?"), "0\n") << reset;
        // The report is a count, then three numbers per band, the last of them the fail flag. Here
        // that is one band with response 0.5 and flag 0.
        std::string expected = Real("%+-.11E", 1);
        for (double v : {1.0, 0.5, 0.0})
            expected += "," + Real("%+.11E", v);
        EXPECT_EQ(Run("CALC1:RLIM:REP?"), expected + "\n") << reset;
        EXPECT_EQ(ErrorCode(), "+0") << reset;
    }
}

// The ripple test, like the limit test, does not run on a time axis: its
// verdict and band report are refused there, its settings still answered.
TEST_F(ScpiLimit, TimeDomainTraceAnswersNoRippleVerdict)
{
    CTrace& t = Tr(1, 1);
    Run("CALC1:RLIM:DATA 1,1,1E9,2E9,0.5");
    Run("CALC1:RLIM ON");
    for (int failed : {1, 0}) // what the last frequency-axis test left
    {
        // Verdict and flag are stored directly and agree: failed = 1 gives passed 0 and flag 1,
        // failed = 0 the reverse.
        t.SetRipplePassed(!failed);
        t.SetRippleFailFlags({failed});
        t.SetTimeDomainOn(true);
        for (const char* query : {"CALC1:RLIM:FAIL?", "CALC1:RLIM:REP?", "CALC1:RLIM:REP:DATA?"})
        {
            EXPECT_EQ(Run(query), "") << query << " " << failed;
            const std::string e = NextError();
            EXPECT_NE(e.find("-200"), std::string::npos) << e;
            EXPECT_NE(e.find("Ripple test not run in time domain"), std::string::npos) << e;
        }
        EXPECT_EQ(Run("CALC1:RLIM?"), "1\n");
        EXPECT_EQ(Run("CALC1:RLIM:DISP:SEL?"), "+1\n");
        // One formatted number is 18 characters long, so this compares only the count at the head
        // of the table.
        EXPECT_EQ(Run("CALC1:RLIM:DATA?").substr(0, 18), Real("%+-.11E", 1));
        // The limit test is off: its queries are not refused for the ripple's sake.
        EXPECT_EQ(Run("CALC1:LIM:FAIL?"), "0\n");
        EXPECT_EQ(ErrorCode(), "+0");
        t.SetTimeDomainOn(false);
        EXPECT_EQ(Run("CALC1:RLIM:FAIL?"), failed ? "1\n" : "0\n");
        std::string expected = Real("%+-.11E", 1);
        for (double v : {1.0, 0.5, double(failed)})
            expected += "," + Real("%+.11E", v);
        // The band flag, like the verdict, comes back unchanged once the trace is on the frequency
        // axis again.
        EXPECT_EQ(Run("CALC1:RLIM:REP?"), expected + "\n");
        EXPECT_EQ(ErrorCode(), "+0");
    }
    // With the test off the last result is answered, as on any trace.
    Run("CALC1:RLIM OFF");
    t.SetTimeDomainOn(true);
    EXPECT_EQ(Run("CALC1:RLIM:FAIL?"), "0\n");
    EXPECT_EQ(ErrorCode(), "+0");
}

TEST_F(ScpiLimit, RippleSwitchesReadoutAndReport)
{
    CTrace& t = Tr(1, 2);
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:DISP:SEL?"), "+1\n");
    // The band selection comes from this message and stays 12 for the checks and the report
    // further down. Trace 1 must not follow.
    Run("CALC1:TRAC2:RLIM ON;:CALC1:TRAC2:RLIM:DISP:LINE ON;:CALC1:TRAC2:RLIM:DISP:SEL 12");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(t.IsRippleTestOn(), 1);
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:STAT?"), "1\n");
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:DISP:LINE?"), "1\n");
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:DISP:SEL?"), "+12\n");
    EXPECT_EQ(Tr(1, 1).IsRippleTestOn(), 0);
    // Short and long words are accepted in either case, and the reply is the long word in its
    // mixed spelling. MARgin stands last because the mode it leaves is checked after the refused
    // commands.
    const std::pair<const char*, const char*> modes[] = {
        {"ABSolute", "ABSolute"}, {"MAR", "MARgin"}, {"OFF", "OFF"}, {"ABS", "ABSolute"},
        {"off", "OFF"},           {"abs", "ABSolute"}, {"MARgin", "MARgin"}};
    for (const auto& [word, reply] : modes)
    {
        Run(std::string("CALC1:TRAC2:RLIM:DISP:VAL ") + word);
        EXPECT_EQ(Run("CALC1:TRAC2:RLIM:DISP:VAL?"), std::string(reply) + "\n") << word;
    }
    // Bands run from 1 to 12, so 0 and 13 are out of range. The word absol is neither the short
    // nor the long form and is refused.
    for (const auto& [bad, code] : {std::pair{"CALC1:TRAC2:RLIM:DISP:SEL 13", "-222"},
                                    std::pair{"CALC1:TRAC2:RLIM:DISP:SEL 0", "-222"},
                                    std::pair{"CALC1:TRAC2:RLIM:DISP:VAL absol", "-220"},
                                    std::pair{"CALC1:TRAC2:RLIM:DISP ON", "-113"},
                                    std::pair{"CALC1:TRAC2:RLIM:FAIL", "-113"},
                                    std::pair{"CALC1:TRAC5:RLIM?", "+51"}})
    {
        g_ScpiErrorQueue.Clear();
        Run(bad);
        EXPECT_EQ(ErrorCode().substr(0, 4), code) << bad;
    }
    EXPECT_EQ(t.GetRippleBand(), 12);
    EXPECT_EQ(t.GetRippleValueMode(), 2);

    // The fail query and the report follow what the last evaluation left.
    t.SetRipplePassed(0);
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:FAIL?"), "1\n");
    // Fourteen bands are more than the report lists. Each has its index as response value, which
    // makes the order visible in the reply.
    for (int i = 0; i < 14; ++i)
        t.AddRippleSegment({1, 1e9, 2e9, double(i)});
    std::vector<int> flags(14, 0);
    flags[1] = 1;
    t.SetRippleFailFlags(flags);
    const std::string report = Run("CALC1:TRAC2:RLIM:REP?");
    // The count says 14, but only the first 12 bands follow. Each group opens with 12 and not with
    // the band's own number, then gives its response value and its flag, which is 1 for index 1
    // alone.
    std::string expected = Real("%+-.11E", 14);
    for (int i = 0; i < 12; ++i)
        for (double v : {12.0, double(i), i == 1 ? 1.0 : 0.0})
            expected += "," + Real("%+.11E", v);
    EXPECT_EQ(report, expected + "\n");
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:REP:DATA?"), report);

    // OFF takes the line and the fail sign with it.
    t.SetFailSignOn(1);
    Run("CALC1:TRAC2:RLIM OFF");
    EXPECT_EQ(t.IsRippleTestOn(), 0);
    EXPECT_EQ(Run("CALC1:TRAC2:RLIM:DISP:LINE?"), "0\n");
    EXPECT_EQ(t.IsFailSignOn(), 0);
}
} // namespace
