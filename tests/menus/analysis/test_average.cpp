/*
 * Exercises the averaging page by pressing control ids on a menu test host and checking three
 * places afterwards: the channel or trace model, the text and state of the page's keys, and the
 * host's counters. A typical test opens the page with 1018, presses the key under test, and where
 * a number is needed types it into the entry bar. The bandwidth and averaging factor belong to the
 * channel, while averaging and smoothing flags sit on traces. The instrument's bandwidth limits
 * are shared global state, so the tests that change them put them back through a scope object.
 */
#include <gtest/gtest.h>

#include "menus/analysis/dlgaverage.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "model/instrumentvalues.h"
#include "ui/valuekinds.h"

namespace
{
// The instrument's bandwidth limits for a test, restored afterwards.
struct BandwidthLimits
{
    // The old limits are already in `saved` here, because a member's default initializer runs
    // before the constructor body.
    BandwidthLimits(double minimum, double maximum)
    {
        Instrument().minIfBandwidth = minimum;
        Instrument().maxIfBandwidth = maximum;
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests see the former limits.
    ~BandwidthLimits()
    {
        Instrument().minIfBandwidth = saved[0];
        Instrument().maxIfBandwidth = saved[1];
    }
    double saved[2] = {Instrument().minIfBandwidth, Instrument().maxIfBandwidth};
};

TEST(AveragePage, IfBandwidthSnapsDownToTheListAndStaysWithinTheInstrument)
{
    struct Case
    {
        // The instrument's limits for the row, in Hz like `stored`.
        double minimum, maximum;
        const char* typed;
        double stored;
        const char* shown;
    };
    // A typed value drops to the next lower step: 12K becomes 10 kHz, 65K becomes 50 kHz, 1.7
    // becomes 1.5 Hz. The limits come on top: 1M under a 100 kHz maximum stores 100 kHz, and 3
    // under a 10 Hz minimum stores 10 Hz. A K or M completes the entry by itself, whereas a plain
    // number needs the newline.
    const Case cases[] = {
        {1, 15e6, "12K", 10e3, "10kHz"},  {1, 15e6, "7K", 7e3, "7kHz"},    {1, 15e6, "1.2K", 1e3, "1kHz"},
        {1, 15e6, "1K", 1e3, "1kHz"},     {1, 15e6, "12M", 10e6, "10MHz"}, {1, 100e3, "1M", 100e3, "100kHz"},
        {1, 15e6, "1.7\n", 1.5, "1.5Hz"}, {1, 15e6, "65K", 50e3, "50kHz"}, {10, 1e6, "3\n", 10, "10Hz"},
        {1, 15e6, "15M", 15e6, "15MHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Declared before the host, so the limits hold from the host's construction until after
        // its destruction.
        BandwidthLimits limits(c.minimum, c.maximum);
        MenuTestHost host;
        ASSERT_TRUE(host.Press(1018));
        ASSERT_EQ(host.Active(), Pages::Find<CDlgAverage>());
        // Cleared first, so that the closing check proves the entry itself marked the sweep
        // parameters as changed.
        host.Channel().GetSweepParameters()->SetChanged(0);
        ASSERT_TRUE(host.Press(1026));
        EXPECT_EQ(g_ValueKind, 28);
        host.Type(c.typed);
        EXPECT_DOUBLE_EQ(host.Channel().GetIfBandwidth(), c.stored);
        EXPECT_EQ(Pages::Find<CDlgAverage>()->Key(0).GetValueText(), c.shown);
        EXPECT_TRUE(host.Channel().GetSweepParameters()->IsChanged());
    }
}

TEST(AveragePage, BelowTheListTheMinimumHolds)
{
    BandwidthLimits limits(1, 15e6);
    // The entry bar keeps typed values in range; the setter holds the limit
    // for any other caller.
    EXPECT_DOUBLE_EQ(CDlgAverage::SnapIfBandwidth(0.5), 1);
    // Above the maximum the result is the maximum, 15 MHz; a value that is itself a step, 10 MHz,
    // passes unchanged.
    EXPECT_DOUBLE_EQ(CDlgAverage::SnapIfBandwidth(2e7), 15e6);
    EXPECT_DOUBLE_EQ(CDlgAverage::SnapIfBandwidth(1e7), 1e7);
}

TEST(AveragePage, SegmentSweepLeavesTheBandwidthKeyIdle)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1018));
    host.Channel().GetSweepParameters()->SetSweepType(3);
    // The press is still accepted; what must not happen is the entry bar opening.
    ASSERT_TRUE(host.Press(1026));
    EXPECT_TRUE(host.bar->isHidden());
}

