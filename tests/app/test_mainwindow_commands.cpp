// Menu items, shortcut keys and status-line labels of the shown main window,
// driven as a user drives them: each one shows its page, selects the key it
// names and opens that key's entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <string>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "model/channel.h"
#include "mouseevents.h"
#include "plot/channelwnd.h"
#include "routedmainwindow.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/dlgmainmenu.h"
#include "ui/myhyperlink.h"
#include "ui/skinbtn.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
// Plays two parts. SelectedKey returns it when no key is selected, and in an Expected row it means
// the selection is not checked, so such a row does not claim that nothing is selected.
constexpr int kNoKey = 0;

// What one command leaves on screen: the page shown (None: the page that
// was shown stays), its selected key and whether the entry bar is open.
struct Expected
{
    // Check compares a None row with the main menu, so None fits commands started from there,
    // normally right after Reset.
    PanelClass page;
    int key;
    // Compared in both directions: a row with false fails when an entry bar is left open.
    bool entryOpen;
};

// Wraps the window m_dlg of the base fixture in user-level steps. The usual order is Reset, then
// one command through ChooseMenuItem, Key or a click, then Check against an Expected.
class CommandsTest : public RoutedMainWindowTest
{
  public:
    // Asks the navigator singleton, not m_dlg, for the active page. Comparing the result with
    // m_dlg.Panel therefore also shows that both agree on the page object.
    CBaseDlg* Page() { return CSoftKeyNav::Instance().GetActivePanel(); }
    // The cast result is dereferenced at once, so the InputBar child must exist and be a CDlgInput
    // before a helper uses it.
    CDlgInput& Bar() { return *qobject_cast<CDlgInput*>(m_dlg.Child(ChildWindow::InputBar)); }
    CDlgMainMenu& MainMenu() { return *m_dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu); }
    // GetCurSel gives a position on the page, which GetItem turns into a key. The control id of
    // that key is what the tables list. Without a page or a selected key the result is kNoKey.
    int SelectedKey()
    {
        CBaseDlg* page = Page();
        const CSkinBtn* key = page ? page->GetItem(page->GetCurSel()) : nullptr;
        return key ? key->GetControlId() : kNoKey;
    }
    // Back to the main menu with no entry open.
    void Reset()
    {
        // Closed before the page changes, so an entry left open by the previous row cannot be
        // mistaken for one opened by the next command.
        if (Bar().isVisible())
            Bar().CloseBar();
        m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        // Lets work queued by the previous command run now, before the next command is judged.
        QApplication::processEvents();
        // A fatal assertion in a helper leaves just the helper. The calling test records the
        // failure and goes on with its next statement.
        ASSERT_EQ(Page(), m_dlg.Panel(PanelClass::CDlgMainMenu));
    }
    // Judges the page, then the selected key, then the entry bar. It reads the state as it is and
    // does not wait, so callers first process events or wait when a command finishes later.
    void Check(const Expected& want, const std::string& what)
    {
        SCOPED_TRACE(what);
        CBaseDlg* shown = Page();
        if (want.page != PanelClass::None)
        {
            // Without this, a page that was not built would compare equal to a null active page
            // and the row would pass.
            ASSERT_NE(m_dlg.Panel(want.page), nullptr) << "the page is built";
            EXPECT_EQ(shown, m_dlg.Panel(want.page));
        }
        else
        {
            EXPECT_EQ(shown, m_dlg.Panel(PanelClass::CDlgMainMenu)) << "the main menu stays";
        }
        if (want.key != kNoKey)
        {
            EXPECT_EQ(SelectedKey(), want.key);
        }
        EXPECT_EQ(Bar().isVisible(), want.entryOpen);
    }
    // Chooses a menu item as the mouse does: its drop-down opens (the rules
    // run), then the item is triggered when it is enabled.
    bool ChooseMenuItem(int id)
    {
        // A null drop-down ends the search. Just the direct actions of each drop-down are looked
        // at, and an action without data reads as 0, which matches none of the item numbers used
        // here.
        for (int d = 0; QMenu* menu = m_dlg.DropDown(d); ++d)
            for (QAction* a : menu->actions())
                if (a->data().toInt() == id)
                {
                    // The rules must run before isEnabled is read, because the enabled state
                    // depends on the current data: Remove Marker, for example, is refused until a
                    // marker exists.
                    m_dlg.OnInitMenuPopup(d);
                    // A disabled item and an unknown id both give false. A test that expects false
                    // should also show elsewhere that the id can be chosen.
                    if (!a->isEnabled())
                        return false;
                    a->trigger();
                    return true;
                }
        return false;
    }
    void Type(const std::string& text)
    {
        // The characters go to the main window and not to the entry bar itself, so a typed value
        // arrives only if the window passes its keys on.
        for (char c : text)
            QTest::keyClick(m_dlg.windowHandle(), c);
    }
    void Key(Qt::Key key)
    {
        // Sends press and release with the key code but empty text and no modifiers, so the
        // receiver has to recognise the key by its code.
        QTest::sendKeyEvent(QTest::Click, m_dlg.windowHandle(), key, QString(), Qt::NoModifier);
    }
};

} // namespace

