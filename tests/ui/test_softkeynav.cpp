#include "ui/softkeynav.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "examplepage.h"
#include "platform/messagebox.h"
#include "ui/dlginput.h"
#include "ui/dlgmainmenu.h"
#include "ui/help.h"
#include "ui/keytablepage.h"
#include "ui/numspinctrl.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"
#include "uitest.h"

namespace
{

// A Stimulus page: Start opens the entry bar for value kind 0.
class CDlgTestStimulus : public CBaseDlg
{
  public:
    CDlgTestStimulus()
    {
        BindTitleKey(m_title, 1194, [this] { SoftKeyHost().ShowMenuPanel(GetParentPanel()); });
        m_title.SetCaption("Stimulus");
        BindKey(m_start, 1101, 8, [this] { OnStart(); });
        m_start.SetCaption("Start");
        BindKey(m_stop, 1103, 8, [this] { ++stopPresses; });
        m_stop.SetCaption("Stop");
        BindKey(m_sub, 1105, 5,
                [this]
                {
                    if (sub)
                        SoftKeyHost().ShowMenuPanel(sub);
                });
        m_sub.SetCaption("More >");
    }

    void OnStart()
    {
        CSoftKeyHost& host = SoftKeyHost();
        host.ShowInputBar("Start");
        CDlgInput* bar = host.InputBar();
        bar->SetTargetKey(&m_start, 0);
        bar->SetRange(1e6, 8.5e9, 1, 5);
        bar->SetValue(start);
    }

    double start = 300e3 * 10;
    int stopPresses = 0;
    CBaseDlg* sub = nullptr;
    CSkinBtn m_title, m_start, m_stop, m_sub;
};

// A page whose keys grey themselves: Add takes up to three items, Remove and
// Remove All are there while one is left; More pages the column in a short
// panel.
class CDlgTestItems : public CKeyTablePage
{
  public:
    static constexpr int kMaxItems = 3;
    enum Row
    {
        kAdd,
        kRemove,
        kSeparator,
        kRemoveAll,
        kMore,
    };

    CDlgTestItems()
    {
        SetKeyTable({
            BackRow("Items", std::vector<BackPage>{Back::Parent}),
            KeyRow::Action(2101, "Add", KeyStyle::Command, [this] { Change(items + 1); })
                .Enabled([this] { return items < kMaxItems; }),
            KeyRow::Action(2102, "Remove", KeyStyle::Command, [this] { Change(items - 1); })
                .Enabled([this] { return items > 0; }),
            KeyRow::Separator(2103),
            KeyRow::Action(2104, "Remove All", KeyStyle::Command, [this] { Change(0); })
                .Enabled([this] { return items > 0; }),
            KeyRow::Action(2105, "More", KeyStyle::Command, [this] { ++morePresses; }),
        });
    }

    void Change(int n)
    {
        items = n;
        RefreshKeys();
    }

    int items = 0;
    int morePresses = 0;
};

// A page whose keys wait until it is ready.
class CDlgTestWaiting : public CKeyTablePage
{
  public:
    CDlgTestWaiting()
    {
        SetKeyTable({
            BackRow("Waiting", std::vector<BackPage>{Back::Parent}),
            KeyRow::Action(2201, "Start", KeyStyle::Command, [this] { ++startPresses; })
                .Enabled([this] { return ready; }),
            KeyRow::Action(2202, "Stop", KeyStyle::Command, [] {}).Enabled([this] { return ready; }),
        });
    }

    bool ready = false;
    int startPresses = 0;
};

class NavTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host.Add(&menu, PanelId::MainMenu, true);
        host.Add(&stimulus, PanelId::Stimulus);
        host.Add(&sub, PanelId::None);
        host.Add(&format, PanelId::Format);
        host.Add(&system, PanelId::System);
        host.Add(&items, PanelId::None);
        items.SetParentPanel(&menu);
        stimulus.SetParentPanel(&menu);
        format.SetParentPanel(&menu);
        system.SetParentPanel(&menu);
        sub.SetParentPanel(&stimulus);
        stimulus.sub = &sub;
        bar.setParent(&host.window);
        bar.setGeometry(0, 0, 848, 52);
        bar.hide();
        host.SetInputBar(&bar);
        SetValueKindSetter(0, [this](double v) { starts.push_back(v); });
        host.window.show();
        host.window.activateWindow();
        (void)QTest::qWaitForWindowActive(&host.window);
    }
    void TearDown() override { SetValueKindSetter(0, {}); }

    // A key as the keyboard delivers it: to the widget with the focus.
    void Key(int qtKey, const QString& text = {})
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = nav().GetActivePanel();
        ASSERT_NE(target, nullptr);
        PressKey(target, qtKey, Qt::NoModifier, text);
    }
    static CSoftKeyNav& nav() { return CSoftKeyNav::Instance(); }
    // A page under the main menu in a panel too short for all its keys,
    // shown: its keys come in column pages.
    void ShowInShortPanel(CDlgExample& page)
    {
        host.Add(&page, PanelId::None);
        page.SetParentPanel(&menu);
        page.resize(152, 457);
        host.ShowMenuPanel(&page);
    }

    TestHost host;
    CDlgMainMenu menu;
    CDlgTestStimulus stimulus;
    CDlgExample sub{{5, 5, 14, 5}};
    CDlgExample format;
    CDlgExample system;
    CDlgTestItems items;
    CDlgInput bar;
    std::vector<double> starts;
};

