#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "analysistesthost.h"
#include "core/globals.h"
#include "engine/measurethread.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/common/pages.h"
#include "ops/limits.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/controlids.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/numspinctrl.h"
#include "ui/vkeys.h"

namespace
{
using Edit = CDlgAnalysis_LimitTest_EditLimitLine;
using Offsets = CDlgAnalysis_LimitTest_LimitLineOffset;

// From the main menu to the Limit Test page.
void OpenLimitTest(MenuTestHost& host)
{
    ASSERT_TRUE(host.Press(1045));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
    ASSERT_TRUE(host.Press(1049));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_LimitTest>());
}

void OpenEditor(AnalysisTestHost& host)
{
    OpenLimitTest(host);
    ASSERT_TRUE(host.Press(1372));
    ASSERT_EQ(host.Active(), Pages::Find<Edit>());
    ASSERT_TRUE(host.limitTable->isVisible());
}

bool SameSegment(const LimitSegment& a, const LimitSegment& b)
{
    return a.nType == b.nType && a.dStimulusStart == b.dStimulusStart && a.dStimulusStop == b.dStimulusStop &&
           a.dResponseStart == b.dResponseStart && a.dResponseStop == b.dResponseStop;
}

TEST(AnalysisPage, ValueLinesFollowTheTraceAndPowerSweepKeepsTheTestPagesShut)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1045));
    CDlgAnalysis& page = *Pages::Find<CDlgAnalysis>();
    EXPECT_EQ(page.FindKey(1049)->GetValueText(), "OFF");
    t.SetLimitTestOn(1);
    t.SetTimeDomainOn(true);
    page.RefreshKeys();
    EXPECT_EQ(page.FindKey(1049)->GetValueText(), "ON");
    EXPECT_EQ(page.FindKey(1107)->GetValueText(), "ON");
    // Time domain reads "OFF" outside a linear sweep.
    host.Channel().GetSweepParameters()->SetSweepType(2);
    page.RefreshKeys();
    EXPECT_EQ(page.FindKey(1107)->GetValueText(), "OFF");
    // Every sub-page of the Analysis page is built: its keys are enabled.
    EXPECT_TRUE(page.FindKey(1107)->isEnabled());
    EXPECT_TRUE(page.FindKey(1046)->isEnabled());
    EXPECT_TRUE(page.FindKey(1050)->isEnabled());
    EXPECT_TRUE(page.FindKey(1877)->isEnabled());
    host.Channel().GetSweepParameters()->SetSweepType(4);
    for (int key : {1049, 1050})
    {
        EXPECT_FALSE(host.Press(key) && host.Active() != &page) << key;
        EXPECT_EQ(host.Active(), &page) << key;
    }
    host.Channel().GetSweepParameters()->SetSweepType(1);
    ASSERT_TRUE(host.Press(1049));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_LimitTest>());
    host.PressTitle();
    EXPECT_EQ(host.Active(), &page);
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.mainMenu);
}

TEST(LimitTestPage, SwitchesOfTheActiveTrace)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    OpenLimitTest(host);
    CDlgAnalysis_LimitTest& page = *Pages::Find<CDlgAnalysis_LimitTest>();
    t.SetLimitPassed(0);
    ASSERT_TRUE(host.Press(1049));
    EXPECT_EQ(t.IsLimitTestOn(), 1);
    EXPECT_EQ(t.IsLimitPassed(), 1); // passed until the next test
    ASSERT_TRUE(host.Press(1373));
    EXPECT_EQ(t.IsFailSignOn(), 1);
    // Off: the fail sign goes with it; its key shows that at the next refresh.
    ASSERT_TRUE(host.Press(1049));
    EXPECT_EQ(t.IsLimitTestOn(), 0);
    EXPECT_EQ(t.IsFailSignOn(), 0);
    EXPECT_EQ(page.Key(3).GetState(), 1);
    page.RefreshKeys();
    EXPECT_EQ(page.Key(3).GetState(), 0);

    ASSERT_TRUE(host.Press(1371));
    EXPECT_EQ(t.IsLimitLineShown(), 1);
    // Smith and polar formats draw no limit line.
    t.SetFormat("Smith(R+jX)");
    page.RefreshKeys();
    EXPECT_EQ(page.Key(1).GetState(), 0);
}