TEST(AveragePage, AveragingSwitchesEveryTraceAndTheKeyFollowsTheActiveOne)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetTraceCount(3);
    ASSERT_TRUE(host.Press(1018));
    CDlgAverage& page = *Pages::Find<CDlgAverage>();
    const int repaints = host.invalidations[0];
    ASSERT_TRUE(host.Press(1027));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ch.GetTrace(i)->IsAveragingOn(), 1) << i;
    EXPECT_EQ(page.Key(2).GetState(), 1);
    // The labels are drawn at once, also when no sweep follows.
    EXPECT_EQ(host.invalidations[0], repaints + 1);
    // Off on the active trace alone: the key shows that trace after a refresh.
    ch.GetTrace(0)->SetAveraging(false);
    // Setting the trace directly does not go through the page, so the key needs this refresh to
    // follow it.
    page.RefreshKeys();
    EXPECT_EQ(page.Key(2).GetState(), 0);
    // Traces 1 and 2 are still on and trace 0 is off. The press takes its direction from the
    // active trace and switches all three on, instead of flipping each one.
    ASSERT_TRUE(host.Press(1027));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ch.GetTrace(i)->IsAveragingOn(), 1) << i;
}

// Switched on while the channel is held, every trace's tag names the
// channel's factor at once (its traces held another one before).
TEST(AveragePage, AveragingOnTagsEveryTraceWithTheChannelsFactor)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetTraceCount(2);
    ASSERT_EQ(ch.GetAveragingFactor(), 16);
    // Gives the traces factor 3, so a 16 found later can only have come from the channel.
    for (int i = 0; i < 2; ++i)
        ch.GetTrace(i)->RestartAveraging(3, false);
    ASSERT_TRUE(host.Press(1018));
    ASSERT_TRUE(host.Press(1027));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ch.GetTrace(i)->GetAveragingFactor(), 16) << i;
        EXPECT_EQ(ch.GetTrace(i)->GetAveragingTag(), "[Avg1/16]") << i;
    }
    // The second press switches averaging off, which empties the tag.
    ASSERT_TRUE(host.Press(1027));
    EXPECT_EQ(ch.GetTrace(0)->GetAveragingTag(), "");
}

TEST(AveragePage, FactorIsCutToAWholeNumberAndRestartsAveraging)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ASSERT_TRUE(host.Press(1018));
    ASSERT_TRUE(host.Press(1027));
    ASSERT_TRUE(host.Press(1028));
    EXPECT_EQ(g_ValueKind, 29);
    // The fraction is dropped, not rounded: 12.7 gives 12.
    host.Type("12.7\n");
    EXPECT_EQ(ch.GetAveragingFactor(), 12);
    EXPECT_EQ(host.Trace().GetAveragingFactor(), 12);
    EXPECT_EQ(Pages::Find<CDlgAverage>()->Key(3).GetValueText(), "12");
    ASSERT_TRUE(host.Press(1028));
    host.Type("16\n");
    EXPECT_EQ(ch.GetAveragingFactor(), 16);
    // The bar's range: 1 to 999.
    ASSERT_TRUE(host.Press(1028));
    host.Type("5000\n");
    EXPECT_EQ(ch.GetAveragingFactor(), 999);
}

TEST(AveragePage, SmoothingOfTheActiveTraceAndItsAperture)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetTraceCount(2);
    ASSERT_TRUE(host.Press(1018));
    CDlgAverage& page = *Pages::Find<CDlgAverage>();
    // Baseline for the count at the end: the switch and the two aperture entries make three
    // reformats.
    const int reformats = host.reformats;
    ASSERT_TRUE(host.Press(1029));
    EXPECT_EQ(ch.GetTrace(0)->IsSmoothingOn(), 1);
    EXPECT_EQ(ch.GetTrace(1)->IsSmoothingOn(), 0);
    ASSERT_TRUE(host.Press(1030));
    EXPECT_EQ(g_ValueKind, 30);
    host.Type("2.5\n");
    EXPECT_DOUBLE_EQ(host.Trace().GetSmoothingAperture(), 2.5);
    EXPECT_EQ(page.Key(6).GetValueText(), "2.5%");
    ASSERT_TRUE(host.Press(1030));
    // The aperture stops at 20 percent, so 50 is stored and shown as 20.
    host.Type("50\n");
    EXPECT_DOUBLE_EQ(host.Trace().GetSmoothingAperture(), 20);
    EXPECT_EQ(page.Key(6).GetValueText(), "20%");
    // Each formats the trace anew: a held one shows the smoothing at once.
    EXPECT_EQ(host.reformats, reformats + 3);
}

TEST(AveragePage, TitleReturnsToTheMainMenu)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1018));
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.mainMenu);
}
} // namespace