// The rows share one window, and Reset restores the page and the entry bar but not the data. Order
// matters: the marker added by 32807 is still there when 32814 opens the search page without an
// entry.
TEST_F(CommandsTest, MenuItemsShowTheirPageAndPressTheKeyTheyName)
{
    const struct
    {
        // Compared with the number stored in the action's data, not with the item's text or place
        // in the menu.
        int item;
        Expected want;
    } rows[] = {
        {32779, {PanelClass::CDlgStimulus, 1101, true}},         // Start
        {32780, {PanelClass::CDlgStimulus, 1103, true}},         // Stop
        {32781, {PanelClass::CDlgStimulus, 1102, true}},         // Center
        {32782, {PanelClass::CDlgStimulus, 1082, true}},         // Span
        {32783, {PanelClass::CDlgSweepSetup, 1122, true}},       // Points
        {32784, {PanelClass::CDlgSweepSetup_Power, 1124, true}}, // Power
        {32785, {PanelClass::CDlgSweepSetup_SweepType, kNoKey, false}},
        {32786, {PanelClass::CDlgTrigger, kNoKey, false}},
        {32787, {PanelClass::CDlgMeasurement, kNoKey, false}},
        {32788, {PanelClass::CDlgFormat, kNoKey, false}},
        {32789, {PanelClass::CDlgScale, kNoKey, false}},
        {32828, {PanelClass::CDlgSystem_Print, kNoKey, false}},
        {32790, {PanelClass::CDlgAverage, kNoKey, false}},
        {32819, {PanelClass::CDlgAnalysis_TimeDomain, kNoKey, false}},
        {32820, {PanelClass::CDlgAnalysis_Gating, kNoKey, false}},
        {32822, {PanelClass::CDlgAnalysis_LimitTest, kNoKey, false}},
        {32823, {PanelClass::CDlgAnalysis_RippleLimit, kNoKey, false}},
        {32821, {PanelClass::CDlgAnalysis_Conversion, kNoKey, false}},
        {32795, {PanelClass::None, kNoKey, false}}, // Data->Memory shows no page
        // A new marker opens its value entry; the search page then works on it.
        {32807, {PanelClass::None, kNoKey, true}}, // Add Marker
        {32814, {PanelClass::CDlgMarkerSearch, kNoKey, false}},
        {32824, {PanelClass::CDlgSave_State, kNoKey, false}},
        {32825, {PanelClass::CDlgRecall_State, kNoKey, false}},
        {32826, {PanelClass::CDlgSave_Type, kNoKey, false}},
        {32798, {PanelClass::CDlgCalibration_Calibrate_ResponseOpen, kNoKey, false}},
        {32799, {PanelClass::CDlgCalibration_Calibrate_ResponseShort, kNoKey, false}},
        {32800, {PanelClass::CDlgCalibration_Calibrate_ResponseThru, kNoKey, false}},
        {32801, {PanelClass::CDlgCalibration_Calibrate_Full1PortCal, kNoKey, false}},
        {32802, {PanelClass::CDlgCalibration_Calibrate_OnePath2Port, kNoKey, false}},
        {32803, {PanelClass::CDlgCalibration_Calibrate_Full2PortCal, kNoKey, false}},
        {32804, {PanelClass::CDlgCalibration_CalKit, kNoKey, false}},
        {32805, {PanelClass::CDlgCalibration_EditCalKit, kNoKey, false}},
        {32806, {PanelClass::CDlgCalibration, 1011, true}}, // System Z0
    };
    for (const auto& row : rows)
    {
        Reset();
        const std::string what = "item " + std::to_string(row.item);
        ASSERT_TRUE(ChooseMenuItem(row.item)) << what;
        QApplication::processEvents(); // a marker's value entry opens queued
        Check(row.want, what);
    }
    // The kit table comes with the Cal Kit page and goes with it.
    Reset();
    ASSERT_TRUE(ChooseMenuItem(32804));
    EXPECT_TRUE(m_dlg.Child(ChildWindow::CalKitTable)->isVisible());
    // No Reset in between: the table has to disappear because another page replaces the Cal Kit
    // page directly.
    ASSERT_TRUE(ChooseMenuItem(32787));
    EXPECT_FALSE(m_dlg.Child(ChildWindow::CalKitTable)->isVisible());
    // The entry a menu item opened is the key's own: a value typed there
    // reaches the channel.
    Reset();
    ASSERT_TRUE(ChooseMenuItem(32783));
    Type("51");
    // Return commits the typed digits. The channel is read straight afterwards, so the value must
    // have been applied by then.
    Key(Qt::Key_Return);
    EXPECT_EQ(m_dlg.GetChannel(0)->GetPoints(), 51);
}