TEST(LimitOperations, ActOnTheTraceGivenAndItsStartingState)
{
    // Trace 2 of a channel that is not the active one: trace 1 stays as it was.
    struct Case
    {
        const char* what;
        bool (*set)(CChannel&, int, bool);
        bool on;
        int (CTrace::*state)() const;
        int (CTrace::*passed)() const; // null: no verdict to check
        bool failSignBefore;
        int failSignAfter;
    };
    const Case cases[] = {
        {"limit test on", ops::SetLimitTest, true, &CTrace::IsLimitTestOn, &CTrace::IsLimitPassed,
         true, 1},
        {"limit test off", ops::SetLimitTest, false, &CTrace::IsLimitTestOn, nullptr, true, 0},
        {"limit line", ops::SetLimitLine, true, &CTrace::IsLimitLineShown, nullptr, true, 1},
        {"fail sign", ops::SetFailSign, true, &CTrace::IsFailSignOn, nullptr, false, 1},
        {"ripple test on", ops::SetRippleTest, true, &CTrace::IsRippleTestOn, &CTrace::IsRipplePassed,
         true, 1},
        {"ripple line", ops::SetRippleLine, true, &CTrace::IsRippleLineShown, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuTestHost host;
        CChannel ch(1);
        ch.Preset();
        ch.SetTraceCount(2);
        CTrace& t = *ch.GetTrace(1);
        t.SetLimitTestOn(c.on ? 0 : 1);
        t.SetLimitPassed(0);
        t.SetRipplePassed(0);
        t.SetFailSignOn(c.failSignBefore ? 1 : 0);
        ASSERT_TRUE(c.set(ch, 1, c.on));
        EXPECT_EQ((t.*c.state)(), c.on ? 1 : 0);
        if (c.passed)
        {
            EXPECT_EQ((t.*c.passed)(), 1);
        }
        EXPECT_EQ(t.IsFailSignOn(), c.failSignAfter);
        const CTrace& other = *ch.GetTrace(0);
        EXPECT_EQ(other.IsLimitTestOn() + other.IsLimitLineShown() + other.IsFailSignOn() +
                      other.IsRippleTestOn() + other.IsRippleLineShown(),
                  0);
        EXPECT_EQ(host.Trace().IsFailSignOn() + host.Trace().IsLimitTestOn(), 0);
        EXPECT_FALSE(c.set(ch, 2, c.on));
    }
}

TEST(LimitTestPage, AllFailSignAlternates)
{
    MenuTestHost host;
    OpenLimitTest(host);
    CDlgAnalysis_LimitTest& page = *Pages::Find<CDlgAnalysis_LimitTest>();
    EngineState().allFailSign = 0;
    for (const char* shown : {"ON", "OFF", "ON"})
    {
        ASSERT_TRUE(host.Press(1865));
        EXPECT_EQ(page.FindKey(1865)->GetValueText(), shown);
        EXPECT_EQ(EngineState().allFailSign.load(), std::string(shown) == "ON" ? 1 : 0);
    }
    EngineState().allFailSign = 0;
}

TEST(LimitLineOffsets, EntryBarsClampAndTheArraysMove)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    t.AddLimitSegment({1, 0, 1e10, -3, -3});
    t.SetLimitTestOn(1);
    OpenLimitTest(host);
    ASSERT_TRUE(host.Press(1374));
    ASSERT_EQ(host.Active(), Pages::Find<Offsets>());
    Offsets& page = *Pages::Find<Offsets>();
    EXPECT_FALSE(page.FindKey(1483)->isEnabled()); // no marker
    struct Case
    {
        int key;
        const char* typed;
        double stimulus, response;
        const char* shown;
    };
    const Case cases[] = {
        {1482, "2000\n", 0, 1000, "1kdB"},
        {1482, "-2.5\n", 0, -2.5, "-2.5dB"},
        {1481, "-5G", -3e9, -2.5, "-3GHz"},
        {1481, "1M", 1e6, -2.5, "1MHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(host.Press(c.key));
        host.Type(c.typed);
        EXPECT_DOUBLE_EQ(t.GetLimitStimulusOffset(), c.stimulus);
        EXPECT_DOUBLE_EQ(t.GetLimitResponseOffset(), c.response);
        EXPECT_EQ(page.FindKey(c.key)->GetValueText(), c.shown);
    }
    // The upper limit of every point is the segment's -3 plus the offset.
    EXPECT_DOUBLE_EQ(t.GetUpperLimits()[0], -5.5);
    EXPECT_DOUBLE_EQ(t.GetUpperLimits()[ch.GetPoints() - 1], -5.5);
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_LimitTest>());
}