TEST_F(NavTest, TypingAStartFrequencyWithTheGigaKey)
{
    ASSERT_EQ(nav().GetActivePanel(), &menu);
    EXPECT_EQ(menu.GetCurSel(), 0);
    // Down to Stimulus: keys 1-5, the separator skipped, 7.
    for (int i = 0; i < 6; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(menu.GetCurSel(), mainkey::Stimulus);
    EXPECT_EQ(QApplication::focusWidget(), &menu.Key(mainkey::Stimulus));
    Key(Qt::Key_Return);
    ASSERT_EQ(nav().GetActivePanel(), &stimulus);
    EXPECT_TRUE(menu.isHidden());
    EXPECT_EQ(stimulus.GetCurSel(), 0);

    Key(Qt::Key_Return); // Start
    ASSERT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.GetTitle(), "Start");
    EXPECT_EQ(bar.GetEditText(), "3M");
    EXPECT_EQ(g_ValueKind, 0);
    EXPECT_EQ(QApplication::focusWidget(), &bar.Edit());
    Key(Qt::Key_1, "1");
    Key(Qt::Key_Period, ".");
    Key(Qt::Key_5, "5");
    EXPECT_EQ(bar.GetEditText(), "1.5"); // the first digit replaced the selected text
    EXPECT_TRUE(starts.empty());
    Key(Qt::Key_G, "g");
    EXPECT_EQ(starts, (std::vector<double>{1.5e9}));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.GetEditText(), "1.5G");
    // The selection is back on the Start key.
    EXPECT_EQ(stimulus.GetCurSel(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &stimulus.m_start);
}

TEST_F(NavTest, DigitsAndPointBuildTheNumber)
{
    stimulus.show();
    menu.hide();
    stimulus.OnStart();
    Key(Qt::Key_Backspace);
    EXPECT_EQ(bar.GetEditText(), "");
    Key(Qt::Key_2, "2");
    Key(Qt::Key_Period, ".");
    Key(Qt::Key_2, "2");
    Key(Qt::Key_5, "5");
    EXPECT_EQ(bar.GetEditText(), "2.25");
    Key(Qt::Key_M, "m");
    EXPECT_EQ(starts, (std::vector<double>{2.25e6}));
}

TEST_F(NavTest, KnobStepsApplyAtOnceAndKeepTheBarOpen)
{
    stimulus.show();
    menu.hide();
    stimulus.OnStart();
    // The front-panel poll steps the small-step spin: count 2 for a fast turn.
    bar.SmallSpin().StepValue(1, 2);
    bar.SmallSpin().StepValue(-1, 1);
    EXPECT_EQ(starts, (std::vector<double>{3e6 + 2, 3e6 + 1}));
    EXPECT_EQ(bar.GetEditText(), "3.000001M");
    EXPECT_FALSE(bar.isHidden());
    // Outside value entry the knob moves the selection (Down and Up).
    Key(Qt::Key_Escape);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(starts.size() == 2); // Esc applies nothing
    nav().DispatchKey(vk::Down);
    EXPECT_EQ(stimulus.GetCurSel(), 1);
    nav().DispatchKey(vk::Up);
    EXPECT_EQ(stimulus.GetCurSel(), 0);
}

TEST_F(NavTest, EscAndTitleKeysGoBack)
{
    menu.SetCurSel(mainkey::Stimulus);
    menu.ClickItem(mainkey::Stimulus);
    ASSERT_EQ(nav().GetActivePanel(), &stimulus);
    stimulus.SetCurSel(2);
    Key(Qt::Key_Return); // More > opens the sub-page
    ASSERT_EQ(nav().GetActivePanel(), &sub);
    Key(Qt::Key_Escape);
    EXPECT_EQ(nav().GetActivePanel(), &stimulus);
    EXPECT_EQ(stimulus.GetCurSel(), 2); // the key that opened it
    Key(Qt::Key_Left);
    EXPECT_EQ(nav().GetActivePanel(), &menu);
    EXPECT_EQ(menu.GetCurSel(), mainkey::Stimulus);
    Key(Qt::Key_Escape); // the main menu has no parent
    EXPECT_EQ(nav().GetActivePanel(), &menu);
}