TEST_F(CommandsTest, MenuItemsWithoutAPageOfTheirOwnActOnTheActiveTrace)
{
    CChannel& channel = *m_dlg.GetChannel(0);
    channel.SetTraceCount(2);
    // Fetched after the trace count is set, so the reference belongs to the final set of traces.
    CTrace& trace = *channel.GetTrace(m_dlg.GetActiveTrace());
    // Fixes the starting state, so that the 1 read after the command can only come from the
    // command.
    ASSERT_EQ(trace.IsMemoryStored(), 0);
    Reset();
    ASSERT_TRUE(ChooseMenuItem(32795));
    EXPECT_EQ(trace.IsMemoryStored(), 1) << "Data->Memory";
    Check({PanelClass::None, kNoKey, false}, "Data->Memory");

    // The old value is kept and compared for a difference, so the check holds whichever state the
    // channel starts in.
    const int before = channel.IsMaximizeTrace();
    ASSERT_TRUE(ChooseMenuItem(32774));
    EXPECT_NE(channel.IsMaximizeTrace(), before) << "Maximize Trace";
    // Runs the opening rules of the first drop-down again, so the check mark is read as a user
    // would see it after the toggle.
    m_dlg.OnInitMenuPopup(0);
    EXPECT_EQ(m_dlg.MenuAction(32774)->isChecked(), channel.IsMaximizeTrace() != 0);

    m_dlg.SetChannelCount(2);
    m_dlg.ArrangeChannels();
    // Stored as an int and so a copy: it keeps the old value even if the call hands out a
    // reference to the live one.
    const int maximized = m_dlg.MaximizeChannelRef();
    ASSERT_TRUE(ChooseMenuItem(32778));
    EXPECT_NE(m_dlg.MaximizeChannelRef(), maximized) << "Maximize Channel";
    Check({PanelClass::None, kNoKey, false}, "maximize items");
}

