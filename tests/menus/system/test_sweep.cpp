/*
 * Checks how the Sweep Setup pages change the point count, the sweep type, the power range and the
 * output power, through key presses or through the static setters behind the keys. A change of
 * points or type reaches beyond the sweep: traces are reset, time-domain axes are rebuilt, and
 * markers and search ranges are converted between time, frequency and power. Sweep types are 1
 * linear, 2 logarithmic, 3 segment and 4 power. Pages are opened by pressing keys in menu order,
 * and after a direct change to the model a page needs RefreshKeys before its keys show it.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgsweeptype.h"

namespace
{
// Row of the Frequency Offset key on the Sweep Setup page.
constexpr int kFrequencyOffsetRow = 5;

TEST(SweepPoints, CappedAtTheCapacityAndSameCountChangesNothing)
{
    struct Case
    {
        int capacity;
        int before;
        int asked;
        int result; // 1 changed
        int points;
    };
    // The cap is applied before the comparison with the current count. Asking for 5000 with a
    // capacity of 1601 gives 1601 points and returns 1; asking for 20001 when the channel already
    // has 1601 is capped to the same 1601 and returns 0.
    const Case cases[] = {
        {20001, 201, 401, 1, 401},    {20001, 201, 201, 0, 201},     {1601, 201, 5000, 1, 1601},
        {1601, 1601, 20001, 0, 1601}, {20001, 201, 20001, 1, 20001}, {3201, 201, 2, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.capacity << " " << c.asked);
        MenuTestHost host;
        // The capacity has to be in place before SetPoints runs, as the request is cut to it.
        g_MaxPoints = c.capacity;
        CChannel& ch = host.Channel();
        ch.SetSweepPoints(c.before, true);
        CTrace& t = host.Trace();
        // Memory stored, data and memory shown, and operation 1 are all values that a reset
        // replaces, so the checks below can tell a reset from no reset.
        t.SetMemoryStored(1);
        t.SetDisplay(TraceDisplay::DataAndMemory);
        t.SetMathOperation(1);
        EXPECT_EQ(CDlgSweepSetup::SetPoints(c.asked, -1), c.result);
        EXPECT_EQ(ch.GetPoints(), c.points);
        EXPECT_EQ(ch.GetStimulusPointCount(), c.points);
        // Traces are reset only by a real change.
        EXPECT_EQ(t.GetDisplayMode(), c.result ? 0 : 2);
        EXPECT_EQ(t.GetMathOperation(), c.result ? 4 : 1);
        EXPECT_EQ(t.IsMemoryStored(), c.result ? 0 : 1);
    }
}

TEST(SweepPoints, TimeDomainAxisRebuiltWithTheNewCount)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    t.SetTimeDomainOn(true);
    t.SetTimeDomainRange(-1e-8, 1e-8, 0, 2e-8);
    // With 11 points the step is 2 ns, so index 5 falls on 0 and index 10 on 10 ns. The middle
    // point is compared with a tolerance because rounding may leave a tiny remainder instead of an
    // exact 0.
    ASSERT_EQ(CDlgSweepSetup::SetPoints(11, -1), 1);
    const double* axis = t.GetTimeDomainAxis();
    EXPECT_DOUBLE_EQ(axis[0], -1e-8);
    EXPECT_NEAR(axis[5], 0, 1e-20);
    EXPECT_DOUBLE_EQ(axis[10], 1e-8);
}

TEST(SweepSetupPage, PointsKeyDoesNothingInSegmentSweepAndDelayGoesToTheChannel)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ASSERT_TRUE(host.Press(1104));
    ch.GetSweepParameters()->SetSweepType(3);
    // The press itself succeeds although the sweep is a segment sweep; what must not happen is the
    // entry bar opening.
    ASSERT_TRUE(host.Press(1122));
    EXPECT_TRUE(host.bar->isHidden());
    // Back to linear, so that the delay key is tried in an ordinary sweep.
    ch.GetSweepParameters()->SetSweepType(1);
    ASSERT_TRUE(host.Press(1126));
    EXPECT_EQ(g_ValueKind, 36);
    // The newline ends an entry typed without a unit: 0.005 is taken as seconds and shown as 5ms.
    host.Type("0.005\n");
    EXPECT_DOUBLE_EQ(ch.GetMeasDelay(), 0.005);
    EXPECT_EQ(Pages::Find<CDlgSweepSetup>()->Key(4).GetValueText(), "5ms");
}

TEST(SweepSetupPage, OffersNoFrequencyOffset)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(int(ControlId::SweepSetup)));
    CDlgSweepSetup* page = Pages::Find<CDlgSweepSetup>();
    ASSERT_EQ(host.Active(), page);
    // The sweep does not follow the frequency-offset editor's values.
    EXPECT_FALSE(host.Press(int(ControlId::FrequencyOffset)));
    EXPECT_EQ(host.Active(), page);
    // A hidden key keeps its row, so Trigger is still found at row 6 and not at row 5.
    EXPECT_TRUE(page->Key(kFrequencyOffsetRow).isHidden());
    EXPECT_FALSE(page->Key(kFrequencyOffsetRow + 1).isHidden());
    EXPECT_EQ(page->Key(kFrequencyOffsetRow + 1).GetCaption(), "Trigger");
}

// Presses the type keys on the Sweep Type page. With a time-domain trace the Log and Power keys
// leave the sweep linear and the page open. A segment sweep without a usable row also ends up
// linear, but the menu still goes back to Sweep Setup.
TEST(SweepType, Changes)
{
    struct Case
    {
        const char* what;
        int type;
        bool timeDomain;
        int segmentsOn;    // rows switched on
        int segmentPoints; // points of each row switched on
        int resultType;
        bool backToSweepSetup;
    };
    const Case cases[] = {
        {"log", 2, false, 0, 0, 2, true},
        {"power", 4, false, 0, 0, 4, true},
        {"power with a time-domain trace", 4, true, 0, 0, 1, false},
        {"log with a time-domain trace", 2, true, 0, 0, 1, false},
        {"segment with no row on", 3, false, 0, 0, 1, true},
        {"segment rows of 0 points", 3, false, 2, 0, 1, true},
        {"segment rows on", 3, false, 2, 11, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuTestHost host;
        CChannel& ch = host.Channel();
        host.Trace().SetTimeDomainOn(c.timeDomain);
        SegmentTable& table = ch.GetSegmentTable();
        // Rows the table already holds are switched off first, so that only the rows set up below
        // count.
        for (SweepSegment& s : table.segments)
            s.nState = 0;
        if (int(table.segments.size()) < c.segmentsOn)
            table.segments.resize(size_t(c.segmentsOn));
        // The count is stored beside the vector and has to follow its size after a resize.
        table.nCount = int(table.segments.size());
        for (int i = 0; i < c.segmentsOn; ++i)
        {
            table.segments[size_t(i)].nState = 1;
            // Row 0 covers 1 to 1.5 GHz and row 1 covers 2 to 2.5 GHz, so the rows ascend and do
            // not overlap.
            table.segments[size_t(i)].dStart = 1e9 * (i + 1);
            table.segments[size_t(i)].dStop = 1e9 * (i + 1.5);
            table.segments[size_t(i)].dPoints = c.segmentPoints;
        }
        ASSERT_TRUE(host.Press(1104));
        ASSERT_TRUE(host.Press(1123));
        CBaseDlg* page = host.Active();
        ASSERT_EQ(page, Pages::Find<CDlgSweepSetup_SweepType>());
        // The type keys have consecutive ids starting at 1150 for type 1, so type 3 is key 1152.
        ASSERT_TRUE(host.Press(1150 + c.type - 1));
        EXPECT_EQ(ch.GetSweepType(), c.resultType);
        EXPECT_EQ(host.Active() == Pages::Find<CDlgSweepSetup>(), c.backToSweepSetup);
        if (c.resultType == 3)
        {
            // A segment sweep has the points of its rows together: 2 rows of 11 give 22.
            EXPECT_EQ(ch.GetPoints(), c.segmentsOn * c.segmentPoints);
        }
    }
}

TEST(SweepType, LeavingLinearSwitchesTheGateOffAndBringsTimeDomainMarkersBackOntoTheSweep)
{
    // Markers of a transformed trace stand on its time axis (-10 ns .. 10 ns);
    // when a sweep type switches the transform off, they go back to the
    // matching frequency of the 1 .. 3 GHz sweep: 5 ns is 3/4 of the way,
    // in a power sweep of -20 .. 0 dBm as far up its powers.
    struct Case
    {
        const char* what;
        int type;
    };
    const Case cases[] = {{"log", 2}, {"power", 4}, {"segment", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuTestHost host(4, 1);
        CChannel& ch = host.Channel();
        ch.AddTraces(1);
        ch.SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch.SetPowerSweepStart(-20);
        ch.SetPowerSweepStop(0);
        SegmentTable& table = ch.GetSegmentTable();
        table.segments.resize(1);
        table.nCount = 1;
        // The one row covers the same 1 to 3 GHz as the linear sweep, so the segment case can
        // expect the same marker frequencies as the log case.
        table.segments[0] = SweepSegment{};
        table.segments[0].nState = 1;
        table.segments[0].dStart = 1e9;
        table.segments[0].dStop = 3e9;
        table.segments[0].dPoints = 201;
        for (int i = 0; i < 2; ++i)
        {
            CTrace& t = host.Trace(0, i);
            t.SetTimeDomainOn(true);
            t.SetGatingOn(true);
            // The first trace's marker stands at 5 ns, which is (5 + 10) / 20 = 3/4 of the time
            // axis; the second stands at its left end. They are expected at 2.5 GHz and 1 GHz, or
            // at -5 and -20 dBm in the power sweep.
            t.Markers().Markers().emplace_back(i == 0 ? 5e-9 : -1e-8, 0, 0, 0);
            // The marker list and the trace's marker count are set separately, so the count is
            // raised to match the marker just added.
            t.SetMarkerCount(1);
        }
        // The setter is called directly on purpose. The Log and Power keys of the page stay in
        // linear sweep while a trace is in time domain, whereas the setter takes the new type and
        // switches the transform off.
        ASSERT_EQ(CDlgSweepSetup_SweepType::SetSweepType(0, c.type), 1);
        ASSERT_EQ(ch.GetSweepType(), c.type);
        // The gate goes off with the transform: neither switch can be
        // changed until the sweep is linear again.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(host.Trace(0, i).IsGatingOn(), 0);
        for (int i = 0; i < 2; ++i)
        {
            CTrace& t = host.Trace(0, i);
            EXPECT_EQ(t.IsTimeDomainOn(), 0);
            // The tolerances differ with the unit: 1e-9 for dBm and 1e-3 for hertz.
            if (c.type == 4)
                EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), i == 0 ? -5 : -20, 1e-9);
            else
                EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), i == 0 ? 2.5e9 : 1e9, 1e-3);
        }
    }
}

TEST(SweepType, PowerSweepSwitchesTestsOffAndMapsSearchRanges)
{
    MenuTestHost host(4, 1);
    CChannel& ch = host.Channel();
    ch.AddTraces(1);
    ch.SetStimulusAll(1e9, 5e9, 3e9, 4e9);
    ch.SetPowerSweepStart(-20);
    ch.SetPowerSweepStop(0);
    for (int i = 0; i < 2; ++i)
    {
        CTrace& t = host.Trace(0, i);
        t.SetLimitTestOn(1);
        t.SetLimitLineOn(1);
        t.SetRippleTestOn(1);
        // In the 1 to 5 GHz sweep, 2 GHz is 1/4 and 3 GHz 1/2 of the way up. On the -20 to 0 dBm
        // axis these places are -15 and -10 dBm.
        t.Markers().SetSingleSearchRange(2e9, 3e9);
    }
    // The channel holds search ranges besides those of the traces, and they have to be converted
    // by the same rule.
    ch.SetSearchRange(3, {2e9, 3e9});
    ch.SetCalRange(1e9, 5e9);
    ASSERT_EQ(CDlgSweepSetup_SweepType::SetSweepType(0, 4), 1);
    EXPECT_EQ(ch.SweepTypeSetting(), SweepType::PowerSweep);
    for (int i = 0; i < 2; ++i)
    {
        const CTrace& t = host.Trace(0, i);
        EXPECT_EQ(t.IsLimitTestOn(), 0);
        EXPECT_EQ(t.IsRippleTestOn(), 0);
        EXPECT_DOUBLE_EQ(t.Markers().GetSingleSearchStart(), -15);
        EXPECT_DOUBLE_EQ(t.Markers().GetSingleSearchStop(), -10);
    }
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).start, -15);
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).stop, -10);
    // Calibrated in linear sweep: the correction is questionable now.
    EXPECT_EQ(host.correctionStatus[0], 4u);
    // A type the channel cannot have changes nothing.
    EXPECT_EQ(CDlgSweepSetup_SweepType::SetSweepType(0, 7), 0);
    EXPECT_EQ(ch.SweepTypeSetting(), SweepType::PowerSweep);

    // The power sweep asked for again (as SENS:SWE:TYPE POW does) leaves the
    // ranges on the power axis where they are.
    CDlgSweepSetup_SweepType::SetSweepType(0, 4);
    EXPECT_DOUBLE_EQ(host.Trace(0, 1).Markers().GetSingleSearchStart(), -15);
    EXPECT_DOUBLE_EQ(host.Trace(0, 1).Markers().GetSingleSearchStop(), -10);
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).start, -15);
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).stop, -10);

    // Back on the frequency axis the ranges are in hertz again, as the markers are.
    struct Case
    {
        int type;
        // Coming back runs the same proportion the other way: -15 dBm is 1/4 of the power range
        // and gives 2 GHz. Going linear, power, log shows that the ranges survive repeated
        // conversion.
        double start, stop;
    } cases[] = {{1, 2e9, 3e9}, {4, -15, -10}, {2, 2e9, 3e9}};
    for (const Case& c : cases)
    {
        CDlgSweepSetup_SweepType::SetSweepType(0, c.type);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_DOUBLE_EQ(host.Trace(0, i).Markers().GetSingleSearchStart(), c.start) << c.type;
            EXPECT_DOUBLE_EQ(host.Trace(0, i).Markers().GetSingleSearchStop(), c.stop) << c.type;
        }
        EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).start, c.start) << c.type;
        EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).stop, c.stop) << c.type;
    }

    // A power range of no width puts them at the stop frequency, as it does the markers.
    CDlgSweepSetup_SweepType::SetSweepType(0, 4);
    // The range is narrowed only once the power sweep is on. With start and stop both at -20 dBm
    // there is no width to take a proportion of, so the frequency cannot be worked out from the
    // power.
    ch.SetPowerSweepStop(-20);
    CDlgSweepSetup_SweepType::SetSweepType(0, 1);
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).start, 5e9);
    EXPECT_DOUBLE_EQ(ch.GetSearchRange(3).stop, 5e9);
}

TEST(PowerRange, Setters)
{
    enum Which
    {
        Start,
        Stop,
        Center,
        Span
    };
    struct Case
    {
        const char* what;
        double start, stop;
        Which setter;
        double value;
        double newStart, newStop;
    };
    // The upper limit is 10 dBm. A center of 5 leaves 5 dB above it, so the 20 dB span shrinks to
    // 10 and the range is 0 to 10. A span of 100 around -10 has 20 dB of room above and becomes
    // -30 to 10. Unlike the frequency setters, a stop below the start does not drag the start: it
    // is held at the start.
    const Case cases[] = {
        {"stop below the start stays at the start", -20, 0, Stop, -30, -20, -20},
        {"start above the stop takes the stop along", -20, 0, Start, 5, 5, 5},
        {"start inside", -20, 0, Start, -25, -25, 0},
        {"center near the top shrinks", -20, 0, Center, 5, 0, 10},
        {"center inside keeps the span", -20, 0, Center, -30, -40, -20},
        {"span shrinks to the nearer limit", -20, 0, Span, 100, -30, 10},
        {"small span is not rounded", -20, 0, Span, 0.3, -10.15, -9.85},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuTestHost host;
        CChannel& ch = host.Channel();
        ch.SetPowerSweepStart(c.start);
        ch.SetPowerSweepStop(c.stop);
        switch (c.setter)
        {
        case Start:
            CDlgSweepSetup_Power_Range::SetPowerStart(0, c.value);
            break;
        case Stop:
            CDlgSweepSetup_Power_Range::SetPowerStop(0, c.value);
            break;
        case Center:
            CDlgSweepSetup_Power_Range::SetPowerCenter(0, c.value);
            break;
        case Span:
            CDlgSweepSetup_Power_Range::SetPowerSpan(0, c.value);
            break;
        }
        EXPECT_DOUBLE_EQ(ch.GetPowerSweepStart(), c.newStart);
        EXPECT_DOUBLE_EQ(ch.GetPowerSweepStop(), c.newStop);
    }
}

TEST(PowerRange, PointsClampedAndKeyOnlyInPowerTestMode)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    // The point count is held between 2 and 51. The first element is written out as a pair because
    // the element type of the list is deduced from it.
    for (auto [asked, stored] : {std::pair{1, 2}, {60, 51}, {30, 30}})
    {
        CDlgSweepSetup_Power_Range::SetPowerPoints(asked);
        EXPECT_EQ(ch.GetSweepParameters()->GetPowerSweepPoints(), stored);
    }
    CDlgSweepSetup_Power_Range* page = Pages::Find<CDlgSweepSetup_Power_Range>();
    page->RefreshKeys();
    EXPECT_FALSE(page->Key(4).isEnabled());
    host.powerTestMode = 1;
    // The key's enabled state is worked out when the keys are refreshed, so changing the mode
    // alone would not show.
    page->RefreshKeys();
    EXPECT_TRUE(page->Key(4).isEnabled());
}

TEST(PowerPage, PowerLevelSlopeCwAndRfOut)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1124));
    CDlgSweepSetup_Power* page = Pages::Find<CDlgSweepSetup_Power>();
    ASSERT_EQ(host.Active(), page);
    // The same id serves two pages: on Sweep Setup 1124 opened this page, and here it is the
    // power-level key that opens the entry bar.
    ASSERT_TRUE(host.Press(1124));
    EXPECT_EQ(g_ValueKind, 31);
    host.Type("-12.5\n");
    EXPECT_DOUBLE_EQ(ch.GetSweepParameters()->GetPower(), -12.5);
    EXPECT_EQ(page->Key(0).GetValueText(), "-12.50 dBm");
    ASSERT_TRUE(host.Press(1124));
    host.Type("99\n"); // above the instrument's maximum: the bar clamps
    EXPECT_DOUBLE_EQ(ch.GetSweepParameters()->GetPower(), 10);
    // No slope reaches the instrument: the two slope keys are greyed and
    // show the channel's stored slope.
    ch.SetPowerSlope(0.5);
    page->RefreshKeys();
    EXPECT_EQ(page->Key(4).GetValueText(), "0.5 dB/GHz");
    EXPECT_FALSE(page->Key(4).isEnabled());
    EXPECT_FALSE(page->Key(5).isEnabled());
    EXPECT_FALSE(host.Press(1156));
    EXPECT_FALSE(host.Press(1157));
    EXPECT_EQ(ch.GetPowerSlopeState(), 0);
    EXPECT_EQ(page->Key(5).GetState(), 0);
    CDlgSweepSetup_Power::SetCWFrequency(2e9);
    EXPECT_DOUBLE_EQ(ch.GetCwFrequency(), 2e9);
    // RF Out twice: off (pane 6 state 1), then on again (state 0).
    ASSERT_TRUE(host.Press(1154));
    EXPECT_EQ(host.RfOutput().load(), 0);
    EXPECT_EQ(host.GetPaneState(6), 1);
    EXPECT_EQ(page->Key(9).GetState(), 0);
    ASSERT_TRUE(host.Press(1154));
    EXPECT_EQ(host.RfOutput().load(), 1);
    EXPECT_EQ(host.GetPaneState(6), 0);
    EXPECT_EQ(page->Key(9).GetState(), 1);
}
} // namespace