TEST_F(NavTest, ArrowsStopAtTheEndsAndPageTheMainMenu)
{
    menu.resize(152, 600); // two pages: keys 0-9 and 4-14
    ASSERT_EQ(menu.GetPageCount(), 2);
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(menu.GetCurSel(), mainkey::System);
    EXPECT_EQ(menu.GetCurPage(), 1);
    EXPECT_FALSE(menu.Key(mainkey::System).isHidden());
    for (int i = 0; i < 2; ++i)
        Key(Qt::Key_Up);
    EXPECT_EQ(menu.GetCurSel(), mainkey::Analysis); // the separator skipped
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Up);
    EXPECT_EQ(menu.GetCurSel(), 0);
    EXPECT_EQ(menu.GetCurPage(), 0);
    EXPECT_FALSE(menu.Key(0).isHidden());

    // The title key on the second page returns to Measurement.
    menu.SetPage(1);
    menu.SetCurSel(13);
    menu.TitleKey().click();
    EXPECT_EQ(menu.GetCurPage(), 0);
    EXPECT_EQ(menu.GetCurSel(), 0);
}

TEST_F(NavTest, EnterSkipsSeparatorsAndDisabledKeys)
{
    menu.ClickItem(mainkey::Stimulus);
    stimulus.ClickItem(2);
    ASSERT_EQ(nav().GetActivePanel(), &sub);
    sub.SetCurSel(2); // the separator
    nav().PressCurrentKey();
    sub.Key(1).setEnabled(false);
    sub.SetCurSel(1);
    nav().PressCurrentKey();
    EXPECT_TRUE(sub.pressed.empty());
    // Down from key 0 skips the disabled key and the separator.
    sub.SetCurSel(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(sub.GetCurSel(), 3);
    Key(Qt::Key_Down);
    EXPECT_EQ(sub.GetCurSel(), 3);
    Key(Qt::Key_Right); // opens nothing: style 5 keys open menus
    EXPECT_EQ(sub.pressed, (std::vector<int>{3}));
}

TEST_F(NavTest, AKeyThatGreysMovesTheCurrentKeyAndTheHighlightToTheNextUsableKey)
{
    using R = CDlgTestItems;
    host.ShowMenuPanel(&items);
    ASSERT_EQ(nav().GetActivePanel(), &items);
    // Where Enter and the arrows act and where the highlight is: always the same key.
    auto current = [this]
    {
        EXPECT_EQ(QApplication::focusWidget(), items.GetItem(items.GetCurSel()));
        return items.GetCurSel();
    };
    ASSERT_EQ(current(), R::kAdd);
    // The third Add greys Add itself: the cursor goes on to Remove, the next usable key.
    for (int i = 0; i < R::kMaxItems; ++i)
        Key(Qt::Key_Return);
    EXPECT_EQ(items.items, R::kMaxItems);
    EXPECT_FALSE(items.Key(R::kAdd).isEnabled());
    EXPECT_EQ(current(), R::kRemove);
    Key(Qt::Key_Return);
    EXPECT_EQ(items.items, R::kMaxItems - 1);
    EXPECT_EQ(current(), R::kRemove);
    // Remove All greys both removing keys; the cursor passes over the separator to More.
    Key(Qt::Key_Down);
    ASSERT_EQ(current(), R::kRemoveAll);
    Key(Qt::Key_Return);
    EXPECT_EQ(items.items, 0);
    EXPECT_EQ(current(), R::kMore);
    Key(Qt::Key_Return);
    EXPECT_EQ(items.morePresses, 1);
    // Up from More skips the greyed keys back to Add.
    Key(Qt::Key_Up);
    EXPECT_EQ(current(), R::kAdd);
    // One Add, then Remove: Remove greys itself and Remove All with it, and
    // the cursor goes on to More.
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    ASSERT_EQ(current(), R::kRemove);
    Key(Qt::Key_Return);
    EXPECT_EQ(items.items, 0);
    EXPECT_EQ(current(), R::kMore);
}

TEST_F(NavTest, APageShownWithItsCurrentKeyGreyedStartsFromItsFirstUsableKey)
{
    // Remove All is current when the page is left with an item; shown again
    // with none, its refresh greys Remove All, and the page's show takes the
    // first usable key from the top, Add, not More after it.
    using R = CDlgTestItems;
    items.items = 1;
    host.ShowMenuPanel(&items);
    items.SetCurSel(R::kRemoveAll);
    items.SetFocusItem(R::kRemoveAll);
    items.hide();
    items.items = 0;
    host.ShowMenuPanel(&items);
    EXPECT_FALSE(items.Key(R::kRemoveAll).isEnabled());
    EXPECT_EQ(items.GetCurSel(), R::kAdd);
    EXPECT_EQ(QApplication::focusWidget(), &items.Key(R::kAdd));
}

TEST_F(NavTest, AGreyedLastKeyGivesTheCursorToTheKeyBefore)
{
    // Keys 0 to 3 of a page; the page greys key 3 while it is current: none
    // follows, so key 1 before it (key 2 is a separator) takes the cursor.
    CDlgExample page{{5, 5, 14, 5}};
    host.Add(&page, PanelId::None);
    page.SetParentPanel(&menu);
    host.ShowMenuPanel(&page);
    page.SetCurSel(3);
    page.SetFocusItem(3);
    ASSERT_EQ(QApplication::focusWidget(), &page.Key(3));
    page.Key(3).setEnabled(false);
    EXPECT_EQ(page.GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(1));
    // A key greyed that is not current leaves the cursor where it is.
    page.Key(0).setEnabled(false);
    EXPECT_EQ(page.GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(1));
    // The last usable key greyed: nothing to move to, Enter presses nothing.
    page.Key(1).setEnabled(false);
    EXPECT_EQ(page.GetCurSel(), 1);
    nav().PressCurrentKey();
    EXPECT_TRUE(page.pressed.empty());
}

TEST_F(NavTest, AGreyedKeyGivesTheCursorToAKeyOnTheNextColumnPage)
{
    // Ten keys in a short panel: pages 0-5 and 4-9. Keys 6 and 7 greyed,
    // then the current key 5, the last of page 0: key 8 of page 1 follows.
    CDlgExample page{std::vector<int>(10, 5)};
    ShowInShortPanel(page);
    ASSERT_EQ(page.GetPageCount(), 2);
    page.Key(6).setEnabled(false);
    page.Key(7).setEnabled(false);
    page.SetCurSel(5);
    page.SetFocusItem(5);
    ASSERT_EQ(page.GetCurPage(), 0);
    page.Key(5).setEnabled(false);
    EXPECT_EQ(page.GetCurSel(), 8);
    EXPECT_EQ(page.GetCurPage(), 1);
    EXPECT_TRUE(page.Key(8).isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(8));
}

TEST_F(NavTest, TurningAColumnPageSkipsItsGreyedKeys)
{
    // Fourteen keys in a short panel: pages 0-5, 6-10 and 11-13. The first
    // key of the middle page and its last are greyed.
    CDlgExample page{std::vector<int>(14, 5)};
    ShowInShortPanel(page);
    ASSERT_EQ(page.GetPageCount(), 3);
    int first = -1;
    int last = -1;
    page.GetPageRange(1, first, last);
    ASSERT_EQ(first, 6);
    ASSERT_EQ(last, 10);
    page.Key(first).setEnabled(false);
    page.Key(last).setEnabled(false);
    std::vector<int> path;
    for (int i = 0; i < 10; ++i)
    {
        Key(Qt::Key_Down);
        path.push_back(page.GetCurSel());
    }
    // Down on key 5 turns to the middle page and goes on to its key 7; Down
    // on key 9 goes to 11 on the last page.
    EXPECT_EQ(path, (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 11, 12}));
    EXPECT_EQ(page.GetCurPage(), 2);
    path.clear();
    for (int i = 0; i < 3; ++i)
    {
        Key(Qt::Key_Up);
        path.push_back(page.GetCurSel());
    }
    // Up on key 11, the last page's first, turns back to key 9.
    EXPECT_EQ(path, (std::vector<int>{11, 9, 8}));
    EXPECT_EQ(page.GetCurPage(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(8));
    Key(Qt::Key_Return);
    EXPECT_EQ(page.pressed, (std::vector<int>{8}));
    host.RemovePanel(&page);
}

TEST_F(NavTest, APageShownWithNoUsableKeyTakesTheFirstKeyThatWorksLater)
{
    // Both keys wait for the page to be ready; shown before, the page has
    // no current key. Ready, its refresh makes Start current and highlighted.
    CDlgTestWaiting page;
    bool& ready = page.ready;
    const int& presses = page.startPresses;
    host.Add(&page, PanelId::None);
    page.SetParentPanel(&menu);
    host.ShowMenuPanel(&page);
    ASSERT_EQ(nav().GetActivePanel(), &page);
    ASSERT_EQ(page.GetCurSel(), -1);
    ready = true;
    page.RefreshKeys();
    EXPECT_EQ(page.GetCurSel(), 0);
    EXPECT_EQ(QApplication::focusWidget(), page.GetItem(0));
    Key(Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    host.RemovePanel(&page);
}

TEST_F(NavTest, AKeyGreyedWhileTheEntryBarHasTheFocusLeavesTheFocusThere)
{
    menu.ClickItem(mainkey::Stimulus);
    ASSERT_EQ(nav().GetActivePanel(), &stimulus);
    stimulus.ClickItem(0); // Start opens the entry bar
    ASSERT_FALSE(bar.isHidden());
    QWidget* entry = QApplication::focusWidget();
    ASSERT_TRUE(entry && bar.isAncestorOf(entry));
    stimulus.m_start.setEnabled(false);
    EXPECT_EQ(stimulus.GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), entry);
}

TEST_F(NavTest, HiddenColumnIgnoresArrowsButLettersBringItBack)
{
    Key(Qt::Key_ScrollLock);
    EXPECT_EQ(g_SoftkeyColumnWidth, 0);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(menu.GetCurSel(), 0);
    EXPECT_EQ(nav().GetActivePanel(), &menu);

    nav().DispatchKey('F');
    EXPECT_EQ(nav().GetActivePanel(), &format);
    EXPECT_EQ(menu.GetCurSel(), mainkey::Format);
    EXPECT_EQ(g_SoftkeyColumnWidth, 152);

    nav().DispatchKey(vk::Scroll);
    nav().DispatchKey(vk::Scroll);
    EXPECT_EQ(g_SoftkeyColumnWidth, 152);
}

TEST_F(NavTest, ShortcutTableOpensPagesAndHighlightsMainKeys)
{
    struct Case
    {
        int code;
        CBaseDlg* page;
        int mainKey;
    };
    const Case cases[] = {
        {'T', &stimulus, mainkey::Stimulus},
        {117, &stimulus, mainkey::Stimulus},
        {'F', &format, mainkey::Format},
    };
    for (const Case& c : cases)
    {
        nav().DispatchKey(c.code);
        EXPECT_EQ(nav().GetActivePanel(), c.page) << c.code;
        EXPECT_EQ(menu.GetCurSel(), c.mainKey) << c.code;
    }
    // A key without a row changes nothing.
    for (int code : {int('L'), int('K')})
    {
        EXPECT_EQ(FindShortcut(code), nullptr) << code;
        nav().DispatchKey(code);
        EXPECT_EQ(nav().GetActivePanel(), &format) << code;
        EXPECT_EQ(menu.GetCurSel(), mainkey::Format) << code;
    }

    const ShortcutAction* z = FindShortcut('Z');
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->page, PanelId::Trigger);
    EXPECT_EQ(z->mainKey, mainkey::SweepSetup);
    EXPECT_EQ(FindShortcut(118)->mainKey, mainkey::Stimulus);
    EXPECT_EQ(FindShortcut('B')->mainKey, mainkey::Measurement);
    // 3, 6 and F8 show the System page; F11 presses its Preset key.
    for (int code : {int('3'), int('6'), 119, 122})
    {
        ASSERT_NE(FindShortcut(code), nullptr) << code;
        EXPECT_EQ(FindShortcut(code)->page, PanelId::System) << code;
        EXPECT_EQ(FindShortcut(code)->mainKey, mainkey::System) << code;
    }
    EXPECT_EQ(FindShortcut(122)->key, 1035);
    EXPECT_EQ(FindShortcut('H'), nullptr);
}

