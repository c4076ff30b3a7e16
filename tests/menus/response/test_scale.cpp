/*
 * Checks how the scale page picks and stores a trace's grid: the rounding helpers in ops first,
 * then CDlgScale::AutoScale on rectangular and chart formats, then the setters and the page's
 * keys. Most tests fill the formatted points of a trace by hand, call AutoScale or press a key,
 * and read the grid back from the trace. The expected grids follow from the helpers, as
 * NiceScaleStep gives the step and AlignRefValue the reference value. A channel or trace of -1
 * means the active one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/siformat.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgscale.h"

namespace
{
// The result is a step of 1, 2 or 5 times a power of ten, in general the next one up: 345.6 gives
// 500. A value just above a step may stay on it, as 200.5 gives 200, while 5.0125 goes on to 10.
// Zero, negative and NAN input end at the smallest step, 1e-11, and infinity at the largest, 1e6.
TEST(Scale, NiceScaleStep)
{
    struct Case
    {
        double x, step;
    };
    const Case cases[] = {
        {0.0034, 0.005}, {1e-6, 1e-6}, {345.6, 500},    {200.5, 200},  {5.0125, 10},   {1, 1},
        {1.5, 2},        {4.9, 5},     {0.02, 0.02},    {0.021, 0.05}, {0.11, 0.2},    {12, 20},
        {99.5, 100},     {1000, 1000}, {0.9999996, 1},  {3e-9, 5e-9},  {1.2e-7, 2e-7}, {0, 1e-11},
        {-1, 1e-11},     {NAN, 1e-11}, {INFINITY, 1e6},
    };
    // The tolerance is relative to the step, since the steps run from 1e-11 to 1e6 and no fixed
    // one would suit both ends.
    for (const Case& c : cases)
        EXPECT_NEAR(ops::NiceScaleStep(c.x), c.step, c.step * 1e-9) << c.x;
}

TEST(Scale, AlignRefValue)
{
    // The value is cut to whole steps towards zero, not rounded: -23.7 / 5 = -4.74 becomes -4
    // steps, so -20 and not -25.
    EXPECT_DOUBLE_EQ(ops::AlignRefValue(5, -23.7), -20);
    EXPECT_DOUBLE_EQ(ops::AlignRefValue(10, -23.15), -20);
    EXPECT_DOUBLE_EQ(ops::AlignRefValue(0.002, 0.0071), 0.006);
    // No division by zero, no 32-bit overflow.
    EXPECT_DOUBLE_EQ(ops::AlignRefValue(0, 3.5), 3.5);
    // 1.0 / 1e-11 is 1e11 steps, far beyond a 32-bit integer.
    EXPECT_DOUBLE_EQ(ops::AlignRefValue(1e-11, 1.0), 1.0);
}

// A straight ramp with first at point 0 and last at point n - 1. It needs n of at least 2, because
// n - 1 is the divisor.
void Fill(CTrace& t, int n, double first, double last)
{
    for (int i = 0; i < n; ++i)
        t.SetFormattedPoint(i, first + (last - first) * i / (n - 1));
}

TEST(Scale, AutoScale)
{
    struct Case
    {
        const char* format;
        double first, last;
        double scale, ref;
        int refPos;
    };
    // The first row spans 40.1. Over all ten divisions that is 4.01, which would give step 5; over
    // eight it is 5.0125, which gives the expected 10. The middle, -23.15, is then cut to -20. The
    // flat second row gets step 0.002, and -7.001 is cut to 3500 whole steps, -7.0.
    const Case cases[] = {
        {"Log Mag", -43.2, -3.1, 10, -20, 5},
        {"Log Mag", -7.001, -7.001, 0.002, -7.0, 5},
        {"Phase", -180, 180, 50, 0, 5},
        // A flat group delay (all 1 ns): the step cannot be 0.
        {"Group Delay", 1e-9, 1e-9, 1e-11, 1e-9, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.first);
        MenuTestHost host;
        CTrace& t = host.Trace();
        t.SetFormat(c.format);
        t.SetDivisions(10);
        Fill(t, host.Channel().GetPoints(), c.first, c.last);
        CDlgScale::AutoScale(-1, -1);
        EXPECT_NEAR(t.GetScalePerDiv(), c.scale, c.scale * 1e-9);
        // For the group delay row 1e-12 is a tenth of a step, so a reference one step off still
        // fails.
        EXPECT_NEAR(t.GetRefValue(), c.ref, 1e-12);
        EXPECT_EQ(t.GetRefPosition(), c.refPos);
        EXPECT_EQ(t.GetDivisions(), 10);
        EXPECT_EQ(host.invalidations[0], 1);
    }
}

TEST(Scale, AutoScaleOfSmithUsesTheLargestComponent)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    t.SetFormat("Smith(Lin)");
    const int n = host.Channel().GetPoints();
    Fill(t, n, 0.1, 0.5);
    double* im = t.GetFormattedData2();
    // One negative point in the second component is the largest in size. The first component
    // alone, up to 0.5, would give a full scale of 0.5 instead of 1.
    for (int i = 0; i < n; ++i)
        im[i] = i == 17 ? -0.83 : 0.2;
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 1);
}

// A chart trace that hardly moves (a narrow span, a zero span) still gets a
// full scale that holds it: a full scale of 0.002 put it off the chart.
TEST(Scale, AutoScaleOfAFlatChartTraceHoldsIt)
{
    struct Case
    {
        const char* format;
        double re, im, fullScale;
    };
    const Case cases[] = {
        {"Smith(R+jX)", 0.6, -0.3, 1},
        {"Smith(G+jB)", -0.01, 0.93, 1},
        {"Polar(Lin)", 0.03, 0.004, 0.05},
        {"Polar(Re/Im)", -0.0004, -0.0002, 0.0005},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        MenuTestHost host;
        CTrace& t = host.Trace();
        t.SetFormat(c.format);
        const int n = host.Channel().GetPoints();
        // The ramp moves by one percent, so the full scale must come from the size of the
        // components and not from their span: 0.6 * 1.01 = 0.606 goes up to 1.
        Fill(t, n, c.re, c.re * 1.01);
        double* im = t.GetFormattedData2();
        for (int i = 0; i < n; ++i)
            im[i] = c.im;
        CDlgScale::AutoScale(-1, -1);
        EXPECT_NEAR(t.GetScalePerDiv(), c.fullScale, c.fullScale * 1e-9);
    }
}

// A chart that shows its memory alone is scaled to the memory, as a
// rectangular trace is: the data's components had it cut off.
TEST(Scale, AutoScaleOfAChartShowingItsMemoryUsesTheMemory)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    t.SetFormat("Smith(Re/Im)");
    const int n = host.Channel().GetPoints();
    Fill(t, n, 0.01, 0.05);
    double* memory = t.GetFormattedMemory();
    double* memory2 = t.GetFormattedMemory2();
    for (int i = 0; i < n; ++i)
    {
        memory[i] = 0.1 + 0.5 * i / (n - 1);
        memory2[i] = i == 17 ? -0.83 : 0.2;
    }
    t.SetDisplay(TraceDisplay::Memory);
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 1);
    // Same trace, same points: only the display choice differs. The data reach 0.05, so the full
    // scale drops from 1 to 0.05.
    t.SetDisplay(TraceDisplay::Data);
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 0.05);
}

// Data divided by a memory that holds zeros has points without a finite
// value: the grid fits the others, and a trace with none keeps its grid.
TEST(Scale, AutoScaleLeavesOutPointsWithoutFiniteValue)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    const int n = host.Channel().GetPoints();
    t.SetFormat("Log Mag");
    t.SetDivisions(10);
    Fill(t, n, -43.2, -3.1);
    t.SetFormattedPoint(0, INFINITY);
    // The infinities replace the ends of the ramp, so its extremes are put on the points next to
    // them. The finite range is again -43.2 to -3.1 and the grid must match the one in AutoScale.
    t.SetFormattedPoint(1, -43.2);
    t.SetFormattedPoint(3, NAN);
    t.SetFormattedPoint(n - 1, -INFINITY);
    t.SetFormattedPoint(n - 2, -3.1);
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 10);
    EXPECT_DOUBLE_EQ(t.GetRefValue(), -20);

    for (int i = 0; i < n; ++i)
        t.SetFormattedPoint(i, i % 2 ? NAN : INFINITY);
    // A grid set by hand, with values that can be recognized afterwards if AutoScale leaves them
    // alone.
    t.SetScale(5, -7, 3, 10);
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 5);
    EXPECT_DOUBLE_EQ(t.GetRefValue(), -7);
    EXPECT_EQ(t.GetRefPosition(), 3);

    t.SetFormat("Smith(Re/Im)");
    Fill(t, n, 0.1, 0.5);
    double* im = t.GetFormattedData2();
    // Point 17 is the one finite value of the second component, so 0.83 must still be found among
    // NAN and infinity.
    for (int i = 0; i < n; ++i)
        im[i] = i == 17 ? -0.83 : i == 5 ? INFINITY : NAN;
    t.SetFormattedPoint(0, INFINITY);
    CDlgScale::AutoScale(-1, -1);
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 1);
}

TEST(Scale, AutoScaleAllTracesOfAllChannels)
{
    MenuTestHost host(4, 2);
    host.Channel(1).AddTraces(1);
    for (auto [c, i] : {std::pair{0, 0}, {1, 0}, {1, 1}})
        Fill(host.Trace(c, i), host.Channel(c).GetPoints(), -43.2, -3.1);
    // Key 1019 opens the scale page, and 1135 on it scales the traces of both channels, not just
    // the active one.
    ASSERT_TRUE(host.Press(1019));
    ASSERT_TRUE(host.Press(1135));
    for (auto [c, i] : {std::pair{0, 0}, {1, 0}, {1, 1}})
        EXPECT_DOUBLE_EQ(host.Trace(c, i).GetScalePerDiv(), 10);
}

TEST(Scale, DivisionsForcedEvenWithinLimits)
{
    MenuTestHost host;
    // An odd count goes down to the next even one, then into 4 to 30: 7 gives 6, while 3 gives 2
    // and is raised to 4.
    for (auto [asked, kept] : {std::pair{7, 6}, {3, 4}, {31, 30}, {-3, 4}, {12, 12}, {40, 30}})
    {
        CDlgScale::SetDivisions(asked, -1);
        EXPECT_EQ(host.Trace().GetDivisions(), kept) << asked;
        EXPECT_EQ(CDlgScale::GetDivisions(-1), kept);
    }
}

TEST(Scale, EntriesReachTheTraceAndKeys)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    CDlgScale* page = Pages::Find<CDlgScale>();
    ASSERT_TRUE(host.Press(1019));
    ASSERT_TRUE(host.Press(1136)); // Scale
    EXPECT_EQ(g_ValueKind, 4);
    host.Type("2\n");
    EXPECT_DOUBLE_EQ(t.GetScalePerDiv(), 2);
    EXPECT_EQ(page->Key(4).GetValueText(), "2dB/Div");
    ASSERT_TRUE(host.Press(1128)); // Ref Value
    host.Type("-5\n");
    EXPECT_DOUBLE_EQ(t.GetRefValue(), -5);
    // Counted after the scale and reference entries, so the three formats expected below are those
    // of the delay entry, the delay set back to 0 and the phase offset.
    const int reformats = host.reformats;
    ASSERT_TRUE(host.Press(1133)); // Electrical Delay
    host.Type("0.000000001\n");
    EXPECT_DOUBLE_EQ(t.GetElectricalDelay(), 1e-9);
    EXPECT_NE(t.BuildTitleLine(false, false).find("[Del]"), std::string::npos);
    CDlgScale::SetElectricalDelay(0);
    EXPECT_EQ(t.BuildTitleLine(false, false).find("[Del]"), std::string::npos);
    CDlgScale::SetPhaseOffset(45);
    EXPECT_DOUBLE_EQ(t.GetPhaseOffset(), 45);
    EXPECT_EQ(page->Key(9).GetValueText(), "45" + DegreeSign());
    // Delay and offset format the trace anew: a held one shows them at once.
    EXPECT_EQ(host.reformats, reformats + 3);
}

TEST(Scale, GridKeysDisabledForSmithAndPolar)
{
    MenuTestHost host;
    CDlgScale* page = Pages::Find<CDlgScale>();
    // Log Mag comes last, so the keys must also be enabled again after a chart format.
    for (auto [format, disabled] : {std::pair{"Smith(R+jX)", true}, {"Polar(Lin)", true}, {"Log Mag", false}})
    {
        host.Trace().SetFormat(format);
        ASSERT_TRUE(host.Press(1019));
        for (int k : {3, 5, 6})
            EXPECT_EQ(page->Key(k).isEnabled(), !disabled) << format << k;
        for (int k : {0, 1, 4, 8, 9})
            EXPECT_TRUE(page->Key(k).isEnabled()) << format << k;
        host.PressTitle();
    }
}

TEST(Scale, GridKeysFollowAFormatChangedWhileThePageIsShown)
{
    MenuTestHost host;
    CDlgScale* page = Pages::Find<CDlgScale>();
    ASSERT_TRUE(host.Press(1019));
    // As a remote format command changes the active trace under the page.
    for (auto [format, disabled] :
         {std::pair{"Smith(R+jX)", true}, {"Log Mag", false}, {"Polar(Log)", true}, {"Phase", false}})
    {
        host.Trace().SetFormat(format);
        // The page is not reopened between formats, so this call has to bring its keys up to date.
        AfterFormatChange(-1, -1);
        for (int k : {3, 5, 6})
            EXPECT_EQ(page->Key(k).isEnabled(), !disabled) << format << k;
        EXPECT_TRUE(page->Key(4).isEnabled()) << format;
    }
}

TEST(Scale, SetterOnAnotherChannelChangesThatTrace)
{
    MenuTestHost host(4, 2);
    CDlgScale::SetScalePerDivision(3, 1, 0);
    EXPECT_DOUBLE_EQ(host.Trace(1, 0).GetScalePerDiv(), 3);
    EXPECT_NE(host.Trace(0, 0).GetScalePerDiv(), 3);
    // The key shows the last scale set, though it went to channel 1 and not to the active trace.
    EXPECT_EQ(Pages::Find<CDlgScale>()->Key(4).GetValueText(), "3dB/Div");
}
} // namespace