TEST_F(CommandsTest, MarkerMenuItemsActOnTheActiveTraceAndFollowItsMarkers)
{
    // Held by reference through the whole test, so each later count is read from the live trace
    // after the command before it.
    const CTrace& trace = *m_dlg.GetChannel(0)->GetTrace(m_dlg.GetActiveTrace());
    Reset();
    // The same id succeeds further down once markers exist, so false here means the item is
    // disabled and not that it was not found.
    EXPECT_FALSE(ChooseMenuItem(32808)) << "Remove Marker without a marker";
    ASSERT_TRUE(ChooseMenuItem(32807));
    ASSERT_TRUE(ChooseMenuItem(32807));
    EXPECT_EQ(trace.GetMarkerCount(), 2);
    // Markers count from 1 and a new one becomes active, so after two additions marker 2 is
    // active.
    EXPECT_EQ(trace.Markers().GetActiveMarker(), 2);
    ASSERT_TRUE(ChooseMenuItem(32812)); // Select Next
    // Next wraps round: from marker 2 of 2 it goes to marker 1.
    EXPECT_EQ(trace.Markers().GetActiveMarker(), 1);
    ASSERT_TRUE(ChooseMenuItem(32808));
    EXPECT_EQ(trace.GetMarkerCount(), 1);
    ASSERT_TRUE(ChooseMenuItem(32809));
    // One marker was left after the single removal, and this item brings the count from 1 to 0.
    EXPECT_EQ(trace.GetMarkerCount(), 0);
    EXPECT_FALSE(ChooseMenuItem(32813)) << "Edit Stimulus without a marker";
}

// The Trace/Channel and Display menus: pages shown, and the keys they press
// step the active trace and channel.
TEST_F(CommandsTest, TraceChannelAndDisplayMenuItems)
{
    m_dlg.SetChannelCount(2);
    // Three traces tell next from previous: from trace 0, next gives 1 and previous gives 2. With
    // two traces both would give 1.
    m_dlg.GetChannel(0)->SetTraceCount(3);
    const struct
    {
        int item;
        PanelClass page;
    } pages[] = {
        {32771, PanelClass::CDlgDisplay_ActiveTraceChannel},
        {32775, PanelClass::CDlgDisplay_ActiveTraceChannel},
        {32791, PanelClass::CDlgDisplay_AllocChannels},
        {32792, PanelClass::CDlgDisplay_NumOfTraces},
        {32793, PanelClass::CDlgDisplay_AllocTraces},
        {32794, PanelClass::CDlgDisplay_Display},
    };
    for (const auto& row : pages)
    {
        Reset();
        ASSERT_TRUE(ChooseMenuItem(row.item)) << row.item;
        Check({row.page, kNoKey, false}, "item " + std::to_string(row.item));
    }
    Reset();
    ASSERT_TRUE(ChooseMenuItem(32772)); // Next Trace
    EXPECT_EQ(m_dlg.GetActiveTrace(), 1);
    ASSERT_TRUE(ChooseMenuItem(32773)); // Previous Trace
    // The first press goes from trace 1 to 0, the second wraps from 0 to the last trace, 2.
    ASSERT_TRUE(ChooseMenuItem(32773));
    EXPECT_EQ(m_dlg.GetActiveTrace(), 2);
    ASSERT_TRUE(ChooseMenuItem(32776)); // Next Channel
    EXPECT_EQ(m_dlg.GetActiveChannel(), 1);
    ASSERT_TRUE(ChooseMenuItem(32777)); // Previous Channel
    EXPECT_EQ(m_dlg.GetActiveChannel(), 0);
    // Channel 0 was left with trace 2 active and has it again on return, so the active trace is
    // kept per channel.
    EXPECT_EQ(m_dlg.GetActiveTrace(), 2);

    // The shortcut keys step them too, and leave the page as it is.
    const struct
    {
        Qt::Key key;
        int channel, trace;
    } keys[] = {
        {Qt::Key_Y, 0, 0}, {Qt::Key_Y, 0, 1}, {Qt::Key_X, 0, 0}, {Qt::Key_Q, 1, 0}, {Qt::Key_O, 0, 0}};
    Reset();
    // No Reset between the keys, as each row starts where the last one ended. From channel 0,
    // trace 2: Y wraps to trace 0, Y gives 1, X goes back to 0, Q moves to channel 1 with its
    // trace 0, and O returns to channel 0, still on trace 0.
    for (const auto& k : keys)
    {
        Key(k.key);
        EXPECT_EQ(m_dlg.GetActiveChannel(), k.channel) << k.key;
        EXPECT_EQ(m_dlg.GetActiveTrace(), k.trace) << k.key;
    }
    Check({PanelClass::None, kNoKey, false}, "shortcut keys");
}