// I and J run the maximise actions the Display page registers and keep the page.
// 4 and 5 make the Save page's first and second keys current, also when
// the page is in sight already, and the highlight goes with them; a greyed
// key stays out.
TEST_F(NavTest, SaveAndRecallShortcutsSelectTheirKeyOnAPageInSight)
{
    CDlgExample save{{5, 5, 5}};
    host.Add(&save, PanelId::SaveRecall);
    save.SetParentPanel(&menu);
    host.ShowMenuPanel(&save);
    save.SetCurSel(2);
    save.SetFocusItem(2);
    nav().DispatchKey('5');
    EXPECT_EQ(nav().GetActivePanel(), &save);
    EXPECT_EQ(save.GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &save.Key(1));
    EXPECT_EQ(menu.GetCurSel(), mainkey::SaveRecall);
    save.Key(0).setEnabled(false);
    nav().DispatchKey('4');
    EXPECT_EQ(save.GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &save.Key(1));
    Key(Qt::Key_Return);
    EXPECT_EQ(save.pressed, (std::vector<int>{1}));
}

TEST_F(NavTest, MaximizeShortcutsRunTheRegisteredActions)
{
    int channel = 0;
    int trace = 0;
    host.SetPageAction(PageAction::MaximizeChannel, [&] { ++channel; });
    host.SetPageAction(PageAction::MaximizeTrace, [&] { ++trace; });
    nav().DispatchKey('F');
    nav().DispatchKey('I');
    nav().DispatchKey('J');
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(trace, 1);
    EXPECT_EQ(nav().GetActivePanel(), &format);
}

