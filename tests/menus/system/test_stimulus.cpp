/*
 * Calls the static stimulus setters of CDlgStimulus and presses the keys of its page on a
 * MenuTestHost, then checks the channel, its traces, the status labels and the key texts. A setter
 * returns 1 when it changes the sweep and 0 when it leaves it alone; channel -1 addresses the
 * active channel. A change updates the four range values and the stimulus array together, resets
 * the traces and can switch correction off. The key texts follow on the user-interface thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgstimulus.h"

namespace
{
// The four values are independent fields, so a case has to make them agree: center is (start +
// stop) / 2 and span is stop - start.
struct Range
{
    double start, stop, center, span;
};

void ExpectRange(const CChannel& c, Range r)
{
    EXPECT_DOUBLE_EQ(c.GetStartStimulus(), r.start);
    EXPECT_DOUBLE_EQ(c.GetStopStimulus(), r.stop);
    EXPECT_DOUBLE_EQ(c.GetCenterStimulus(), r.center);
    EXPECT_DOUBLE_EQ(c.GetSpanStimulus(), r.span);
}

// The order matters: the dead-band test uses the value as an index into its array of current
// start, stop, center and span.
enum class Setter
{
    Start,
    Stop,
    Center,
    Span
};

int Call(Setter s, int channel, double v)
{
    switch (s)
    {
    case Setter::Start:
        return CDlgStimulus::SetStart(channel, v);
    case Setter::Stop:
        return CDlgStimulus::SetStop(channel, v);
    case Setter::Center:
        return CDlgStimulus::SetCenter(channel, v);
    default:
        return CDlgStimulus::SetSpan(channel, v);
    }
}

TEST(StimulusSetters, RangeRules)
{
    struct Case
    {
        const char* what;
        Range before;
        Setter setter;
        double value;
        Range after;
    };
    // The limits are 1 MHz and 8.5 GHz. A center of 8 GHz leaves 0.5 GHz above it, so the 2 GHz
    // span shrinks to 1 GHz and the range becomes 7.5 to 8.5 GHz. A span of 8 GHz around 2 GHz is
    // cut by the lower limit to 2 GHz - 1 MHz on each side. A start of 1 kHz is stored as given.
    const Case cases[] = {
        {"start above stop drags the stop", {1e9, 2e9, 1.5e9, 1e9}, Setter::Start, 3e9, {3e9, 3e9, 3e9, 0}},
        {"stop below start drags the start",
         {1e9, 2e9, 1.5e9, 1e9},
         Setter::Stop,
         0.5e9,
         {0.5e9, 0.5e9, 0.5e9, 0}},
        {"start inside", {1e9, 2e9, 1.5e9, 1e9}, Setter::Start, 1.2e9, {1.2e9, 2e9, 1.6e9, 0.8e9}},
        {"start is not clamped",
         {1e9, 2e9, 1.5e9, 1e9},
         Setter::Start,
         1e3,
         {1e3, 2e9, (1e3 + 2e9) / 2, 2e9 - 1e3}},
        {"center near the top shrinks", {1e9, 3e9, 2e9, 2e9}, Setter::Center, 8e9, {7.5e9, 8.5e9, 8e9, 1e9}},
        {"center near the bottom shrinks",
         {1e9, 3e9, 2e9, 2e9},
         Setter::Center,
         1.5e6,
         {1e6, 2e6, 1.5e6, 1e6}},
        {"center inside keeps the span", {1e9, 3e9, 2e9, 2e9}, Setter::Center, 4e9, {3e9, 5e9, 4e9, 2e9}},
        {"span 0.7 Hz becomes 1 Hz", {1e9, 3e9, 2e9, 2e9}, Setter::Span, 0.7, {2e9 - 0.5, 2e9 + 0.5, 2e9, 1}},
        {"span 0.4 Hz becomes 0", {1e9, 3e9, 2e9, 2e9}, Setter::Span, 0.4, {2e9, 2e9, 2e9, 0}},
        {"span beyond the limits shrinks",
         {1e9, 3e9, 2e9, 2e9},
         Setter::Span,
         8e9,
         {1e6, 4e9 - 1e6, 2e9, 4e9 - 2e6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuTestHost host;
        CChannel& ch = host.Channel();
        ch.SetStimulusAll(c.before.start, c.before.stop, c.before.center, c.before.span);
        EXPECT_EQ(Call(c.setter, -1, c.value), 1);
        ExpectRange(ch, c.after);
        // The array has to be rebuilt with the range: its ends match the new start and stop even
        // when the two are equal.
        EXPECT_EQ(ch.GetStimulusPointCount(), ch.GetPoints());
        EXPECT_DOUBLE_EQ(ch.GetStimulusArray()[0], c.after.start);
        EXPECT_DOUBLE_EQ(ch.GetStimulusArray()[ch.GetPoints() - 1], c.after.stop);
    }
}

TEST(StimulusSetters, ChangeBelowTheDeadBandHasNoEffect)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    CTrace& t = host.Trace();
    // These values differ from what a reset leaves (data only, operation 4, no memory stored), so
    // an unwanted reset would show.
    t.SetMemoryStored(1);
    t.SetDisplay(TraceDisplay::DataAndMemory);
    t.SetMathOperation(0);
    host.SetStatusLabel(0, 0, "untouched");
    for (Setter s : {Setter::Start, Setter::Stop, Setter::Center, Setter::Span})
    {
        // Each setter gets its own current value plus 5 microhertz, which is too small to count as
        // a change.
        const double now[] = {1e9, 2e9, 1.5e9, 1e9};
        EXPECT_EQ(Call(s, -1, now[int(s)] + 5e-6), 0);
    }
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::DataAndMemory);
    EXPECT_EQ(t.GetMathOperation(), 0);
    EXPECT_EQ(t.IsMemoryStored(), 1);
    EXPECT_EQ(host.GetStatusLabel(0, 0), "untouched");
    // A real change resets the traces to data only.
    EXPECT_EQ(CDlgStimulus::SetStart(-1, 1.1e9), 1);
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::Data);
    EXPECT_EQ(t.GetMathOperation(), 4);
    EXPECT_EQ(t.IsMemoryStored(), 0);
}

TEST(StimulusSetters, CalibratedRangeDecidesCorrection)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch.SetCalRange(1e9, 3e9);
    ch.SetCorrectionOn(1);
    // Narrowing inside the calibrated range leaves correction on.
    CDlgStimulus::SetStart(-1, 1.5e9);
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    // The status is 4 while the sweep is narrower than the calibrated range and 5 when the two are
    // equal. It is 4 again once correction is off, so IsCorrectionOn has to be checked beside it.
    EXPECT_EQ(host.correctionStatus[0], 4u);
    CDlgStimulus::SetStart(-1, 1e9);
    EXPECT_EQ(host.correctionStatus[0], 5u);
    // Beyond it, correction goes off and the calibration is discarded.
    CDlgStimulus::SetStop(-1, 4e9);
    EXPECT_EQ(ch.IsCorrectionOn(), 0);
    EXPECT_EQ(host.correctionStatus[0], 4u);
    // Back on the calibrated range there is nothing left to correct with.
    CDlgStimulus::SetStop(-1, 3e9);
    EXPECT_EQ(ch.IsCorrectionOn(), 0);
}

TEST(StimulusSetters, LabelsFollowTheEntryAndTheAddressedChannel)
{
    MenuTestHost host(4, 2);
    CDlgStimulus::SetCenter(1, 2e9);
    EXPECT_EQ(host.GetStatusLabel(1, 0), "Center 2GHz");
    // Only the word is compared, because a 2 GHz center also shrinks the default span.
    EXPECT_EQ(host.GetStatusLabel(1, 4).substr(0, 5), "Span ");
    CDlgStimulus::SetStop(1, 3e9);
    EXPECT_EQ(host.GetStatusLabel(1, 4), "Stop 3GHz");
    EXPECT_DOUBLE_EQ(host.Channel(1).GetStopStimulus(), 3e9);
    // The active channel was not touched.
    EXPECT_DOUBLE_EQ(host.Channel(0).GetStopStimulus(), 8.5e9);
}

TEST(StimulusPage, KeysDisabledInSegmentAndPowerSweepStillShowFrequencies)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    ch.SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    for (int type : {1, 2, 3, 4})
    {
        SCOPED_TRACE(type);
        ch.GetSweepParameters()->SetSweepType(type);
        ASSERT_TRUE(host.Press(1002));
        CDlgStimulus* page = Pages::Find<CDlgStimulus>();
        // Types 1 and 2 sweep frequency; 3 is the segment sweep and 4 the power sweep.
        const bool frequency = type <= 2;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(page->Key(k).isEnabled(), frequency);
        EXPECT_EQ(page->Key(0).GetValueText(), "1GHz");
        EXPECT_EQ(page->Key(1).GetValueText(), "2GHz");
        // Closes the page so that the next pass opens it anew under the next sweep type.
        host.PressTitle();
    }
}

TEST(StimulusPage, EntryBarOpensWithTheLimits)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1002));
    ASSERT_TRUE(host.Press(1082)); // Span
    EXPECT_FALSE(host.bar->isHidden());
    EXPECT_EQ(host.bar->GetTitle(), "Span");
    EXPECT_EQ(g_ValueKind, 3);
    host.Type("9G"); // above the span limit: the bar clamps
    EXPECT_DOUBLE_EQ(host.Channel().GetSpanStimulus(), 8.5e9 - 1e6);
}
TEST(StimulusSetters, RemoteThreadChangesTheModelAndTheKeysFollowOnTheirThread)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1002));
    CDlgStimulus* page = Pages::Find<CDlgStimulus>();
    std::thread remote([] { EXPECT_EQ(CDlgStimulus::SetStart(0, 2e9), 1); });
    // Joining first means the setter has finished before the model is read here.
    remote.join();
    EXPECT_DOUBLE_EQ(host.Channel().GetStartStimulus(), 2e9);
    EXPECT_EQ(host.GetStatusLabel(0, 0), "Start 2GHz");
    // The key's value line is written by the user-interface thread.
    EXPECT_EQ(page->Key(0).GetValueText(), "1MHz");
    // Runs the update that the setter left queued for this thread.
    QApplication::processEvents();
    EXPECT_EQ(page->Key(0).GetValueText(), "2GHz");
}
} // namespace