// A power sweep's stimulus offset moves its limit line along the power axis
// and shows as a power; back in a frequency sweep it shows in hertz again.
TEST(LimitLineOffsets, APowerSweepsStimulusOffsetShowsInDbm)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenLimitTest(host);
    ch.SetPowerSweepStart(-20);
    ch.SetPowerSweepStop(0);
    ch.GetSweepParameters()->SetSweepType(4);
    ASSERT_TRUE(host.Press(1374));
    Offsets& page = *Pages::Find<Offsets>();
    ASSERT_EQ(host.Active(), &page);
    ASSERT_TRUE(host.Press(1481));
    host.Type("-2.5\n");
    EXPECT_DOUBLE_EQ(t.GetLimitStimulusOffset(), -2.5);
    EXPECT_EQ(page.FindKey(1481)->GetValueText(), "-2.5dBm");
    page.RefreshKeys();
    EXPECT_EQ(page.FindKey(1481)->GetValueText(), "-2.5dBm");
    ch.GetSweepParameters()->SetSweepType(1);
    page.RefreshKeys();
    EXPECT_EQ(page.FindKey(1481)->GetValueText(), "-2.5Hz");
}

// Deleting a row removes its own segment: the first, a middle and the last
// row in turn.
TEST(EditLimitLine, DeleteRemovesTheSegmentOfTheCurrentRow)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    OpenEditor(host);
    CEditListCtrl& list = host.LimitList();
    struct Case
    {
        int row;
        std::vector<double> left; // response starts of the segments that stay
    };
    const Case cases[] = {{0, {-2, -3, -4}}, {1, {-1, -3, -4}}, {3, {-1, -2, -3}}};
    for (const Case& c : cases)
    {
        Pages::Find<Edit>()->ClearTable();
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_TRUE(host.Press(1160));
            list.ApplyCellValueAt(4, k, 1, -1.0 - k);
        }
        ASSERT_EQ(t.GetLimitSegmentCount(), 4);
        list.SetCurrentRow(c.row);
        ASSERT_TRUE(host.Press(1161));
        std::vector<double> left;
        for (const LimitSegment& s : t.GetLimitSegments())
            left.push_back(s.dResponseStart);
        EXPECT_EQ(left, c.left) << c.row;
        EXPECT_EQ(list.rowCount(), 3) << c.row;
    }
}