// The keys that switch or enlarge a channel or trace end an open entry
// unapplied before they act: the number typed was meant for the channel or
// trace the entry was opened on. A key that opens a menu confirms it.
TEST_F(NavTest, ChannelAndTraceKeysEndAnOpenEntryUnapplied)
{
    struct Case
    {
        int code;
        PageAction action;
    };
    const Case cases[] = {
        {'I', PageAction::MaximizeChannel}, {'J', PageAction::MaximizeTrace},
        {'O', PageAction::PreviousChannel}, {'Q', PageAction::NextChannel},
        {'X', PageAction::PreviousTrace},   {'Y', PageAction::NextTrace},
    };
    stimulus.show();
    menu.hide();
    for (const Case& c : cases)
    {
        int runs = 0;
        bool barOpenWhenRun = true;
        host.SetPageAction(c.action,
                           [&]
                           {
                               ++runs;
                               barOpenWhenRun = !bar.isHidden();
                           });
        stimulus.OnStart();
        ASSERT_FALSE(bar.isHidden());
        Key(Qt::Key_2, "2");
        EXPECT_EQ(bar.GetEditText(), "2");
        nav().DispatchKey(c.code);
        EXPECT_EQ(runs, 1) << char(c.code);
        EXPECT_FALSE(barOpenWhenRun) << char(c.code);
        EXPECT_TRUE(bar.isHidden()) << char(c.code);
        // Enter afterwards is the soft key's, not the entry's.
        EXPECT_TRUE(starts.empty()) << char(c.code);
        host.SetPageAction(c.action, {});
    }
    stimulus.OnStart();
    for (char d : std::string("4500000"))
        Key(Qt::Key_0 + (d - '0'), QString(QChar(d)));
    nav().DispatchKey('F');
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(starts, (std::vector<double>{4.5e6}));
    EXPECT_EQ(nav().GetActivePanel(), &format);
}

