/*
 * Drives the trigger menu through a fake host and checks what reaches the 16-byte settings record,
 * the pending flag, the channels' run modes and the key texts. Key presses and SCPI commands both
 * end in that one record, so a change made by one route is checked through the other. Presses use
 * control ids, while page->Key takes a different index: id 1866 edits the delay that Key(15)
 * shows. Switching to or from External raises the pending flag too, so tests clear it after their
 * setup and before the action they measure.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <cstring>
#include <string>

#include "core/siformat.h"
#include "menus/common/pages.h"
#include "menus/menuscpi.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgtrigger.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/scpiprogramregistry.h"
#include "remote/scpirecordinghost.h"

namespace
{
// From the main menu to the Trigger page.
CDlgTrigger* OpenTrigger(MenuTestHost& host)
{
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void.
    EXPECT_TRUE(host.Press(1104));
    EXPECT_TRUE(host.Press(1106));
    return Pages::Find<CDlgTrigger>();
}

// Ends with the title key, which leads back to the Trigger page, so callers can press that page's
// keys straight afterwards. A failed ASSERT leaves only this helper; the calling test carries on.
void SelectSource(MenuTestHost& host, int source)
{
    ASSERT_TRUE(host.Press(1173));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgTrigger_Source>());
    // The source keys have consecutive ids: source 1 (External) is 1183 and source 2 (Manual) is
    // 1184.
    ASSERT_TRUE(host.Press(1182 + source));
    host.PressTitle();
}

TEST(TriggerPage, SettingKeysWriteTheRecordAndRaisePendingOnlyWithExternal)
{
    struct Step
    {
        const char* what;
        int key;    // control id, or -1: source external via the source page
        int source; // for -1
        std::array<uint8_t, 16> record;
        int pending;
    };
    using R = std::array<uint8_t, 16>;
    // The steps build on each other, so their order matters: the record keeps earlier changes and
    // missing trailing bytes are zero. Byte 1 follows the event key, byte 2 polarity, byte 3
    // position and byte 9 output. Byte 0 stays 2 whatever source is selected.
    const Step steps[] = {
        {"polarity with Internal", 1806, 0, R{2, 0, 1}, 0},
        {"to External", -1, 1, R{2, 0, 1}, 1},
        {"position with External", 1807, 0, R{2, 0, 1, 1}, 1},
        {"event", 1924, 0, R{2, 1, 1, 1}, 1},
        {"output", 1865, 0, R{2, 1, 1, 1, 0, 0, 0, 0, 0, 1}, 1},
        {"active channel never raises pending", 1175, 0, R{2, 1, 1, 1, 0, 0, 0, 0, 0, 1}, 0},
        {"back to Manual leaves External", -1, 2, R{2, 1, 1, 1, 0, 0, 0, 0, 0, 1}, 1},
        {"polarity with Manual", 1806, 0, R{2, 1, 0, 1, 0, 0, 0, 0, 0, 1}, 0},
    };
    MenuTestHost host;
    CDlgTrigger* page = OpenTrigger(host);
    ASSERT_EQ(host.Active(), page);
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        // Cleared for each step, so that the value read below comes from this step alone, while
        // the record accumulates.
        host.TriggerSettingsPending() = 0;
        if (s.key < 0)
            SelectSource(host, s.source);
        else
            ASSERT_TRUE(host.Press(s.key));
        EXPECT_EQ(host.TriggerSettingsRecord(), s.record);
        EXPECT_EQ(host.TriggerSettingsPending().load(), s.pending);
    }
    EXPECT_FALSE(page->Key(16).isEnabled()) << "Low Latency: the instrument is sent no such setting";
    EXPECT_FALSE(host.Press(1867));
    // The active-channel setting is held outside the record: its step left all 16 bytes unchanged.
    EXPECT_EQ(host.ActiveChannelTrigger(), 1);
    EXPECT_EQ(page->Key(19).GetValueText(), "Positive Pulse");
    EXPECT_EQ(page->Key(20).GetValueText(), "Before Point");
    EXPECT_EQ(page->Key(8).GetValueText(), "On Point");
    EXPECT_EQ(page->Key(7).GetValueText(), "Manual");
}

// The remote side as the main window serves it: one trigger source (the
// pages'), and the Trigger page refreshed when a command asks for it.
class PageRemoteHost : public CTestHost
{
  public:
    void RefreshPage(const char* page) override
    {
        if (std::strcmp(page, "Trigger") == 0)
            RefreshKeysOf(Pages::Find<CDlgTrigger>());
    }
};

TEST(TriggerPage, RemoteCommandsAndKeysShareOneRecord)
{
    MenuTestHost host;
    PageRemoteHost remote;
    ScpiSetHost(&remote);
    CDlgTrigger* page = OpenTrigger(host);
    ASSERT_EQ(host.Active(), page);

    // Keys first: the queries read what they set.
    SelectSource(host, 1);
    ASSERT_TRUE(host.Press(1806)); // Polarity
    ASSERT_TRUE(host.Press(1865)); // Ext Trig Output
    ASSERT_TRUE(host.Press(1175)); // Active Channel
    // The leading colon after each semicolon restarts the header at the root of the command tree.
    // The answers come back in query order, joined by semicolons.
    EXPECT_EQ(Scpi("TRIG:OUTP:POL?;:TRIG:OUTP?;:TRIG:SCOP?;:TRIG:SOUR?"), "NEGative;1;ACTive;EXTernal\n");

    // Then commands: the open page shows them and the record carries them.
    host.TriggerSettingsPending() = 0;
    EXPECT_EQ(Scpi("TRIG:OUTP:POL POS;:TRIG:OUTP:POS BEF;:TRIG:EXT:DEL 25;:TRIG:OUTP OFF"), "");
    // Runs the Qt events queued so far before the key texts are read.
    QCoreApplication::processEvents();
    // Byte 9, set by the output key above, must be back to 0 after OUTP OFF; the initializer
    // leaves it zero.
    EXPECT_EQ(host.TriggerSettingsRecord(), (std::array<uint8_t, 16>{2, 0, 0, 1, 25}));
    EXPECT_EQ(host.TriggerSettingsPending().load(), 1);
    EXPECT_EQ(page->Key(19).GetValueText(), "Positive Pulse");
    EXPECT_EQ(page->Key(20).GetValueText(), "Before Point");
    EXPECT_EQ(page->Key(15).GetValueText(), FormatSeconds(25));
    EXPECT_EQ(page->Key(18).GetValueText(), "OFF");
    ScpiSetHost(nullptr);
}

TEST(TriggerPage, DelayStoredAsAWholeNumber)
{
    MenuTestHost host;
    host.SetTriggerSource(1);
    // Selecting External may itself raise the flag; clearing it here ties the later 1 to the delay
    // entry.
    host.TriggerSettingsPending() = 0;
    CDlgTrigger* page = OpenTrigger(host);
    ASSERT_TRUE(host.Press(1866));
    EXPECT_EQ(g_ValueKind, 132);
    host.Type("12.7\n");
    // Must refer to the live record, as r[4] is read again after the second entry without a new
    // fetch.
    const auto& r = host.TriggerSettingsRecord();
    // The fraction is dropped, not rounded: 12.7 becomes 12, stored in bytes 4 to 7 with the
    // lowest byte first.
    EXPECT_EQ((std::array<uint8_t, 4>{r[4], r[5], r[6], r[7]}), (std::array<uint8_t, 4>{12, 0, 0, 0}));
    EXPECT_EQ(host.TriggerSettingsPending().load(), 1);
    EXPECT_EQ(page->Key(15).GetValueText(), FormatSeconds(12));
    // Entries are clamped to 0 .. 100 by the bar.
    ASSERT_TRUE(host.Press(1866));
    host.Type("250\n");
    EXPECT_EQ(r[4], 100);
}

TEST(TriggerSource, ManualReleasesOneSweepPerTriggerPressAndInternalReleasesAtOnce)
{
    struct Case
    {
        int from, to;
        int wakeUps; // wake-ups of a waiting measurement thread
        int pending;
    };
    // A wake-up is expected in the rows that end in source 0 or 3, and pending in those that enter
    // or leave source 1. Thus 1 to 0 gives both, and reselecting 2 gives neither.
    const Case cases[] = {
        {2, 0, 1, 0}, {2, 3, 1, 0}, {0, 2, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 1}, {2, 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        MenuTestHost host;
        host.SetTriggerSource(c.from);
        host.TriggerSettingsPending() = 0;
        OpenTrigger(host);
        // Counted after the setup, so signals raised while establishing the starting source are
        // left out.
        const int before = host.trigSingleSignals();
        SelectSource(host, c.to);
        EXPECT_EQ(host.GetTriggerSource(), c.to);
        EXPECT_EQ(host.trigSingleSignals() - before, c.wakeUps);
        EXPECT_EQ(host.TriggerSettingsPending().load(), c.pending);
    }
    MenuTestHost host;
    OpenTrigger(host);
    SelectSource(host, 2);
    for (int press = 1; press <= 3; ++press)
    {
        const int before = host.trigSingleSignals();
        // The id that opened the page from the menu now acts as the manual trigger.
        ASSERT_TRUE(host.Press(1106));
        EXPECT_EQ(host.trigSingleSignals() - before, 1);
        EXPECT_EQ(host.TriggerPending().load(), 1);
        // Cleared so that the next press has to raise it again.
        host.TriggerPending() = 0;
    }
}

TEST(TriggerPage, RunModesOfOneAndAllChannels)
{
    MenuTestHost host(4, 3);
    CDlgTrigger* page = OpenTrigger(host);
    ASSERT_TRUE(host.Press(1171)); // Hold all
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(host.Channel(i).GetSweepParameters()->GetRunMode(), 0);
        EXPECT_TRUE(host.Channel(i).IsTriggerHold());
    }
    EXPECT_EQ(host.GetPaneText(4), "Hold");
    EXPECT_EQ(page->Key(0).GetCheck(), 1);
    ASSERT_TRUE(host.Press(1169)); // Single on the active channel
    EXPECT_EQ(host.Channel(0).GetSweepParameters()->GetRunMode(), 1);
    EXPECT_EQ(host.GetPaneText(4), "Meas");
    // A single sweep leaves Key(0) checked and Key(1) unchecked, although the channel's run mode
    // is now 1.
    EXPECT_EQ(page->Key(0).GetCheck(), 1);
    EXPECT_EQ(page->Key(1).GetCheck(), 0);
    ASSERT_TRUE(host.Press(1168)); // Hold the last one sweeping
    // The other channels were already held, so stopping this one returns the pane to Hold.
    EXPECT_EQ(host.GetPaneText(4), "Hold");
    ASSERT_TRUE(host.Press(1174)); // Restart
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.Channel(i).GetSweepParameters()->GetRunMode(), 2);
    EXPECT_EQ(host.GetPaneText(4), "Meas");
    EXPECT_EQ(page->Key(2).GetCheck(), 1);
    EXPECT_EQ(page->TitleKey().GetValueText(), "Continuous");
    // A remote change reaches the keys by the refresh message.
    host.Channel(0).SetTriggerModeFlags(0, 0, 1);
    EXPECT_TRUE(page->OnMessage(CDlgTrigger::kRefreshMessage));
    EXPECT_EQ(page->Key(0).GetCheck(), 1);
    EXPECT_TRUE(page->OnMessage(1130));
}
} // namespace

// A link changes the delay while the page (or the measurement thread's copy)
// reads it: every read is one whole value, never two halves of two.
TEST(TriggerRecord, TheDelayIsReadAsOneValue)
{
    MenuTestHost host;
    const ops::TriggerSettings view = host.TriggerView();
    // Differs from 0 in every bit, so a read mixing bytes of both values equals neither and is
    // counted as torn.
    constexpr double kAllOnes = 4294967295.0;
    constexpr int kChanges = 20000;
    std::atomic<bool> done{false};
    std::thread link(
        [&]
        {
            for (int i = 0; i < kChanges; ++i)
                ops::SetTriggerDelay(view, i % 2 ? kAllOnes : 0.0);
            done = true;
        });
    int torn = 0;
    while (!done)
    {
        const uint32_t d = ops::GetTriggerDelay(view);
        torn += d != 0 && d != uint32_t(kAllOnes);
    }
    // Joined before the final read and before host, whose record the thread writes, is destroyed.
    // The last pass has i = 19999, which is odd, so the delay ends at kAllOnes.
    link.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ops::GetTriggerDelay(view), uint32_t(kAllOnes)); // the last change
}