TEST(EditLimitLine, AddEditDeleteAndClear)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    EXPECT_FALSE(page.FindKey(1161)->isEnabled());
    EXPECT_FALSE(page.FindKey(1468)->isEnabled());
    // Edit does nothing without a segment.
    ASSERT_TRUE(host.Press(1162));
    EXPECT_EQ(page.GetTableEditFlag(), 0);

    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetLimitSegmentCount(), 1);
    double start = 0, stop = 0;
    ch.GetSweepRange(start, stop);
    EXPECT_TRUE(SameSegment(t.GetLimitSegment(0), {0, start, stop, 0, 0}));
    EXPECT_EQ(host.LimitList().GetItemText(0, 1), "OFF");
    EXPECT_EQ(host.LimitList().GetItemText(0, 4), "0dB");
    EXPECT_TRUE(page.FindKey(1161)->isEnabled());
    EXPECT_TRUE(page.FindKey(1468)->isEnabled());

    // Cells as the table writes them: type, then a SINGLE row moves both ends.
    CEditListCtrl& list = host.LimitList();
    list.ApplyCellValueAt(1, 0, 1, 1);
    list.ApplyCellValueAt(4, 0, 1, -3);
    list.ApplyCellValueAt(5, 0, 1, -6);
    EXPECT_TRUE(SameSegment(t.GetLimitSegment(0), {1, start, stop, -3, -6}));
    EXPECT_EQ(list.GetItemText(0, 1), "MAX");
    list.ApplyCellValueAt(1, 0, 1, 3);
    EXPECT_EQ(t.GetLimitSegment(0).dStimulusStop, start);
    list.ApplyCellValueAt(3, 0, 1, 2e9);
    EXPECT_EQ(t.GetLimitSegment(0).dStimulusStart, 2e9);
    EXPECT_EQ(t.GetLimitSegment(0).dStimulusStop, 2e9);
    // A type outside 0 to 3 becomes OFF.
    list.ApplyCellValueAt(1, 0, 1, 7);
    EXPECT_EQ(t.GetLimitSegment(0).nType, 0);

    // Ranges: a plain row's start ends at its stop, its stop begins at its start.
    list.ApplyCellValueAt(1, 0, 1, 2);
    list.ApplyCellValueAt(3, 0, 1, 3e9);
    double lo = 0, hi = 0;
    page.GetCellRange("Stimulus Start", "1", lo, hi);
    EXPECT_EQ(lo, start);
    EXPECT_EQ(hi, 3e9);
    page.GetCellRange("Stimulus Stop", "1", lo, hi);
    EXPECT_EQ(lo, 2e9);
    EXPECT_EQ(hi, stop);
    page.GetCellRange("Response Start", "1", lo, hi);
    EXPECT_EQ(lo, -1000);
    EXPECT_EQ(hi, 1000);
    // Rows the table does not have leave the range and the value alone.
    lo = hi = 42;
    page.GetCellRange("Response Start", "9", lo, hi);
    page.GetCellRange("Response Start", "x", lo, hi);
    EXPECT_EQ(lo, 42);
    EXPECT_EQ(page.GetCellValue("Response Start", "0"), 0);

    ASSERT_TRUE(host.Press(1162));
    EXPECT_EQ(page.GetTableEditFlag(), 1);
    EXPECT_EQ(host.limitTable->IsActive(), 1);
    page.LeaveTable();
    EXPECT_EQ(host.limitTable->IsActive(), 0);

    // A second row (the first keeps its exact value, not its rounded text),
    // then deleting the only row left empties everything.
    list.ApplyCellValueAt(4, 0, 1, -3.123456);
    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetLimitSegmentCount(), 2);
    EXPECT_EQ(t.GetLimitSegment(0).dResponseStart, -3.123456);
    t.SetLimitPassed(0);
    list.SetCurrentRow(0);
    ASSERT_TRUE(host.Press(1161));
    ASSERT_EQ(t.GetLimitSegmentCount(), 1);
    EXPECT_EQ(t.GetLimitSegment(0).nType, 0);
    EXPECT_EQ(t.IsLimitPassed(), 0);
    ASSERT_TRUE(host.Press(1161));
    EXPECT_EQ(t.GetLimitSegmentCount(), 0);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(t.IsLimitPassed(), 1);
    EXPECT_FALSE(page.FindKey(1161)->isEnabled());

    // Clear asks first: Cancel keeps the segments, OK removes them.
    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1468));
    ASSERT_EQ(host.Active(), host.ok);
    host.ok->OnCancel();
    EXPECT_EQ(host.Active(), &page);
    EXPECT_EQ(t.GetLimitSegmentCount(), 2);
    ASSERT_TRUE(host.Press(1468));
    host.ok->OnOk();
    EXPECT_EQ(host.Active(), &page);
    EXPECT_EQ(t.GetLimitSegmentCount(), 0);
    EXPECT_EQ(list.rowCount(), 0);

    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_LimitTest>());
    EXPECT_FALSE(host.limitTable->isVisible());
}