// An Average page whose IF Bandwidth key greys itself (as in a segment sweep).
class CDlgTestAverage : public CKeyTablePage
{
  public:
    CDlgTestAverage()
    {
        SetKeyTable({
            BackRow("Average", std::vector<BackPage>{Back::Parent}),
            KeyRow::Entry(ControlId::IFBandwidth, "IF Bandwidth", ValueKind::IfBandwidth,
                          [this]
                          {
                              CSoftKeyHost& host = SoftKeyHost();
                              host.ShowInputBar("IF Bandwidth");
                              host.InputBar()->SetTargetKey(&Key(0), int(ValueKind::IfBandwidth));
                              host.InputBar()->SetRange(10, 1e6, 1, 10);
                              host.InputBar()->SetValue(70e3);
                          })
                .Enabled([this] { return ifEnabled; }),
        });
    }
    bool ifEnabled = true;
};

// A shortcut that opens an entry replaces the open one; when its key is
// greyed and nothing replaces it, the open entry is confirmed as on any
// other menu, not left open over the new page.
TEST_F(NavTest, AnEntryShortcutWhoseKeyIsGreyedConfirmsTheOpenEntry)
{
    CDlgTestAverage average;
    host.Add(&average, PanelId::Average);
    average.SetParentPanel(&menu);
    stimulus.show();
    menu.hide();
    auto typeStart = [this]
    {
        stimulus.OnStart();
        for (char d : std::string("4500000"))
            Key(Qt::Key_0 + (d - '0'), QString(QChar(d)));
    };

    typeStart();
    nav().DispatchKey('A');
    ASSERT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.GetTitle(), "IF Bandwidth");
    EXPECT_EQ(bar.GetEditText(), "70k");
    EXPECT_TRUE(starts.empty());
    bar.CloseBar();

    average.ifEnabled = false;
    host.ShowMenuPanel(&stimulus);
    typeStart();
    nav().DispatchKey('A');
    EXPECT_EQ(nav().GetActivePanel(), &average);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(starts, (std::vector<double>{4.5e6}));
    EXPECT_EQ(menu.GetCurSel(), mainkey::Average);
}