TEST_F(CommandsTest, ShortcutKeysShowTheirPageAndOpenTheEntryTheyName)
{
    const struct
    {
        Qt::Key key;
        Expected want;
        // The main menu position expected to be selected. It can differ from the page shown: Z
        // opens the trigger page yet selects SweepSetup, and F7 opens the power page under
        // Stimulus.
        int mainKey;
    } rows[] = {
        {Qt::Key_T, {PanelClass::CDlgStimulus, 1101, true}, mainkey::Stimulus},
        {Qt::Key_F6, {PanelClass::CDlgStimulus, 1101, true}, mainkey::Stimulus},
        {Qt::Key_P, {PanelClass::CDlgStimulus, 1103, true}, mainkey::Stimulus},
        {Qt::Key_E, {PanelClass::CDlgStimulus, 1102, true}, mainkey::Stimulus},
        {Qt::Key_N, {PanelClass::CDlgStimulus, 1082, true}, mainkey::Stimulus},
        {Qt::Key_S, {PanelClass::CDlgScale, 1136, true}, mainkey::Scale},
        {Qt::Key_F7, {PanelClass::CDlgSweepSetup_Power, 1124, true}, mainkey::Stimulus},
        {Qt::Key_B, {PanelClass::CDlgMeasurement, kNoKey, false}, mainkey::Measurement},
        {Qt::Key_D, {PanelClass::CDlgDisplay, kNoKey, false}, mainkey::Display},
        {Qt::Key_F, {PanelClass::CDlgFormat, kNoKey, false}, mainkey::Format},
        {Qt::Key_W, {PanelClass::CDlgSweepSetup, kNoKey, false}, mainkey::SweepSetup},
        {Qt::Key_Z, {PanelClass::CDlgTrigger, kNoKey, false}, mainkey::SweepSetup},
        {Qt::Key_3, {PanelClass::CDlgSystem, kNoKey, false}, mainkey::System},
        {Qt::Key_6, {PanelClass::CDlgSystem, kNoKey, false}, mainkey::System},
        {Qt::Key_F8, {PanelClass::CDlgSystem, kNoKey, false}, mainkey::System},
        {Qt::Key_R, {PanelClass::CDlgMarkers, 1145, true}, mainkey::Markers},
        // The marker R placed is there: nothing to enter.
        {Qt::Key_BracketRight, {PanelClass::CDlgMarkerSearch, kNoKey, false}, mainkey::Analysis},
        {Qt::Key_4, {PanelClass::CDlgSave, 1051, false}, mainkey::SaveRecall},
        {Qt::Key_5, {PanelClass::CDlgSave, 1052, false}, mainkey::SaveRecall},
        {Qt::Key_F9, {PanelClass::CDlgSave, 1051, false}, mainkey::SaveRecall},
        {Qt::Key_F12, {PanelClass::CDlgSave, 1052, false}, mainkey::SaveRecall},
        {Qt::Key_C, {PanelClass::CDlgCalibration, kNoKey, false}, mainkey::Calibration},
        {Qt::Key_A, {PanelClass::CDlgAverage, 1026, true}, mainkey::Average},
        {Qt::Key_Equal, {PanelClass::CDlgAnalysis, kNoKey, false}, mainkey::Analysis},
    };
    for (const auto& row : rows)
    {
        Reset();
        const std::string what = "key " + QKeySequence(row.key).toString().toStdString();
        Key(row.key);
        QApplication::processEvents(); // a new marker's value entry opens queued
        Check(row.want, what);
        // The main menu object is read while another page may be showing, so its selection has to
        // follow the shortcut even when it is out of sight.
        EXPECT_EQ(MainMenu().GetCurSel(), row.mainKey) << what;
    }
}