// A power sweep's limit line lies on its power axis: the table writes its
// stimuli in dBm, a new row spans the power range (not the frequencies the
// sweep no longer has), and a cell takes a power inside that range.
TEST(EditLimitLine, InAPowerSweepTheStimulusCellsAreInDbm)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    CEditListCtrl& list = host.LimitList();
    // The page was opened in the frequency sweep; the sweep type changes
    // while it is shown.
    ch.SetPowerSweepStart(-12.5);
    ch.SetPowerSweepStop(3.25);
    ch.GetSweepParameters()->SetSweepType(4);
    t.ReplaceLimitSegments({{1, -10, -0.5, -1, -1}});
    page.RefreshTable();
    EXPECT_EQ(list.GetItemText(0, 2), "-10dBm");
    EXPECT_EQ(list.GetItemText(0, 3), "-0.5dBm");

    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetLimitSegmentCount(), 2);
    EXPECT_TRUE(SameSegment(t.GetLimitSegment(0), {1, -10, -0.5, -1, -1}));
    EXPECT_TRUE(SameSegment(t.GetLimitSegment(1), {0, -12.5, 3.25, 0, 0}));
    EXPECT_EQ(list.GetItemText(1, 2), "-12.5dBm");
    EXPECT_EQ(list.GetItemText(1, 3), "3.25dBm");
    double lo = 0, hi = 0;
    page.GetCellRange("Stimulus Start", "2", lo, hi);
    EXPECT_EQ(lo, -12.5);
    EXPECT_EQ(hi, 3.25);

    // Typed into the first row's start: -7.5 dBm; Enter moves on to its
    // stop, where -40 dBm clamps to the row's start.
    ASSERT_TRUE(host.Press(1162));
    list.SetCurrentRow(0);
    list.HandleKeyDown(vk::Right);
    ASSERT_EQ(list.GetCurrentColumn(), 2);
    list.HandleKeyDown(vk::Subtract);
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Edit().setText("-7.5");
    list.HandleKeyDown(vk::Return);
    EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStart, -7.5);
    EXPECT_EQ(list.GetItemText(0, 2), "-7.5dBm");
    list.HandleKeyDown(vk::Subtract);
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Edit().setText("-40");
    list.HandleKeyDown(vk::Return);
    EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStop, -7.5);
    EXPECT_EQ(list.GetItemText(0, 3), "-7.5dBm");
    // A power takes no prefix letter: each unit key enters -10 dBm as typed.
    for (int key : {'G', 'M', 'K', 'U'})
    {
        while (list.GetCurrentColumn() > 2)
            list.HandleKeyDown(vk::Left);
        t.ReplaceLimitSegments({{1, -11, -0.5, -1, -1}, {0, -12.5, 3.25, 0, 0}});
        list.HandleKeyDown(vk::Subtract);
        ASSERT_NE(list.Editor(), nullptr);
        list.Editor()->Edit().setText("-10");
        list.HandleKeyDown(key);
        EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStart, -10) << char(key);
        EXPECT_EQ(list.Editor(), nullptr) << char(key);
    }
}

// A trace on its time axis gets its new row over that axis, in seconds.
TEST(EditLimitLine, OnATimeAxisANewRowSpansTheTimeAxis)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    t.SetTimeDomainRange(-1e-9, 2e-8, 9.5e-9, 2.1e-8);
    t.SetTimeDomainOn(true);
    OpenEditor(host);
    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetLimitSegmentCount(), 1);
    EXPECT_TRUE(SameSegment(t.GetLimitSegment(0), {0, -1e-9, 2e-8, 0, 0}));
    EXPECT_EQ(host.LimitList().GetItemText(0, 2), "-1ns");
    EXPECT_EQ(host.LimitList().GetItemText(0, 3), "20ns");
}