TEST_F(NavTest, HelpKeyAndEnterCloseTheAboutBox)
{
    nav().DispatchKey('H');
    EXPECT_EQ(host.helpBoxRuns, 1);
    CHelp help;
    help.show();
    EXPECT_TRUE(IsHelpBoxOpen());
    nav().DispatchKey('H'); // one Help box at a time
    EXPECT_EQ(host.helpBoxRuns, 1);
    menu.SetCurSel(1);
    nav().DispatchKey(vk::Return); // closes the box, presses nothing
    EXPECT_FALSE(help.isVisible());
    EXPECT_EQ(nav().GetActivePanel(), &menu);
}

TEST_F(NavTest, DownWithoutAPanelSaysError)
{
    std::string text;
    auto old = platform::SetMessageBoxHandler(
        [&](const std::string& t, const std::string&, unsigned)
        {
            text = t;
            return platform::kIdOk;
        });
    menu.hide();
    nav().SelectNextKey();
    EXPECT_EQ(text, "Error");
    platform::SetMessageBoxHandler(old);
}

// Every way back to a page's keys (a title key's return to its parent, the
// entry bar or a text entry closing) lands on a key that works: a key greyed
// or hidden meanwhile is passed over, and Enter presses the key that shows
// the highlight.
TEST_F(NavTest, ReturningToAPageNeverSelectsAGreyedOrHiddenKey)
{
    constexpr int kFirstKeyId = 2000; // CDlgExample numbers its keys from here
    enum class Way
    {
        ReturnToHiddenPage, // ShowPageAndFocus on a page out of sight
        ReturnToShownPage,  // ShowPageAndFocus on the page in sight
        EntryCloses,        // CSoftKeyNav::SelectCurrent
    };
    const struct
    {
        const char* what;
        Way way;
        int greyed;  // key greyed (-1: none)
        int hidden;  // key the page hides (-1: none)
        int asked;   // key asked for by the return
        int current; // key current afterwards, and pressed by Enter
    } cases[] = {
        {"return to a greyed key", Way::ReturnToHiddenPage, 1, -1, 1, 0},
        {"return to a hidden key", Way::ReturnToHiddenPage, -1, 3, 3, 0},
        {"return to a usable key", Way::ReturnToHiddenPage, 1, -1, 3, 3},
        {"return in sight to a hidden key", Way::ReturnToShownPage, -1, 3, 3, 0},
        {"entry closes, first key greyed", Way::EntryCloses, 0, -1, -1, 1},
        {"entry closes, first key hidden", Way::EntryCloses, -1, 0, -1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDlgExample page{{5, 5, 14, 5, 5}};
        host.Add(&page, PanelId::None);
        page.SetParentPanel(&menu);
        if (c.way == Way::EntryCloses)
        {
            // Shown while every key is greyed: no key is current yet.
            for (int i = 0; i < page.GetItemCount(); ++i)
                page.Key(i).setEnabled(false);
            host.ShowMenuPanel(&page);
            ASSERT_EQ(page.GetCurSel(), -1);
            for (int i = 0; i < page.GetItemCount(); ++i)
                page.Key(i).setEnabled(true);
        }
        else if (c.way == Way::ReturnToShownPage)
        {
            host.ShowMenuPanel(&page);
        }
        if (c.greyed >= 0)
            page.Key(c.greyed).setEnabled(false);
        if (c.hidden >= 0)
            page.Key(c.hidden).hide();
        if (c.way == Way::EntryCloses)
            nav().SelectCurrent();
        else
            ShowPageAndFocus(&page, kFirstKeyId + c.asked);
        ASSERT_EQ(nav().GetActivePanel(), &page);
        EXPECT_EQ(page.GetCurSel(), c.current);
        EXPECT_EQ(QApplication::focusWidget(), &page.Key(c.current));
        Key(Qt::Key_Return);
        EXPECT_EQ(page.pressed, (std::vector<int>{c.current}));
        if (c.hidden >= 0)
        {
            EXPECT_FALSE(page.Key(c.hidden).isVisible());
        }
        page.hide();
        host.RemovePanel(&page);
        menu.show();
    }
}

// A key the page hides is out of the page: the arrows pass over it, the
// paging does not bring it back, and nothing presses it, until the page
// shows it again.
TEST_F(NavTest, AKeyThePageHidesStaysOutOfSightAndIsNeverPressed)
{
    // Ten keys in a short panel: pages 0-5 and 4-9.
    CDlgExample page{std::vector<int>(10, 5)};
    ShowInShortPanel(page);
    ASSERT_EQ(page.GetPageCount(), 2);
    ASSERT_EQ(page.GetCurSel(), 0);
    page.Key(1).hide();
    // Key 8 is on the page out of sight when the page hides it.
    page.Key(8).hide();
    Key(Qt::Key_Down);
    EXPECT_EQ(page.GetCurSel(), 2);
    EXPECT_EQ(page.ClickItem(1), 0);
    EXPECT_EQ(page.ClickItem(8), 0);
    // Down to the second column page (the first Down on key 5 turns the
    // page): 7 is followed by 9.
    std::vector<int> path;
    for (int i = 0; i < 7; ++i)
    {
        Key(Qt::Key_Down);
        path.push_back(page.GetCurSel());
    }
    EXPECT_EQ(path, (std::vector<int>{3, 4, 5, 5, 6, 7, 9}));
    EXPECT_EQ(page.GetCurPage(), 1);
    EXPECT_FALSE(page.Key(8).isVisible());
    EXPECT_TRUE(page.Key(9).isVisible());
    // The current key hidden: none follows, the one before it takes the cursor.
    page.Key(9).hide();
    EXPECT_EQ(page.GetCurSel(), 7);
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(7));
    Key(Qt::Key_Return);
    EXPECT_EQ(page.pressed, (std::vector<int>{7}));
    // Shown again, key 8 is a key like the others.
    page.Key(8).show();
    Key(Qt::Key_Down);
    EXPECT_EQ(page.GetCurSel(), 8);
    Key(Qt::Key_Return);
    EXPECT_EQ(page.pressed, (std::vector<int>{7, 8}));
}

