/*
 * Drives the pages below the Display page: channel and trace allocation, number of traces, active
 * trace and channel, display mode and data math. The first test walks through them by key presses
 * alone, from the main menu and back, with every result read from the model or from a key. Later
 * tests also call the page handlers and static setters directly, to reach cases that a disabled or
 * hidden key cannot. Channel and trace indexes start at 0 in the code, while the remarks beside
 * the key presses count from 1. Capacities are globals, so a test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "model/channelsweepparameter.h"

namespace
{
// From the main menu to the Display page.
void OpenDisplay(MenuTestHost& host)
{
    // Each title press goes to the page's parent, so the loop ends only because the pages' parent
    // links lead up to the main menu.
    while (host.Active() != host.mainMenu)
        host.PressTitle();
    // A failed ASSERT leaves this helper only, not the test that called it, and it needs the void
    // return type.
    ASSERT_TRUE(host.Press(1020));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay>());
}

// A held sweep of the trace, formatted in dB: above 0 dB from point 1 on.
void FillData(MenuTestHost& host, CChannel& c, CTrace& t, int n)
{
    t.SetPointCount(n);
    t.SetFormat("Log Mag");
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, {1.0 + i, -0.25 * i});
    // Setting the corrected points does not format them; with no sweep running, this call does.
    // Point 0 is 1, or 0 dB, and point 1 is 2 - 0.25j, about 6.1 dB.
    host.ReformatTrace(c, t);
}

// A copy, so that a result kept for later comparison does not change when the trace is formatted
// again.
std::vector<double> Formatted(CTrace& t, int n)
{
    return std::vector<double>(t.GetFormattedData(), t.GetFormattedData() + n);
}
} // namespace

// Four channels, four traces each, channel 3 trace 2 active, then the
// display modes and data math of that trace, all from the keys.
TEST(DisplayPages, FourChannelsFourTracesAndDataMemoryByKeys)
{
    MenuTestHost host;
    // As in the main window, the channels beyond the count are there.
    host.AddChannels(4);
    // AddChannels raised the count to 4. Setting it back to 1 leaves four channel objects with one
    // in use, so the layout key below has to raise the count itself.
    host.channelCount = 1;
    OpenDisplay(host);
    ASSERT_TRUE(host.Press(1003)); // Allocate Channels
    ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay_AllocChannels>());
    ASSERT_TRUE(host.Press(10006)); // 2 x 2
    // Key 6 gives layout 7: the channel layout is stored as the key's index plus one.
    EXPECT_EQ(host.GetChannelLayout(), 7);
    EXPECT_EQ(host.GetChannelCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(host.Channel(i).GetSweepParameters()->GetChannelNumber(), i + 1);
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay>());

    // Each turn expects channel c to be active already, which the Next Channel press of the turn
    // before has seen to.
    for (int c = 0; c < 4; ++c)
    {
        ASSERT_EQ(host.GetActiveChannel(), c);
        ASSERT_TRUE(host.Press(1135)); // Num of Traces
        ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay_NumOfTraces>());
        // The keys are numbered from 10000, so index 3 stands for four traces.
        ASSERT_TRUE(host.Press(10003)); // "4"
        EXPECT_EQ(host.Channel(c).GetTraceCount(), 4);
        EXPECT_EQ(Pages::Find<CDlgDisplay_NumOfTraces>()->FindKey(10003)->GetCheck(), 1);
        host.PressTitle();
        ASSERT_TRUE(host.Press(1032)); // Active Trace/Channel
        ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay_ActiveTraceChannel>());
        // No step after the last channel: the keys wrap, and the step would make channel 0 active
        // again.
        if (c < 3)
        {
            ASSERT_TRUE(host.Press(1248)); // Next Channel
        }
        host.PressTitle();
    }
    ASSERT_EQ(host.GetActiveChannel(), 3);
    ASSERT_TRUE(host.Press(1032));
    // From index 3 back to index 2, and then from trace index 0 on to 1, which the checks below
    // read as (2, 1).
    ASSERT_TRUE(host.Press(1249)); // Previous Channel: channel 3
    ASSERT_TRUE(host.Press(1244)); // Next Trace: trace 2
    EXPECT_EQ(host.GetActiveChannel(), 2);
    EXPECT_EQ(host.Channel(2).GetActiveTrace(), 1);
    EXPECT_EQ(host.GetActiveTrace(), 1);
    host.PressTitle();

    CTrace& t = host.Trace(2, 1);
    const int n = host.Channel(2).GetPoints();
    FillData(host, host.Channel(2), t, n);
    // Kept to show later that switching the math off brings back exactly these values.
    const std::vector<double> held = Formatted(t, n);
    ASSERT_GT(held[size_t(n - 1)], 1.0);
    ASSERT_TRUE(host.Press(1304) == false) << "no memory yet";
    ASSERT_TRUE(host.Press(1137)); // Data->Memory
    // The same number opened the Display page from the main menu. Press acts on the visible page,
    // so here it opens the mode page instead.
    ASSERT_TRUE(host.Press(1020)); // Display (mode)
    ASSERT_EQ(host.Active(), Pages::Find<CDlgDisplay_Display>());
    ASSERT_TRUE(host.Press(1210)); // Data && Memory
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::DataAndMemory);
    EXPECT_EQ(host.Active(), Pages::Find<CDlgDisplay_Display>()) << "the mode page stays";
    EXPECT_EQ(Pages::Find<CDlgDisplay_Display>()->TitleKey().GetValueText(), "Data && Memory");
    host.PressTitle();
    EXPECT_EQ(Pages::Find<CDlgDisplay>()->FindKey(1020)->GetValueText(), "Data && Memory");

    ASSERT_TRUE(host.Press(1304)); // Data Math
    // The math page closes itself after a choice, so no title press follows, unlike on the mode
    // page above.
    ASSERT_TRUE(host.Press(1301)); // Data/Mem
    EXPECT_EQ(t.GetMathOperation(), 0);
    // Held: the data over their own memory are 0 dB at once.
    EXPECT_EQ(Formatted(t, n), std::vector<double>(size_t(n), 0.0));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgDisplay>()) << "the math page goes back";
    EXPECT_EQ(Pages::Find<CDlgDisplay>()->FindKey(1304)->GetValueText(), "Data/Mem");
    // The trace header carries the math flag next to the mode's.
    EXPECT_NE(t.BuildTitleLine(false, false).find("D/M]"), std::string::npos);
    ASSERT_TRUE(host.Press(1304));
    ASSERT_TRUE(host.Press(1211)); // OFF
    EXPECT_EQ(t.GetMathOperation(), 4);
    // The division changed only what is shown; the data behind it are kept, so the earlier values
    // return point for point.
    EXPECT_EQ(Formatted(t, n), held);
    ASSERT_TRUE(host.Press(1020));
    ASSERT_TRUE(host.Press(1208)); // Data
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::Data);
    EXPECT_EQ(t.BuildTitleLine(false, false).find("[D"), std::string::npos);
    // Other traces kept their modes.
    EXPECT_EQ(host.Trace(2, 0).DisplaySetting(), TraceDisplay::Data);
    EXPECT_EQ(host.Trace(2, 0).IsMemoryStored(), 0);
}

TEST(DisplayPages, ModeAndMathWithoutMemory)
{
    MenuTestHost host;
    OpenDisplay(host);
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1020));
    auto* mode = Pages::Find<CDlgDisplay_Display>();
    EXPECT_FALSE(mode->FindKey(1209)->isEnabled());
    EXPECT_FALSE(mode->FindKey(1210)->isEnabled());
    EXPECT_FALSE(host.Press(1209));
    ASSERT_TRUE(host.Press(1211)); // OFF needs no memory
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::Off);
    EXPECT_EQ(mode->TitleKey().GetValueText(), "OFF");
    // Without memory the math keys do nothing; OFF still applies.
    CDlgDisplay_DataMath* math = Pages::Find<CDlgDisplay_DataMath>();
    // Set on the trace directly, to a value other than the one tried next: if it is still 2
    // afterwards, operation 1 was refused.
    t.SetMathOperation(2);
    math->SelectOperation(1);
    EXPECT_EQ(t.GetMathOperation(), 2);
    math->SelectOperation(4);
    EXPECT_EQ(t.GetMathOperation(), 4);
    // A mode that shows memory marks the memory as held at the next refresh;
    // the keys follow at the one after.
    t.SetDisplay(TraceDisplay::Memory);
    mode->RefreshKeys();
    EXPECT_EQ(t.IsMemoryStored(), 1);
    EXPECT_FALSE(mode->FindKey(1209)->isEnabled());
    mode->RefreshKeys();
    EXPECT_TRUE(mode->FindKey(1209)->isEnabled());
    EXPECT_EQ(mode->FindKey(1209)->GetCheck(), 1);
}

TEST(DisplayPages, TraceAndChannelStepsWrapAndFollowTheCounts)
{
    MenuTestHost host(4, 3);
    auto* page = Pages::Find<CDlgDisplay_ActiveTraceChannel>();
    host.Channel(0).SetTraceCount(3);
    // Starts on the last of three traces: the next one is 0, and the one before 0 is 2 again.
    CDlgDisplay::ActivateTrace(0, 2);
    page->OnNextTrace();
    EXPECT_EQ(host.Channel(0).GetActiveTrace(), 0);
    page->OnPreviousTrace();
    EXPECT_EQ(host.Channel(0).GetActiveTrace(), 2);
    // From channel 0 back to 2, the last of three, so the channels wrap as well.
    page->OnPreviousChannel();
    EXPECT_EQ(host.GetActiveChannel(), 2);
    // Channel 3 has one trace: the trace keys are off and do nothing.
    page->RefreshKeys();
    EXPECT_FALSE(page->FindKey(1244)->isEnabled());
    EXPECT_FALSE(page->FindKey(1246)->isEnabled());
    EXPECT_TRUE(page->FindKey(1248)->isEnabled());
    // Called directly because a disabled key cannot be pressed; the handler has to hold back by
    // itself.
    page->OnNextTrace();
    EXPECT_EQ(host.Channel(2).GetActiveTrace(), 0);
    page->OnNextChannel();
    EXPECT_EQ(host.GetActiveChannel(), 0);
    EXPECT_EQ(host.GetActiveTrace(), 2) << "the channel's own active trace comes along";

    // Maximize: the remote setters, and MultiScreen refusing it.
    EXPECT_EQ(CDlgDisplay_ActiveTraceChannel::SetMaximizeChannel(1), 1);
    EXPECT_EQ(host.MaximizeChannel(), 1);
    page->RefreshKeys();
    EXPECT_EQ(page->FindKey(1250)->GetCheck(), 1);
    EXPECT_EQ(CDlgDisplay_ActiveTraceChannel::SetMaximizeChannel(0), 1);
    host.SplitScreen() = 1;
    // The result tells whether the request was accepted, not the new setting: switching off
    // returned 1 above, and here MultiScreen makes it 0.
    EXPECT_EQ(CDlgDisplay_ActiveTraceChannel::SetMaximizeChannel(1), 0);
    EXPECT_EQ(host.MaximizeChannel(), 0);
    host.SplitScreen() = 0;
    // The first argument is the setting and the second the channel index.
    CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(1, 0);
    EXPECT_EQ(host.Channel(0).IsMaximizeTrace(), 1);
    CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(1, 1); // one trace
    EXPECT_EQ(host.Channel(1).IsMaximizeTrace(), 0);
    // There are three channels, so index 3 and -1 name none. Nothing is checked afterwards; the
    // calls only have to return.
    CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(1, 3); // not on screen
    CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(1, -1);
}

TEST(DisplayPages, NumberOfTracesKeysFollowTheCapacityAndTheActiveTrace)
{
    for (int capacity : {4, 16})
    {
        MenuTestHost host;
        // After the host, whose constructor sets 16, and before the page under test, which is
        // built apart from the host's own so that it meets this capacity.
        g_MaxTraces = capacity;
        CDlgDisplay_NumOfTraces page;
        int shown = 0;
        for (int i = 0; i < 16; ++i)
            shown += page.ShownKey(i) != nullptr;
        EXPECT_EQ(shown, capacity);
        g_MaxTraces = 16;
    }
    MenuTestHost host;
    CChannel& c = host.Channel();
    // The second argument is the channel, with -1 for the active one. The result is true only for
    // a change: the same count again and a channel that does not exist both give false.
    EXPECT_TRUE(CDlgDisplay_NumOfTraces::SetNumberOfTraces(4, -1));
    EXPECT_FALSE(CDlgDisplay_NumOfTraces::SetNumberOfTraces(4, -1));
    EXPECT_FALSE(CDlgDisplay_NumOfTraces::SetNumberOfTraces(2, 5));
    CDlgDisplay::ActivateTrace(0, 3);
    c.SetMaximizeTrace(1);
    // Trace index 3 no longer exists with two traces, so the last one left, index 1, becomes
    // active and the maximised state ends.
    EXPECT_TRUE(CDlgDisplay_NumOfTraces::SetNumberOfTraces(2, 0));
    EXPECT_EQ(c.GetActiveTrace(), 1);
    EXPECT_EQ(c.IsMaximizeTrace(), 0);
}

TEST(DisplayPages, ChannelLayoutKeysFallBackToTheCapacity)
{
    const struct
    {
        // With capacity 9, keys 0 to 12 are shown, and key 15 falls back to layout 13. With
        // capacity 4, keys 0 to 7 are shown, and key 8 falls back to layout 7, the 2 x 2 one. With
        // 16, key 15 is within the capacity and gives its own layout, 16.
        int capacity, key, layout, hiddenFrom;
    } cases[] = {{4, 8, 7, 8}, {9, 15, 13, 13}, {16, 15, 16, 16}, {1, 6, 1, 1}};
    for (const auto& k : cases)
    {
        MenuTestHost host;
        // The host saves and restores the trace capacity but not this one, so the test does it.
        const int saved = g_MaxChannels;
        g_MaxChannels = k.capacity;
        {
            // In a block of its own, so that the page is gone before the capacity is put back.
            CDlgDisplay_AllocChannels page;
            for (int i = 0; i < 17; ++i)
                EXPECT_EQ(page.ShownKey(i) == nullptr, i >= k.hiddenFrom) << k.capacity << " " << i;
            // Called directly, since some of these keys are hidden and could not be pressed.
            page.OnLayoutKey(k.key);
            EXPECT_EQ(host.GetChannelLayout(), k.layout) << k.capacity;
        }
        g_MaxChannels = saved;
    }
}

TEST(DisplayPages, FewerChannelsMoveTheActiveOneAndLeaveMaximize)
{
    MenuTestHost host;
    CDlgDisplay_AllocChannels::SelectLayout(12); // 9 channels
    EXPECT_EQ(host.GetChannelCount(), 9);
    host.SetActiveChannelTrace(5, 0);
    // Both are set by hand, because the page's own setter refuses a maximised channel while
    // MultiScreen is on.
    host.MaximizeChannel() = 1;
    host.SplitScreen() = 1;
    CDlgDisplay_AllocChannels::SelectLayout(1); // 2 channels
    EXPECT_EQ(host.GetChannelCount(), 2);
    // Channel 5 is beyond the new count of 2, so the last one left, index 1, becomes active.
    EXPECT_EQ(host.GetActiveChannel(), 1);
    EXPECT_EQ(host.MaximizeChannel(), 0);
    EXPECT_EQ(host.SplitScreen(), 0);
    // Both values are out of range and change nothing: the layout stays at 2, from the earlier
    // argument 1 plus one.
    CDlgDisplay_AllocChannels::SelectLayout(17);
    CDlgDisplay_AllocChannels::SelectLayout(-1);
    EXPECT_EQ(host.GetChannelLayout(), 2);
}

TEST(DisplayPages, TraceLayoutKeysMakeTheGraphs)
{
    MenuTestHost host;
    OpenDisplay(host);
    host.Channel().SetTraceCount(4);
    ASSERT_TRUE(host.Press(1136)); // Allocate Traces
    auto* page = Pages::Find<CDlgDisplay_AllocTraces>();
    ASSERT_EQ(host.Active(), page);
    ASSERT_TRUE(host.Press(10006)); // 2 x 2
    // Stored as the key's index itself, without the one that the channel layout adds.
    EXPECT_EQ(host.Channel().GetTraceLayout(), 6);
    EXPECT_EQ(host.Channel().GetGraphCount(), 4);
    EXPECT_EQ(page->FindKey(10006)->GetCheck(), 1);
    EXPECT_EQ(page->FindKey(10000)->GetCheck(), 0);
    // Every trace in a graph of its own.
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(host.Channel().GetGraph(g)->traces, std::vector<int>{g});
    // Lowered before a second page is built; with room for four traces that page shows keys 0 to 7
    // only.
    g_MaxTraces = 4;
    CDlgDisplay_AllocTraces small;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(small.ShownKey(k) == nullptr, k >= 8) << k;
    g_MaxTraces = 16;
}