// Emptying the table, by deleting its last row or by Clear, leaves the
// trace passed with no failing point from the test before.
// A trace on its time axis shows its line in seconds: a stimulus cell takes
// a time inside that axis, as the table shows it.
TEST(EditLimitLine, OnATimeAxisTheStimulusCellsTakeTimes)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    t.SetTimeDomainRange(0, 2e-8, 1e-8, 2e-8);
    t.SetTimeDomainOn(true);
    t.ReplaceLimitSegments({{1, 1e-9, 3e-9, -20, -20}});
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    EXPECT_EQ(host.LimitList().GetItemText(0, 2), "1ns");
    double lo = 0, hi = 0;
    page.GetCellRange("Stimulus Start", "1", lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3e-9);
    page.GetCellRange("Stimulus Stop", "1", lo, hi);
    EXPECT_EQ(lo, 1e-9);
    EXPECT_EQ(hi, 2e-8);
    // The cell editor clamps what is typed to that range: 2 ns stays 2 ns.
    ASSERT_TRUE(host.Press(1162));
    CEditListCtrl& list = host.LimitList();
    list.HandleKeyDown(vk::Right);
    ASSERT_EQ(list.GetCurrentColumn(), 2);
    list.HandleKeyDown('2');
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Edit().setText("0.000000002");
    list.HandleKeyDown(vk::Return);
    EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStart, 2e-9);
    EXPECT_EQ(t.GetLimitSegment(0).dStimulusStop, 3e-9);
    EXPECT_EQ(list.GetItemText(0, 2), "2ns");
    // Its unit keys are those of a time: 2.5 and G is 2.5 ns.
    list.HandleKeyDown('2');
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Edit().setText("2.5");
    list.HandleKeyDown('G');
    EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStop, 2.5e-9);
    // Off the time axis the same keys give giga again.
    t.SetTimeDomainOn(false);
    t.ReplaceLimitSegments({{1, 1e9, 3e9, -20, -20}});
    page.RefreshTable();
    list.HandleKeyDown(vk::Left);
    list.HandleKeyDown(vk::Left);
    ASSERT_EQ(list.GetCurrentColumn(), 2);
    list.HandleKeyDown('1');
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Edit().setText("1.5");
    list.HandleKeyDown('G');
    EXPECT_DOUBLE_EQ(t.GetLimitSegment(0).dStimulusStart, 1.5e9);
}

TEST(EditLimitLine, AnEmptiedTableLeavesNoFailingPoint)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    const int n = ch.GetPoints();
    for (const bool clear : {false, true})
    {
        ASSERT_TRUE(host.Press(1160));
        host.LimitList().ApplyCellValueAt(1, 0, 1, 1); // MAX at 0 over the sweep
        {
            std::lock_guard lock(TraceDataCritSect);
            for (int i = 0; i < n; ++i)
                t.GetFormattedData()[i] = 3.0;
        }
        t.RunLimitTest(n, ch.GetStimulusArray());
        ASSERT_EQ(t.GetLimitFailCount(), n);
        if (clear)
        {
            ASSERT_TRUE(host.Press(1468));
            host.ok->OnOk();
        }
        else
            ASSERT_TRUE(host.Press(1161));
        ASSERT_EQ(t.GetLimitSegmentCount(), 0);
        EXPECT_EQ(t.IsLimitPassed(), 1) << clear;
        EXPECT_EQ(t.GetLimitFailCount(), 0) << clear;
        std::vector<int> flags(size_t(n), 1);
        t.CopyFailFlags(flags.data(), n);
        EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), n) << clear;
        EXPECT_EQ(host.Active(), &page);
    }
}