TEST_F(CommandsTest, MaximizeShortcutsToggleAndKeepThePage)
{
    m_dlg.SetChannelCount(2);
    m_dlg.ArrangeChannels();
    CChannel& channel = *m_dlg.GetChannel(0);
    channel.SetTraceCount(2);
    Reset();
    const int trace = channel.IsMaximizeTrace();
    Key(Qt::Key_J);
    EXPECT_NE(channel.IsMaximizeTrace(), trace);
    const int maximized = m_dlg.MaximizeChannelRef();
    Key(Qt::Key_I);
    EXPECT_NE(m_dlg.MaximizeChannelRef(), maximized);
    Check({PanelClass::None, kNoKey, false}, "I and J");
}

// Every row of the shortcut table has its page, and a letter without a row
// changes nothing, not even the main menu's selection.
TEST_F(CommandsTest, EveryShortcutHasItsPageAndOtherLettersDoNothing)
{
    for (const ShortcutAction& s : ShortcutTable())
    {
        // Rows without a page are skipped, as there is no panel to look up for them.
        if (s.page != PanelId::None)
        {
            EXPECT_NE(SoftKeyHost().Panel(s.page), nullptr) << s.code;
        }
    }
    // Confirms that L has no row, which the key press below depends on. If L is ever given a
    // shortcut, pick another free letter for both places.
    EXPECT_EQ(FindShortcut('L'), nullptr);
    Reset();
    // Puts the selection at a known position, since a shortcut with a row would move it to its own
    // main key.
    MainMenu().SetCurSel(0);
    Key(Qt::Key_L);
    Check({PanelClass::None, kNoKey, false}, "key L");
    EXPECT_EQ(MainMenu().GetCurSel(), 0);
}

TEST_F(CommandsTest, StatusLineLabelsActivateTheirChannelAndOpenTheirEntry)
{
    m_dlg.SetChannelCount(2);
    m_dlg.ArrangeChannels();
    // The window of the second channel has to be laid out and visible before its labels can be
    // clicked at their centres.
    Pump();
    CChannelWnd& second = *m_dlg.GetChannelWindow(1);
    ASSERT_TRUE(second.isVisible());
    const struct
    {
        int label; // 0 start, 1 points, 2 IF bandwidth, 3 power, 4 stop
        Expected want;
    } rows[] = {
        {0, {PanelClass::CDlgStimulus, 1101, true}},
        {4, {PanelClass::CDlgStimulus, 1103, true}},
        {1, {PanelClass::CDlgSweepSetup, 1122, true}},
        {3, {PanelClass::CDlgSweepSetup_Power, 1124, true}},
        {2, {PanelClass::CDlgAverage, 1026, true}},
    };
    for (const auto& row : rows)
    {
        const std::string what = "label " + second.GetStatusLabel(row.label);
        SCOPED_TRACE(what);
        Reset();
        // Makes the other channel active again, because the previous row left channel 1 active and
        // the click would then have no channel to switch.
        m_dlg.SetActiveChannelTrace(0, 0);
        ASSERT_EQ(m_dlg.GetActiveChannel(), 0);
        CMyHyperLink* label = second.StatusLabel(row.label);
        ASSERT_NE(label, nullptr);
        Click(label, label->rect().center());
        // Checked directly after the click and before the wait below: the channel changes at once,
        // while the entry may open later.
        EXPECT_EQ(m_dlg.GetActiveChannel(), 1) << "the label's channel becomes active first";
        // Keeps the event loop running until the bar appears or the wait times out. Check does not
        // wait itself, so it would otherwise look too early.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Bar().isVisible(); }));
        Check(row.want, what);
    }
    // On the active channel a label opens at once.
    Reset();
    m_dlg.SetActiveChannelTrace(1, 0);
    Click(second.StatusLabel(2), second.StatusLabel(2)->rect().center());
    Check({PanelClass::CDlgAverage, 1026, true}, "IF bandwidth label of the active channel");
    Type("1000");
    Key(Qt::Key_Return);
    EXPECT_EQ(m_dlg.GetChannel(1)->GetIfBandwidth(), 1e3) << "the entry sets the label's channel";
    Reset();
    Click(second.StatusLabel(0), second.StatusLabel(0)->rect().center());
    Check({PanelClass::CDlgStimulus, 1101, true}, "start label of the active channel");
    // The entry opened from channel 2's label sets channel 2.
    Reset();
    m_dlg.SetActiveChannelTrace(0, 0);
    Click(second.StatusLabel(1), second.StatusLabel(1)->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bar().isVisible(); }));
    Type("31");
    Key(Qt::Key_Return);
    EXPECT_EQ(m_dlg.GetChannel(1)->GetPoints(), 31);
    // Channel 0 was active at the moment of the click, so this shows that the value did not go to
    // the channel active before it.
    EXPECT_NE(m_dlg.GetChannel(0)->GetPoints(), 31);

    // In a segment or power sweep a label only makes its channel active.
    for (int sweep : {3, 4})
    {
        Reset();
        // The sweep type is set on the channel that owns the label, not on the one active before
        // the click.
        m_dlg.GetChannel(1)->SetSweepType(sweep);
        m_dlg.SetActiveChannelTrace(0, 0);
        Click(second.StatusLabel(0), second.StatusLabel(0)->rect().center());
        EXPECT_EQ(m_dlg.GetActiveChannel(), 1) << sweep;
        // The second click finds the channel already active, the case in which a label otherwise
        // opens its entry at once. Here the main menu must stay and the bar remain closed.
        Click(second.StatusLabel(0), second.StatusLabel(0)->rect().center());
        Check({PanelClass::None, kNoKey, false}, "sweep type " + std::to_string(sweep));
    }
}