TEST_F(NavTest, APageWithoutUsableKeysGivesWayToItsParent)
{
    menu.hide();
    sub.show();
    for (int i = 0; i < 4; ++i)
        sub.Key(i).setEnabled(false);
    nav().FocusActivePanel();
    EXPECT_EQ(nav().GetActivePanel(), &stimulus);
}

TEST_F(NavTest, MainMenuShowsTheActiveTraceAndHidesCalibrationInDemo)
{
    host.parameter = "S21";
    host.format = "SMIT";
    g_DemoMode = 1;
    menu.hide();
    menu.show();
    EXPECT_EQ(menu.Key(0).GetValueText(), "S21");
    EXPECT_EQ(menu.Key(1).GetValueText(), "R + jX");
    EXPECT_FALSE(menu.Key(mainkey::Calibration).isEnabled());
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        menu.grab().save(QString("%1/mainmenu.png").arg(dir));
    menu.SetCurSel(mainkey::Average);
    Key(Qt::Key_Down); // skips Calibration and the separator
    EXPECT_EQ(menu.GetCurSel(), mainkey::Stimulus);
    g_DemoMode = 0;

    struct Case
    {
        const char* format;
        const char* text;
    };
    for (const Case& c :
         {Case{"Log Mag", "Log Mag"}, Case{"MLOG", "Log Mag"}, Case{"GDEL", "Group Delay"},
          Case{"Smith(R+jX)", "R + jX"}, Case{"PLOG", "Log / Phase"}, Case{"POL", "Real / Imag"},
          Case{"Impedance", "Impedance"}, Case{"UPH", "Expand Phase"}, Case{"S11", ""}})
    {
        const unsigned id = MainMenuFormatTextId(c.format);
        EXPECT_EQ(id ? LoadResString(id) : std::string(), c.text) << c.format;
    }
}

TEST_F(NavTest, MeasurementKeyPicksThePageByTopology)
{
    CDlgExample plain;
    CDlgExample seBal;
    CDlgExample bal;
    host.Add(&plain, PanelId::Measurement);
    host.Add(&seBal, PanelId::MeasurementSeBal);
    host.Add(&bal, PanelId::MeasurementBal);
    host.measurement = {true, true, 1};
    menu.ClickItem(mainkey::Measurement);
    EXPECT_EQ(nav().GetActivePanel(), &seBal);
    EXPECT_EQ(seBal.GetParentPanel(), &menu);
    host.ShowMenuPanel(&menu);
    host.measurement = {false, true, 1};
    menu.ClickItem(mainkey::Measurement);
    EXPECT_EQ(nav().GetActivePanel(), &plain);

    EXPECT_EQ(MeasurementPageFor({true, true, 4}), PanelId::MeasurementBal);
    EXPECT_EQ(MeasurementPageFor({true, true, 2}), PanelId::MeasurementBalBal);
    EXPECT_EQ(MeasurementPageFor({true, true, 3}), PanelId::MeasurementSeSeBal);
    EXPECT_EQ(MeasurementPageFor({true, true, 9}), PanelId::Measurement);
    EXPECT_EQ(MeasurementPageFor({true, false, 1}), PanelId::Measurement);
}

} // namespace