// The page fills its table again after every change; a spin step in a
// cell's editor still leaves the editor open on the cell for the next step.
TEST(EditLimitLine, SpinStepsKeepTheCellEditorOpen)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    OpenEditor(host);
    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1162));
    CEditListCtrl& list = host.LimitList();
    for (int i = 0; i < 3; ++i)
        list.HandleKeyDown(vk::Right);
    ASSERT_EQ(list.GetCurrentColumn(), 4); // Response Start
    list.HandleKeyDown('5');
    ASSERT_NE(list.Editor(), nullptr);
    list.Editor()->Spin().OnDeltaPos(1);
    ASSERT_NE(list.Editor(), nullptr) << "the editor stays for the next step";
    EXPECT_EQ(t.GetLimitSegment(0).dResponseStart, 6);
    list.HandleKeyDown(vk::Up);
    list.HandleKeyDown(vk::Up);
    ASSERT_NE(list.Editor(), nullptr);
    EXPECT_EQ(t.GetLimitSegment(0).dResponseStart, 8);
    EXPECT_EQ(list.GetCurrentColumn(), 4);
    EXPECT_EQ(list.Editor()->Edit().text().toStdString(), "8");
    EXPECT_EQ(list.Editor()->Edit().selectedText().toStdString(), "8");
    list.HandleKeyDown(vk::Return);
    EXPECT_EQ(list.Editor(), nullptr);
    EXPECT_EQ(list.GetCurrentColumn(), 5);
}

TEST(EditLimitLine, FilesRoundTripAndBadFilesChangeNothing)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    const std::vector<LimitSegment> rows = {
        {1, 1e9, 2e9, -3.25, -6.5}, {2, 1.5e9, 2.5e9, -40, -40}, {3, 3e9, 3e9, 1, 2}};
    t.ReplaceLimitSegments(rows);
    QTemporaryDir dir;
    const std::string path = dir.filePath("two.lim").toStdString();
    ASSERT_TRUE(Edit::SaveLimitFile(path));
    t.ClearLimitSegments();
    ASSERT_EQ(page.RestoreLimitFile(path), 1);
    ASSERT_EQ(t.GetLimitSegmentCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameSegment(t.GetLimitSegment(i), rows[size_t(i)])) << i;
    EXPECT_EQ(host.LimitList().rowCount(), 3);
    EXPECT_EQ(host.LimitList().GetItemText(2, 1), "SINGLE");

    // Missing, empty and cut files: the segments stay.
    EXPECT_EQ(page.RestoreLimitFile(dir.filePath("none.lim").toStdString()), 0);
    const std::string empty = dir.filePath("empty.lim").toStdString();
    std::ofstream(empty).close();
    EXPECT_EQ(page.RestoreLimitFile(empty), -1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.filePath("cut.lim").toStdString();
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_EQ(page.RestoreLimitFile(cut), -1);
    EXPECT_EQ(t.GetLimitSegmentCount(), 3);
}

// The Save Limit Table key writes the file the user chose; one that cannot
// be written (here a folder that is not there, as a read-only or full one)
// is said to the user, with its path, instead of passing for saved.
TEST(EditLimitLine, TheSaveKeyWarnsWhenTheFileCannotBeWritten)
{
    AnalysisTestHost host;
    host.Trace().ReplaceLimitSegments({{1, 1e9, 2e9, -3, -3}});
    OpenEditor(host);
    QTemporaryDir dir;
    SaveAnswers dialogs;
    struct Case
    {
        const char* what;
        std::optional<std::string> path;
        bool written, warned;
    };
    const std::string good = dir.filePath("my limits.lim").toStdString();
    const std::string bad = dir.filePath("missing/my limits.lim").toStdString();
    for (const Case& c : {Case{"written", good, true, false}, Case{"not written", bad, false, true},
                          Case{"cancelled", std::nullopt, false, false}})
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(good);
        dialogs.boxes.clear();
        dialogs.answer = c.path;
        ASSERT_TRUE(host.Press(int(ControlId::SaveLimitTable)));
        EXPECT_FALSE(dialogs.asked.open);
        EXPECT_EQ(dialogs.asked.defaultExt, "lim");
        EXPECT_EQ(dialogs.asked.fileName, "*.lim");
        EXPECT_EQ(std::filesystem::exists(good), c.written);
        EXPECT_EQ(dialogs.boxes, c.warned ? std::vector<std::string>{"Warning: The file " + bad +
                                                                     " could not be written."}
                                          : std::vector<std::string>{});
    }
}
} // namespace