// An open drop-down of the menu bar takes the keys as every desktop menu
// does: the arrows walk its items, Esc closes it, and the soft keys behind
// it keep their selection and page.
TEST_F(CommandsTest, AnOpenMenuTakesTheArrowsAndEscBeforeTheSoftKeys)
{
    Reset();
    // A page below the main menu, where Esc would step back.
    m_dlg.ShowSoftkeyPanel(PanelClass::CDlgStimulus);
    CBaseDlg* page = Page();
    ASSERT_EQ(static_cast<QWidget*>(page), m_dlg.Panel(PanelClass::CDlgStimulus));
    const int selected = SelectedKey();
    QMenuBar* bar = m_dlg.menuBar();
    // A drop-down with two items to walk between (the rules decide which).
    QMenu* menu = nullptr;
    for (int d = 0; !menu && m_dlg.DropDown(d); ++d)
    {
        // The rules have to run first, or the enabled states counted below would be those of an
        // earlier opening.
        m_dlg.OnInitMenuPopup(d);
        int enabled = 0;
        // A separator is an action too and is enabled by default, so it is left out of the count.
        for (QAction* a : m_dlg.DropDown(d)->actions())
            enabled += a->isEnabled() && !a->isSeparator();
        if (enabled >= 2)
            menu = m_dlg.DropDown(d);
    }
    ASSERT_NE(menu, nullptr);
    // Clicks the title's place in the menu bar, so that the drop-down opens by mouse and becomes a
    // real popup instead of being shown by a call.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // Taken after the menu is visible, since a widget may have no window handle before it is
    // shown. The keys below go to this popup and not to the main window.
    QWindow* popup = menu->windowHandle();
    ASSERT_NE(popup, nullptr);
    QAction* first = menu->activeAction();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    // The item active on opening may be null, so this check and the next belong together: there
    // must be an active item, and it must be a different one from before.
    EXPECT_NE(menu->activeAction(), nullptr);
    EXPECT_NE(menu->activeAction(), first) << "the arrows walk the menu";
    EXPECT_EQ(Page(), page);
    EXPECT_EQ(SelectedKey(), selected) << "the soft keys behind the menu stay where they were";
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); })) << "Esc closes the menu";
    EXPECT_EQ(Page(), page) << "Esc in the menu is no Back of the soft keys";
    EXPECT_EQ(SelectedKey(), selected);
}
